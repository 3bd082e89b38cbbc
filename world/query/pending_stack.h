// The pending work of a tree walk: a stack that lives on the walker's frame
// for the depths real trees have and spills to the heap beyond, so neither
// a deep tree nor a wide one can overrun it.
#pragma once

#include <cstddef>
#include <vector>

template <class T, std::size_t kInline = 64>
class PendingStack {
public:
    void Push(const T& value) {
        if (size_ < kInline) {
            inline_[size_] = value;
        } else {
            spill_.push_back(value);
        }
        ++size_;
    }
    // False when nothing is pending.
    bool Pop(T& out) {
        if (size_ == 0) return false;
        --size_;
        if (size_ < kInline) {
            out = inline_[size_];
        } else {
            out = spill_.back();
            spill_.pop_back();
        }
        return true;
    }
    bool Empty() const { return size_ == 0; }
    std::size_t Size() const { return size_; }

private:
    T inline_[kInline];  // written before it is read
    std::vector<T> spill_;
    std::size_t size_ = 0;
};
