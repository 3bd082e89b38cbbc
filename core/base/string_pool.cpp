/*
 * Appends each text to the first chunk with room for it, or to a new chunk when none has, and
 * finds texts again by stepping from terminator to terminator. AddString and FindString only
 * measure the text; the length-based versions do the work. A chunk's bytes are never reallocated
 * here, which is why the returned pointers stay good until FreeAll.
 */
#include "core/base/string_pool.h"

#include <cstring>

#include "core/memory/mem.h"

namespace {

constexpr std::uint32_t kMaxChunkBytes = 0xFFFF;

}  // namespace

const char* CStringPool::AddString(const char* text, bool reuse) {
    if (!text) return nullptr;
    const std::size_t length = std::strlen(text);
    if (length > kStringPoolMaxTextLength) return nullptr;
    return AddStringLen(text, reuse, static_cast<std::uint32_t>(length));
}

const char* CStringPool::AddStringLen(const char* text, bool reuse, std::uint32_t length) {
    if (!text || length > kStringPoolMaxTextLength) return nullptr;
    if (reuse) {
        if (const char* pooled = FindStringLen(text, length)) return pooled;
    }
    // Strictly less: a chunk is only ever filled to the brim by the text it
    // was made for.
    StringChunk* target = nullptr;
    for (std::uint32_t i = 0; i < chunks_.Count(); ++i) {
        StringChunk& chunk = chunks_[i];
        // With capacity 150 and 140 bytes used, a text of 8 fits (149 < 150) but one of 9 does
        // not. The sum is taken in 32 bits because it can pass 65535.
        if (std::uint32_t{chunk.used} + length + 1 < chunk.capacity) {
            target = &chunk;
            break;
        }
    }
    if (!target) {
        std::uint32_t capacity = minChunkSize_ < kMaxChunkBytes ? minChunkSize_ : kMaxChunkBytes;
        // The longest accepted text, 65533 bytes, needs 65534, so the capacity still fits its
        // 16-bit field.
        if (capacity < length + 1) capacity = length + 1;
        auto* data = static_cast<char*>(mem_Alloc(capacity));
        if (!data) return nullptr;
        const StringChunk chunk{data, static_cast<std::uint16_t>(capacity), 0};
        // Until the append succeeds no chunk record owns the data, so a failure must free it here.
        if (!chunks_.Append(chunk)) {
            mem_Free(data);
            return nullptr;
        }
        target = &chunks_[chunks_.Count() - 1];
    }
    char* copy = target->data + target->used;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    const std::uint32_t used = std::uint32_t{target->used} + length + 1;
    target->used = static_cast<std::uint16_t>(used < kMaxChunkBytes ? used : kMaxChunkBytes);
    return copy;
}

const char* CStringPool::FindString(const char* text) const {
    if (!text) return nullptr;
    const std::size_t length = std::strlen(text);
    if (length > kStringPoolMaxTextLength) return nullptr;
    return FindStringLen(text, static_cast<std::uint32_t>(length));
}

const char* CStringPool::FindStringLen(const char* text, std::uint32_t length) const {
    for (std::uint32_t i = 0; i < chunks_.Count(); ++i) {
        const StringChunk& chunk = chunks_[i];
        const char* cursor = chunk.data;
        const char* const end = chunk.data + chunk.used;
        while (cursor < end) {
            const auto* terminator = static_cast<const char*>(std::memchr(cursor, 0, static_cast<std::size_t>(end - cursor)));
            if (!terminator) break;  // an unterminated tail holds no text
            const auto pooledLength = static_cast<std::size_t>(terminator - cursor);
            // A text with a zero byte inside its length never matches, as pooled texts end at
            // their first zero.
            if (pooledLength == length && std::memcmp(cursor, text, length) == 0) return cursor;
            cursor += pooledLength + 1;
        }
    }
    return nullptr;
}

bool CStringPool::InsertChunk(std::uint32_t index, const StringChunk& chunk) {
    // Null data passes only with capacity 0, which forces used to 0 as well, so searches skip such
    // a chunk.
    if (chunk.used > chunk.capacity || (!chunk.data && chunk.capacity != 0)) return false;
    return chunks_.Insert(index, chunk);
}

void CStringPool::FreeAll() {
    for (std::uint32_t i = 0; i < chunks_.Count(); ++i) mem_Free(chunks_[i].data);
    chunks_.Free();
}
