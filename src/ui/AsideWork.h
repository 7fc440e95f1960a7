// SPDX-License-Identifier: GPL-3.0-or-later
// One computation at a time on a thread of its own, its result handed to the
// main thread, so that a window stays responsive while a large database is read.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <thread>

#include <QMetaObject>
#include <QObject>
#include <QString>

template <class T>
class AsideWork {
public:
    AsideWork() = default;
    AsideWork(const AsideWork&) = delete;
    AsideWork& operator=(const AsideWork&) = delete;
    ~AsideWork() { join(); }

    /// Runs `work` aside (after the run before it has ended) and then, on the
    /// receiver's thread while the receiver lives, `done` with the result or, when
    /// `work` threw, with none and the failure's text.
    void start(QObject* receiver, std::function<T()> work,
               std::function<void(std::optional<T>, const QString& error)> done)
    {
        join();
        pending_ = true;
        const unsigned run = ++run_;
        // The receiver outlives the thread: whoever holds this joins it in its destructor.
        thread_ = std::thread([this, receiver, run, work = std::move(work), done = std::move(done)] {
            std::optional<T> result;
            QString error;
            try {
                result = work();
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            } catch (...) {
                error = QStringLiteral("?");
            }
            // A call posted to a receiver that is deleted meanwhile is dropped with it;
            // the result of a run that a later one replaced is dropped here.
            QMetaObject::invokeMethod(
                receiver,
                [this, run, done, result = std::move(result), error] {
                    if (run != run_)
                        return;
                    pending_ = false;
                    done(result, error);
                },
                Qt::QueuedConnection);
        });
    }

    /// True from start() until `done` has run.
    bool busy() const { return pending_; }

    void join()
    {
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::thread thread_;
    bool pending_ = false;  // main thread only
    unsigned run_ = 0;      // main thread only
};
