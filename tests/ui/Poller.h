// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QTimer>

namespace qmtest {

/// Calls step every few milliseconds on the main thread, also inside the modal windows' loops.
class Poller {
public:
    explicit Poller(std::function<void()> step) : step_(std::move(step))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { step_(); });
        timer_.start(3);
    }

private:
    std::function<void()> step_;
    QTimer timer_;
};

}  // namespace qmtest
