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
