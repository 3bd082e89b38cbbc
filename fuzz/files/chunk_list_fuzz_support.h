// A chunk list over given bytes, in memory of its own: chunks of one data
// size, the last one padded with zeros.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "files/streams/chunk_list.h"

// Copies bytes into a doubly linked list of equal chunks whose memory the class owns. The
// constructor fills the chunks and then links them; the head that First() returns is valid only
// while the object lives.
inline constexpr std::uint32_t kFuzzChunkDataSize = 4096;

class CFuzzChunkList {
public:
    CFuzzChunkList(const std::uint8_t* data, std::size_t size) {
        // The test for empty makes one zeroed chunk when there is no input. 5000 bytes make two
        // chunks, the second with 904 bytes copied.
        for (std::size_t at = 0; at < size || chunks_.empty(); at += kFuzzChunkDataSize) {
            // Elements of 64 bits keep the header aligned, and the + 1 makes up for the division
            // rounding down.
            chunks_.emplace_back((kChunkHeaderSize + kFuzzChunkDataSize) / 8 + 1, 0);
            ChunkHeader* const chunk = Chunk(chunks_.size() - 1);
            chunk->size = kChunkHeaderSize + kFuzzChunkDataSize;
            const std::size_t step = std::min<std::size_t>(kFuzzChunkDataSize, size - std::min(size, at));
            if (step) std::memcpy(ChunkData(chunk), data + at, step);
        }
        for (std::size_t i = 0; i + 1 < chunks_.size(); ++i) {
            Chunk(i)->next = Chunk(i + 1);
            Chunk(i + 1)->prev = Chunk(i);
        }
    }
    ChunkHeader* First() { return Chunk(0); }
    std::size_t Bytes() const { return chunks_.size() * kFuzzChunkDataSize; }

private:
    ChunkHeader* Chunk(std::size_t i) { return reinterpret_cast<ChunkHeader*>(chunks_[i].data()); }
    std::vector<std::vector<std::uint64_t>> chunks_;
};
