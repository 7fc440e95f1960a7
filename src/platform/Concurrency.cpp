// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Concurrency.h"

namespace platform {

namespace {
thread_local CancelToken* tlsToken = nullptr;
std::atomic<CheckpointHook> checkpointHook{nullptr};
}  // namespace

void CancelToken::request()
{
    flag_.store(true, std::memory_order_release);
    std::function<void()> handler;
    {
        std::lock_guard lock(m_);
        handler = interrupt_;
    }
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

}  // namespace platform
