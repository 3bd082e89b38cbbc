// Runs a clean-up when the scope ends, unless dismissed first: the one
// place for "undo this on every early exit".
#pragma once

#include <utility>

template <typename Action>
class QVScopeGuard {
public:
    explicit QVScopeGuard(Action action) noexcept : action_(std::move(action)) {}
    QVScopeGuard(const QVScopeGuard&) = delete;
    QVScopeGuard& operator=(const QVScopeGuard&) = delete;
    ~QVScopeGuard() {
        if (armed_) action_();
    }

    // The work succeeded: nothing to undo.
    void Dismiss() noexcept { armed_ = false; }

private:
    Action action_;
    bool armed_ = true;
};
