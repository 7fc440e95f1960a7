// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <thread>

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

/// Holds a worker's thread until released, while the main thread shows what the
/// test waits for; gives up after 10 s, so that a fault fails the test instead of hanging it.
inline void holdUntil(const std::function<bool()>& released)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!released() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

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
