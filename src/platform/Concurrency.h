// SPDX-License-Identifier: GPL-3.0-or-later
// What worker threads and the main thread share: a guarded text, and
// cooperative cancellation of a worker at its yield points.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>

#include <QString>

namespace platform {

/// A text that one thread writes and another reads, never seen half-written.
/// It holds and hands out copies of its own, so that no text's data is shared
/// between threads: Qt's reference counting of shared data happens inside Qt,
/// where the thread sanitizer cannot see it, and a free by the last owner on
/// the other thread would show as a race.
class GuardedString {
public:
    GuardedString() = default;
    GuardedString(const QString& v) : value_(own(v)) {}  // NOLINT: reads like the plain text it replaces
    GuardedString& operator=(const QString& v)
    {
        QString copy = own(v);
        std::lock_guard lock(m_);
        value_.swap(copy);
        return *this;
    }
    GuardedString& operator+=(const QString& v)
    {
        // An empty text takes the other's data as it is: a copy of our own instead.
        const QString copy = own(v);
        std::lock_guard lock(m_);
        value_ += copy;
        return *this;
    }
    QString get() const
    {
        std::lock_guard lock(m_);
        return own(value_);
    }
    operator QString() const { return get(); }  // NOLINT
    bool isEmpty() const
    {
        std::lock_guard lock(m_);
        return value_.isEmpty();
    }
    void clear() { *this = QString(); }
    bool operator==(const QString& v) const
    {
        std::lock_guard lock(m_);
        return value_ == v;
    }

private:
    static QString own(const QString& v) { return v.isNull() ? QString() : QString(v.constData(), v.size()); }

    mutable std::mutex m_;
    QString value_;
};

/// Thrown at a yield point of a worker whose cancel was requested; unwinds the
/// worker so that RAII rolls back its transaction and closes its files.
struct Cancelled : std::exception {
    const char* what() const noexcept override { return "cancelled"; }
};

/// The cancel flag of one worker run.
class CancelToken {
public:
    void request();
    bool requested() const { return flag_.load(std::memory_order_acquire); }
    void reset();
    /// Called on request, from the requesting thread (used to interrupt SQLite).
    void setInterruptHandler(std::function<void()> handler);

private:
    std::atomic<bool> flag_{false};
    std::mutex m_;
    std::function<void()> interrupt_;
};

/// Makes a token the current one of this thread while the scope lives.
class CancelScope {
public:
    explicit CancelScope(CancelToken* token);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

private:
    CancelToken* previous_;
};

/// The token of the calling thread, or null.
CancelToken* currentCancelToken();

/// A yield point: throws Cancelled when this thread's run was cancelled.
void checkpoint();

/// Runs work on a thread of its own and waits for it, as a yield point: when
/// this thread's run is cancelled meanwhile, it throws Cancelled at once and
/// leaves work to finish alone, then calls leftBehind (on that thread). For a
/// long step that cannot stop halfway (packaging, a sync to disk). Work left
/// behind is waited for when the program ends.
void runAsYieldPoint(const std::function<void()>& work, std::function<void()> leftBehind);

/// Called at every yield point of a thread that has a token, before the token
/// is looked at, with that token: tests count the points and cancel at one.
using CheckpointHook = void (*)(CancelToken& token);
void setCheckpointHook(CheckpointHook hook);

}  // namespace platform
