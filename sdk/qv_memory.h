// The allocator interface of the memory module "QVMemory.dll".
// Shared by the engine and the module; the slot order is part of the ABI.
//
// Blocks and chunks are aligned to 16 bytes; pool elements of 16 bytes or
// more to 16, smaller ones to 8, which is all a record of that size can
// need. Every operation is thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

// The alignment a pool gives elements of a size.
inline constexpr std::uint32_t QVPoolElementAlignment(std::uint32_t elementSize) {
    return elementSize >= 16 ? 16u : 8u;
}
// The distance between a pool's elements: the size rounded up to the
// alignment, and at least 8 (room for a free-list link). For sizes up to
// 1 GiB, which is all a pool takes.
inline constexpr std::uint32_t QVPoolStride(std::uint32_t elementSize) {
    const std::uint32_t alignment = QVPoolElementAlignment(elementSize);
    return elementSize < 8 ? 8u : (elementSize + alignment - 1) / alignment * alignment;
}

// A fixed-size element pool (also used for the size-class chunk allocators).
class IQVMemoryPool {
public:
    virtual const char* GetClassName() const = 0;      // 0
    virtual void* Take() = 0;                           // 1: an element, or null
    virtual void Give(void* element) = 0;               // 2: give an element back; null is ignored
    // 3: release the pool and the memory of every element, taken or not. The
    // chunk allocators of slot 7 belong to the module: releasing one does nothing.
    virtual void Release() = 0;
    virtual std::uint32_t GetElementSize() const = 0;   // 4: the size asked for at creation
    // 5: elements taken and not given back; exact while no other thread is
    // taking, giving or ending, a close reading otherwise.
    virtual std::uint32_t GetInUseCount() const = 0;
    virtual std::uint32_t GetTotalCount() const = 0;    // 6: elements made, in use or free

protected:
    ~IQVMemoryPool() = default;
};

struct QVMemoryStats {
    std::uint64_t allocCalls;      // successful Alloc calls (a Realloc that moves counts as one)
    std::uint64_t freeCalls;       // Free calls with a non-null block
    std::uint64_t bytesInUse;      // bytes asked for and not yet freed
    // The highest bytesInUse seen since start or ResetPeak. Sampled as threads
    // grow, so it may read up to 512 KiB per allocating thread below the true peak.
    std::uint64_t peakBytesInUse;
    std::uint64_t blocksInUse;
    std::uint64_t bytesReserved;   // memory held from the system for blocks and pool elements
    std::uint32_t poolCount;       // pools created and not released (chunk allocators excluded)
};

// Size classes of the chunk allocator: 4 KiB << class, for class 0 to 4.
inline constexpr std::uint32_t kQVChunkClassCount = 5;
inline constexpr std::uint32_t QVChunkClassSize(std::uint32_t sizeClass) { return 4096u << sizeClass; }

// CreatePool flags. The engine always passes kQVPoolDefault; pools are
// thread-safe whatever the flags say, and the other bits are reserved.
inline constexpr std::uint32_t kQVPoolDefault = 1;

class IQVMemory {
public:
    virtual const char* GetClassName() const = 0;                 // 0
    virtual void* Alloc(std::size_t size) = 0;                     // 1: null when out of memory; size 0 gives a block
    virtual void Free(void* block) = 0;                            // 2: null is allowed and does nothing
    // 3: like realloc; a null block allocates, size 0 frees the block and
    // returns null. On failure null is returned and the block is unchanged.
    virtual void* Realloc(void* block, std::size_t size) = 0;
    // 4: the size asked for; 0 for null. (In the AddressSanitizer build a
    // block asked with size 0 reports 1: the sanitizer's malloc makes it so.)
    virtual std::size_t GetBlockSize(const void* block) = 0;
    virtual void GetStats(QVMemoryStats* out) = 0;                 // 5
    virtual void ResetPeak() = 0;                                  // 6: peak := bytes in use now
    virtual IQVMemoryPool* GetChunkAllocator(std::uint32_t sizeClass) = 0;  // 7: null beyond the last class
    virtual std::uint32_t GetChunkClassCount() const = 0;          // 8
    // 9: a pool of elements of elementSize bytes, grown perBlock elements at a
    // time; null when a size is 0 or a block would exceed 1 GiB.
    virtual IQVMemoryPool* CreatePool(std::uint32_t elementSize, std::uint32_t perBlock,
                                      std::uint32_t flags) = 0;

protected:
    ~IQVMemory() = default;
};

// The module's only engine entry point.
using GetIQVMemoryFn = IQVMemory* (*)();
inline constexpr const char* kQVMemoryModuleName = "QVMemory.dll";
inline constexpr const char* kQVMemoryExportName = "GetIQVMemory";
