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

/// Runs `act` once on the window that Window::existing() gives, as soon as it is shown
/// (inside its modal loop).
template <class Window>
class WhenShown {
public:
    explicit WhenShown(std::function<void(Window*)> act)
        : poller_([this, act = std::move(act)] {
              Window* w = Window::existing();
              if (done_ || !w || !w->isVisible())
                  return;
              done_ = true;
              act(w);
          })
    {
    }
    bool done() const { return done_; }

private:
    bool done_ = false;
    Poller poller_;
};

}  // namespace qmtest
