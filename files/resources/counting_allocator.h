// The load context the resource-manager interface hands the game: an
// allocator that counts the bytes its blocks hold. Resource types allocate
// through it on the loader thread while the main thread frees and reads the
// total, so the counts are atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "qv_resource.h"

class CCountingAllocator final : public IResourceAllocator {
public:
    // Every block starts this far into its heap block, where its size is
    // kept; it keeps the heap's 16-byte alignment for the caller.
    static constexpr std::uint32_t kHeaderSize = 16;

    // One reference (the caller's); null when the heap is short.
    static CCountingAllocator* Create();

    CCountingAllocator(const CCountingAllocator&) = delete;
    CCountingAllocator& operator=(const CCountingAllocator&) = delete;

    void AddRef() override;
    // Deletes the allocator at 0.
    void Release() override;
    // Null when the heap is short or the block and its header would not fit
    // 32 bits.
    void* Alloc(std::uint32_t size) override;
    void Free(void* memory) override;
    std::uint32_t Reserved5() override { return 0; }
    void Reserved6() override {}
    // Saturates at 4 GiB - 1.
    std::uint32_t GetTotal() override;

private:
    CCountingAllocator() = default;
    ~CCountingAllocator() = default;

    std::atomic<std::uint32_t> refCount_{1};
    std::atomic<std::uint64_t> total_{0};
};
