// Hands out the parts of one caller-owned block in order and never past its
// end: the one allocation a render section or a mesh is sized for. A count
// that needs more than is left gets null and nothing is taken.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

class CSectionCarver {
public:
    CSectionCarver() = default;
    CSectionCarver(void* base, std::uint64_t size) : base_(static_cast<unsigned char*>(base)), size_(base ? size : 0) {}

    // `bytes` rounded up to the alignment, starting at an aligned offset
    // (alignment a power of two, offsets counted from the block's start).
    void* TakeBytes(std::uint64_t bytes, std::uint32_t alignment) {
        const std::uint64_t mask = std::uint64_t{alignment} - 1;
        const std::uint64_t start = (used_ + mask) & ~mask;
        if (bytes > size_) return nullptr;
        const std::uint64_t rounded = (bytes + mask) & ~mask;
        if (start > size_ || rounded > size_ - start) return nullptr;
        used_ = start + rounded;
        return base_ + start;
    }

    // `count` objects of T, value-initialised, or null.
    template <class T>
    T* Take(std::uint64_t count) {
        if (count > size_ / sizeof(T)) return nullptr;
        void* const memory = TakeBytes(count * sizeof(T), alignof(T));
        if (!memory) return nullptr;
        T* const first = static_cast<T*>(memory);
        for (std::uint64_t i = 0; i < count; ++i) ::new (first + i) T();
        return first;
    }

    std::uint64_t Used() const { return used_; }
    std::uint64_t Left() const { return size_ - used_; }

private:
    unsigned char* base_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t used_ = 0;
};
