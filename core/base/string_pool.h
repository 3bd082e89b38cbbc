// Many short immutable texts stored back to back in shared chunks, each with
// its terminator, optionally handing out an existing equal text instead of a
// new copy. Pooled texts never move and live until FreeAll or Term.
#pragma once

#include <cstdint>

#include "core/base/record_array.h"

// One chunk: its texts lie back to back from `data`, `used` bytes in all.
struct StringChunk {
    char* data;              // engine heap; freed by the pool
    std::uint16_t capacity;  // bytes
    std::uint16_t used;      // bytes
};

inline constexpr std::uint32_t kStringPoolDefaultMinChunkSize = 150;
// Chunk sizes and fills are 16-bit: the longest text a pool takes, in bytes
// without its terminator. Longer texts are refused.
inline constexpr std::uint32_t kStringPoolMaxTextLength = 65533;

class CStringPool {
public:
    CStringPool() = default;
    ~CStringPool() { Term(); }
    CStringPool(const CStringPool&) = delete;
    CStringPool& operator=(const CStringPool&) = delete;

    // Size of a new chunk unless the text needs more (capped at 65535).
    void SetMinChunkSize(std::uint32_t size) { minChunkSize_ = size; }
    std::uint32_t GetMinChunkSize() const { return minChunkSize_; }

    // The pooled, terminated copy of `text`; with `reuse`, an equal text
    // already pooled (letter case matters) is returned instead. Null for a null
    // text, a text longer than kStringPoolMaxTextLength or when memory runs out.
    const char* AddString(const char* text, bool reuse);
    // As AddString, for the first `length` bytes of `text`.
    const char* AddStringLen(const char* text, bool reuse, std::uint32_t length);
    // The first equal pooled text, in chunk order and storage order; or null.
    const char* FindString(const char* text) const;

    // Inserts a chunk record before `index`; the pool takes over its data,
    // which must come from mem_Alloc. False when the index is past the end,
    // the record is inconsistent or memory runs out.
    bool InsertChunk(std::uint32_t index, const StringChunk& chunk);

    std::uint32_t GetChunkCount() const { return chunks_.Count(); }
    const StringChunk& GetChunk(std::uint32_t index) const { return chunks_[index]; }

    // Free every chunk and the chunk array; the pool can be used again.
    void FreeAll();
    void Term() { FreeAll(); }

private:
    const char* FindStringLen(const char* text, std::uint32_t length) const;

    CRecordArray<StringChunk> chunks_{0};
    std::uint32_t minChunkSize_ = kStringPoolDefaultMinChunkSize;
};
