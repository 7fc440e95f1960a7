// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include <QCoreApplication>
#include <QEventLoop>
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

/// Holds a worker's thread until `released` holds, which the main thread brings
/// about as it shows what the test waits for. No time limit decides it: a fault
/// shows as the suite's time-out, never as a failure on a busy machine.
inline void holdUntil(const std::function<bool()>& released)
{
    while (!released())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

/// Handles the main thread's events, waiting for each next one, until `arrived`
/// holds: for what the window system delivers in its own time (an exposure, a
/// mouse move through a real X server).
inline void handleEventsUntil(const std::function<bool()>& arrived)
{
    while (!arrived())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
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
