// Chunk lists: doubly linked chunks from the size-class chunk allocator
// (4 KiB << class, classes 0 to 4), each a header followed by its data. A
// list is named by its first chunk. The lists never leave the process as
// they are, so the header keeps natural pointers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qv_result.h"

struct ChunkHeader {
    std::uint32_t size;  // bytes, header included
    ChunkHeader* next;
    ChunkHeader* prev;
};

inline constexpr std::uint32_t kChunkHeaderSize = static_cast<std::uint32_t>(sizeof(ChunkHeader));
// Output streams always grow by chunks of this class.
inline constexpr std::uint32_t kChunkOutputClass = 4;

inline std::uint32_t ChunkDataSize(const ChunkHeader* chunk) { return chunk->size - kChunkHeaderSize; }
inline unsigned char* ChunkData(ChunkHeader* chunk) { return reinterpret_cast<unsigned char*>(chunk) + kChunkHeaderSize; }
inline const unsigned char* ChunkData(const ChunkHeader* chunk) {
    return reinterpret_cast<const unsigned char*>(chunk) + kChunkHeaderSize;
}

// A place in a chunk list.
struct ChunkCursor {
    ChunkHeader* placedOn = nullptr;  // the chunk the cursor was placed on
    unsigned char* current = nullptr;  // the next byte
    bool valid = false;
    ChunkHeader* chunk = nullptr;  // the chunk holding `current`

    void Place(ChunkHeader* on, std::uint32_t offset) {
        placedOn = chunk = on;
        current = ChunkData(on) + offset;
        valid = true;
    }
    std::uint32_t Offset() const { return static_cast<std::uint32_t>(current - ChunkData(chunk)); }
    std::uint32_t Room() const { return ChunkDataSize(chunk) - Offset(); }
};

// A new unlinked chunk of the class; null beyond class 4 or when memory runs out.
ChunkHeader* AllocChunk(std::uint32_t sizeClass);
// Gives every chunk of the list back, from the given chunk on.
QVResult FreeChunkList(ChunkHeader* first);
