// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Concurrency.h"

namespace platform {

namespace {
thread_local CancelToken* tlsToken = nullptr;
}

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

void checkpoint()
{
    if (tlsToken && tlsToken->requested())
        throw Cancelled();
}

}  // namespace platform
