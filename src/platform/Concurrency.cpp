// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Concurrency.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <thread>
#include <vector>

namespace platform {

namespace {
// Lets a thread abandon its work at chosen points when another thread asks for it. A CancelScope
// puts a token into this thread-local pointer, request() sets the token's flag from elsewhere, and
// checkpoint() on the working thread sees the flag and throws. A step without such points runs on
// a helper thread while the caller polls checkpoint(); after a cancel that helper is kept in a
// list and joined at program exit.
thread_local CancelToken* tlsToken = nullptr;
std::atomic<CheckpointHook> checkpointHook{nullptr};
}  // namespace

void CancelToken::request()
{
    // Set before the handler runs, so work that the handler interrupts already finds the cancel
    // requested.
    flag_.store(true, std::memory_order_release);
    std::function<void()> handler;
    {
        std::lock_guard lock(m_);
        handler = interrupt_;
    }
    // Called on a copy outside the lock, so the handler may itself call reset() or
    // setInterruptHandler() without deadlock.
    if (handler)
        handler();
}

void CancelToken::reset()
{
    flag_.store(false, std::memory_order_release);
    std::lock_guard lock(m_);
    interrupt_ = nullptr;
}

void CancelToken::setInterruptHandler(std::function<void()> handler)
{
    std::lock_guard lock(m_);
    interrupt_ = std::move(handler);
}

// Keeping the previous token lets scopes nest; they must end in reverse order.
CancelScope::CancelScope(CancelToken* token) : previous_(tlsToken) { tlsToken = token; }

CancelScope::~CancelScope() { tlsToken = previous_; }

CancelToken* currentCancelToken() { return tlsToken; }

void setCheckpointHook(CheckpointHook hook) { checkpointHook.store(hook, std::memory_order_release); }

void checkpoint()
{
    if (!tlsToken)
        return;
    if (const CheckpointHook hook = checkpointHook.load(std::memory_order_acquire))
        hook(*tlsToken);
    if (tlsToken->requested())
        throw Cancelled();
}

namespace {
/// Work that a cancel left behind; joined on the way out of the program.
class Stragglers {
public:
    ~Stragglers()
    {
        std::lock_guard lock(m_);
        for (std::thread& t : threads_)
            t.join();
    }
    void keep(std::thread t)
    {
        std::lock_guard lock(m_);
        threads_.push_back(std::move(t));
    }

private:
    std::mutex m_;
    std::vector<std::thread> threads_;
};
Stragglers& stragglers()
{
    static Stragglers s;
    return s;
}
}  // namespace

void runAsYieldPoint(const std::function<void()>& work, std::function<void()> leftBehind)
{
    struct State {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        bool abandoned = false;
        std::function<void()> leftBehind;
    };
    auto state = std::make_shared<State>();
    state->leftBehind = std::move(leftBehind);
    Stragglers& waiting = stragglers();  // made before the thread, so it outlives it
    // State and work are captured by value because the caller may be gone before the thread ends.
    std::thread t([state, work] {
        try {
            work();
        } catch (...) {
        }
        std::lock_guard lock(state->m);
        state->done = true;
        if (state->abandoned && state->leftBehind)
            state->leftBehind();
        state->cv.notify_all();
    });
    std::unique_lock lock(state->m);
    try {
        while (!state->cv.wait_for(lock, std::chrono::milliseconds(10), [&] { return state->done; }))
            checkpoint();
    } catch (...) {
        // Read and answered under the mutex, so exactly one side calls leftBehind: this one if the
        // work had finished, otherwise the helper.
        const bool done = state->done;
        state->abandoned = !done;
        lock.unlock();
        if (done && state->leftBehind)
            state->leftBehind();
        // Even a finished thread has to be kept and joined, since destroying a joinable
        // std::thread terminates the program.
        waiting.keep(std::move(t));
        throw;
    }
    lock.unlock();
    t.join();
}

}  // namespace platform
