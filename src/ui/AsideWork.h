// SPDX-License-Identifier: GPL-3.0-or-later
// One computation at a time on a thread of its own, its result taken up by a
// timer of the main thread, so that a window stays responsive while a large
// database is read.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <thread>

#include <QObject>
#include <QString>
#include <QTimer>

template <class T>
class AsideWork {
public:
    AsideWork() = default;
    AsideWork(const AsideWork&) = delete;
    AsideWork& operator=(const AsideWork&) = delete;
    ~AsideWork() { join(); }

    /// Runs `work` aside and then, on the main thread, `done` with the result
    /// or, when `work` threw, with none and the failure's text. A run still
    /// going is waited for first and its result dropped. `owner` keeps the timer.
    void start(QObject* owner, std::function<T()> work,
               std::function<void(std::optional<T>, const QString& error)> done)
    {
        join();
        done_ = std::move(done);
        result_.reset();
        error_.clear();
        finished_.store(false, std::memory_order_relaxed);
        if (!timer_) {
            timer_ = new QTimer(owner);
            timer_->setInterval(10);
            QObject::connect(timer_, &QTimer::timeout, owner, [this] { poll(); });
        }
        thread_ = std::thread([this, work = std::move(work)] {
            try {
                result_ = work();
            } catch (const std::exception& e) {
                error_ = QString::fromUtf8(e.what());
            } catch (...) {
                error_ = QStringLiteral("?");
            }
            finished_.store(true, std::memory_order_release);  // after the result it announces
        });
        timer_->start();
    }

    /// True from start() until `done` has run.
    bool busy() const { return thread_.joinable(); }

private:
    void join()
    {
        if (thread_.joinable())
            thread_.join();
        if (timer_)
            timer_->stop();
    }
    void poll()
    {
        if (!finished_.load(std::memory_order_acquire))
            return;
        join();
        const auto done = done_;
        done(std::move(result_), error_);
    }

    std::thread thread_;
    QTimer* timer_ = nullptr;  // owned by the owner given to start()
    std::function<void(std::optional<T>, const QString&)> done_;
    std::optional<T> result_;  // written by the thread, read after finished_
    QString error_;
    std::atomic<bool> finished_{false};
};
