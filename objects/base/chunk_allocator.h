// Carves the records of single-block data (a model's block, a model
// instance's state, world data) out of one allocation, in order. Every carve
// starts at a multiple of 4, or of 8 for records that hold pointers, and a
// carve that would pass the block's end fails. Over a null block it only
// measures, which is how block sizes are worked out from the same carving
// code that fills them later.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

class CChunkAllocator {
public:
    // Measures: carves succeed up to the largest size and return null.
    CChunkAllocator() = default;
    CChunkAllocator(void* block, std::uint64_t size) : base_(static_cast<unsigned char*>(block)), size_(size) {}

    // count records of size bytes at the given alignment (4 or 8). Null when
    // they do not fit (then Failed() is true) or when measuring.
    void* Alloc(std::uint64_t size, std::uint64_t count, std::uint32_t alignment);
    // As Alloc, but the bytes are left as the block holds them: for arrays
    // the caller writes in full before anything reads them.
    void* AllocUncleared(std::uint64_t size, std::uint64_t count, std::uint32_t alignment);
    void* AllocBytes(std::uint64_t size) { return Alloc(1, size, 4); }
    void** AllocPointers(std::uint64_t count) { return static_cast<void**>(Alloc(sizeof(void*), count, 8)); }
    template <typename T>
    T* AllocArray(std::uint64_t count) {
        static_assert(std::is_trivially_destructible_v<T>, "the block is freed without destructors");
        constexpr std::uint32_t alignment = alignof(T) > 4 ? 8 : 4;
        static_assert(alignof(T) <= 8, "carves are aligned to 8 at most");
        return static_cast<T*>(Alloc(sizeof(T), count, alignment));
    }
    template <typename T>
    T* AllocArrayUncleared(std::uint64_t count) {
        static_assert(std::is_trivially_destructible_v<T>, "the block is freed without destructors");
        constexpr std::uint32_t alignment = alignof(T) > 4 ? 8 : 4;
        static_assert(alignof(T) <= 8, "carves are aligned to 8 at most");
        return static_cast<T*>(AllocUncleared(sizeof(T), count, alignment));
    }

    // Bytes carved so far, padding included.
    std::uint64_t GetUsed() const { return used_; }
    bool Failed() const { return failed_; }
    bool IsMeasuring() const { return base_ == nullptr; }

private:
    unsigned char* base_ = nullptr;
    std::uint64_t size_ = UINT64_MAX;
    std::uint64_t used_ = 0;
    bool failed_ = false;
};

// An engine-heap block that single-block data is carved from; freed with
// mem_Free, without destructors (carved records are trivially destructible).
class CChunkBlock {
public:
    // Replaces any block held; false (and empty) when the heap is short or
    // the size is 0.
    bool Allocate(std::uint64_t size);
    void Free() { block_.reset(); size_ = 0; }
    bool IsEmpty() const { return !block_; }
    std::uint64_t GetSize() const { return size_; }
    // A carver over the whole block.
    CChunkAllocator Carver() { return CChunkAllocator(block_.get(), size_); }

private:
    struct HeapFree {
        void operator()(unsigned char* block) const noexcept;
    };
    std::unique_ptr<unsigned char, HeapFree> block_;
    std::uint64_t size_ = 0;
};
