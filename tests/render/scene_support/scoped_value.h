// A console value set for one scope.
#pragma once

namespace scene_test {

template <class Var, class Value>
class ScopedValue {
public:
    ScopedValue(Var& var, Value value) : var_(var), saved_(var.value) { var_.value = value; }
    ~ScopedValue() { var_.value = saved_; }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    Var& var_;
    Value saved_;
};

}  // namespace scene_test

#include "core/console/client_console.h"
#include "core/console/console_state.h"

namespace scene_test {

// The same through the client console, so a frame's copy of the console
// values keeps it.
template <class Var>
class ScopedConsoleValue {
public:
    ScopedConsoleValue(Var& var, float value) : var_(var), saved_(var.Get()) { Put(value); }
    ~ScopedConsoleValue() { Put(saved_); }
    ScopedConsoleValue(const ScopedConsoleValue&) = delete;
    ScopedConsoleValue& operator=(const ScopedConsoleValue&) = delete;

private:
    void Put(float value) {
        if (ConsoleState* const console = con_GetClientConsole()) con_SetVarFloat(console, var_.GetName(), value);
        var_.Set(value);
    }
    Var& var_;
    float saved_;
};

}  // namespace scene_test
