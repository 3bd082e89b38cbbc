// The allocator interface of the memory module "QVMemory.dll".
// Shared by the engine and the module; the slot order is part of the ABI.
#pragma once

#include <cstddef>
#include <cstdint>

// A fixed-size element pool (also used for the size-class chunk allocators).
class IQVMemoryPool {
public:
    virtual const char* GetClassName() const = 0;      // 0
    virtual void* Take() = 0;                           // 1: an element, or null
    virtual void Give(void* element) = 0;               // 2: give an element back
    virtual void Release() = 0;                         // 3: release the pool and every element
    virtual std::uint32_t GetElementSize() const = 0;   // 4
    virtual std::uint32_t GetInUseCount() const = 0;    // 5
    virtual std::uint32_t GetTotalCount() const = 0;    // 6: elements made, in use or free

protected:
    ~IQVMemoryPool() = default;
};

struct QVMemoryStats {
    std::uint64_t allocCalls;      // successful Alloc calls
    std::uint64_t freeCalls;       // Free calls with a non-null block
    std::uint64_t bytesInUse;      // bytes requested and not yet freed
    std::uint64_t peakBytesInUse;
    std::uint64_t blocksInUse;
    std::uint32_t poolCount;       // pools created and not released
};

// Size classes of the chunk allocator: 4 KiB << class, for class 0 to 4.
inline constexpr std::uint32_t kQVChunkClassCount = 5;
inline constexpr std::uint32_t QVChunkClassSize(std::uint32_t sizeClass) { return 4096u << sizeClass; }

class IQVMemory {
public:
    virtual const char* GetClassName() const = 0;                 // 0
    virtual void* Alloc(std::size_t size) = 0;                     // 1: null when out of memory
    virtual void Free(void* block) = 0;                            // 2: null is allowed
    virtual void* Realloc(void* block, std::size_t size) = 0;      // 3
    virtual std::size_t GetBlockSize(const void* block) = 0;       // 4: the size asked for
    virtual void GetStats(QVMemoryStats* out) = 0;                 // 5
    virtual void ResetPeak() = 0;                                  // 6
    virtual IQVMemoryPool* GetChunkAllocator(std::uint32_t sizeClass) = 0;  // 7: null beyond the last class
    virtual std::uint32_t GetChunkClassCount() const = 0;          // 8
    virtual IQVMemoryPool* CreatePool(std::uint32_t elementSize, std::uint32_t perBlock,
                                      std::uint32_t flags) = 0;    // 9: null on failure

protected:
    ~IQVMemory() = default;
};

// The module's only engine entry point.
using GetIQVMemoryFn = IQVMemory* (*)();
inline constexpr const char* kQVMemoryModuleName = "QVMemory.dll";
inline constexpr const char* kQVMemoryExportName = "GetIQVMemory";
