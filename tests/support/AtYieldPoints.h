// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <utility>

#include "platform/Concurrency.h"

namespace qmtest {

/// While it lives, the calling thread runs under a token of its own, and at every
/// yield point `step` is called with that token: a test acts there (cancels, sets a
/// flag) at the point it chooses, never racing the work from another thread.
class AtYieldPoints {
public:
    explicit AtYieldPoints(std::function<void(platform::CancelToken&)> step) : scope_(&token_)
    {
        current() = std::move(step);
        platform::setCheckpointHook(&call);
    }
    ~AtYieldPoints()
    {
        platform::setCheckpointHook(nullptr);
        current() = nullptr;
    }
    AtYieldPoints(const AtYieldPoints&) = delete;
    AtYieldPoints& operator=(const AtYieldPoints&) = delete;

    platform::CancelToken& token() { return token_; }

private:
    static std::function<void(platform::CancelToken&)>& current()
    {
        static std::function<void(platform::CancelToken&)> step;
        return step;
    }
    static void call(platform::CancelToken& token)
    {
        if (current())
            current()(token);
    }

    platform::CancelToken token_;
    platform::CancelScope scope_;
};

}  // namespace qmtest
