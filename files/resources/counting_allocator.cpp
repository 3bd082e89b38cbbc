/*
 * Hands out heap blocks with their size stored in front, so Free can lower the running total
 * without being told the size. The object itself lives on the same heap and is reference-counted.
 */
#include "files/resources/counting_allocator.h"

#include <cstring>
#include <limits>
#include <new>

#include "core/memory/mem.h"

CCountingAllocator* CCountingAllocator::Create() {
    void* const block = mem_Alloc(sizeof(CCountingAllocator));
    return block ? ::new (block) CCountingAllocator() : nullptr;
}

void CCountingAllocator::AddRef() { refCount_.fetch_add(1, std::memory_order_relaxed); }

void CCountingAllocator::Release() {
    if (refCount_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // Create built the object in a mem_Alloc block, so it is destroyed by hand and returned with
    // mem_Free, not delete.
    this->~CCountingAllocator();
    mem_Free(this);
}

void* CCountingAllocator::Alloc(std::uint32_t size) {
    // Keeps size plus header within 32 bits: with a 16-byte header the largest size accepted is
    // 4294967279.
    if (size > std::numeric_limits<std::uint32_t>::max() - kHeaderSize) return nullptr;
    auto* const block = static_cast<unsigned char*>(mem_Alloc(std::size_t{size} + kHeaderSize));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof(size));
    total_.fetch_add(size, std::memory_order_relaxed);
    return block + kHeaderSize;
}

void CCountingAllocator::Free(void* memory) {
    if (!memory) return;
    // Steps back to the header, so memory must be exactly a pointer that Alloc returned.
    unsigned char* const block = static_cast<unsigned char*>(memory) - kHeaderSize;
    std::uint32_t size = 0;
    std::memcpy(&size, block, sizeof(size));
    total_.fetch_sub(size, std::memory_order_relaxed);
    mem_Free(block);
}

std::uint32_t CCountingAllocator::GetTotal() {
    const std::uint64_t total = total_.load(std::memory_order_relaxed);
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(total < kMax ? total : kMax);
}
