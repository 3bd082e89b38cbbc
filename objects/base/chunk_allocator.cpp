/*
 * Moves one offset through a block, or through no block when measuring. A failed carve sets a flag
 * that makes later carves fail too, so a caller can carve everything and check Failed() once.
 */
#include "objects/base/chunk_allocator.h"

#include <cstring>

#include "core/memory/mem.h"

void* CChunkAllocator::Alloc(std::uint64_t size, std::uint64_t count, std::uint32_t alignment) {
    void* const out = AllocUncleared(size, count, alignment);
    if (out) std::memset(out, 0, size * count);
    return out;
}

void* CChunkAllocator::AllocUncleared(std::uint64_t size, std::uint64_t count, std::uint32_t alignment) {
    if (failed_) return nullptr;
    const std::uint64_t mask = alignment > 4 ? 7 : 3;
    // Rounds up to the next multiple of 4 or 8: with 13 bytes used and mask 7, the carve starts at
    // 16.
    const std::uint64_t start = (used_ + mask) & ~mask;
    // Sizes come from files: keep every product and sum inside 64 bits.
    if (start < used_ || (size != 0 && count > (UINT64_MAX - start) / size)) {
        failed_ = true;
        return nullptr;
    }
    const std::uint64_t bytes = size * count;
    if (start + bytes > size_) {
        failed_ = true;
        return nullptr;
    }
    used_ = start + bytes;
    // The offset has advanced by now, so a measuring pass counts the same bytes as a filling one.
    if (!base_) return nullptr;
    return base_ + start;
}

void CChunkBlock::HeapFree::operator()(unsigned char* block) const noexcept { mem_Free(block); }

bool CChunkBlock::Allocate(std::uint64_t size) {
    Free();
    if (size == 0 || size > SIZE_MAX) return false;
    block_.reset(static_cast<unsigned char*>(mem_AllocLarge(static_cast<std::size_t>(size))));
    if (!block_) return false;
    size_ = size;
    return true;
}
