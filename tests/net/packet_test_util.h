// Helpers for the packet tests: a plain bit-vector model of a packet written
// straight from the bit-order rule, and views of a packet's stored words.
#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "net/packets/packet.h"

// Bit i of the stream is bit (i mod 32) of word i / 32, least significant first.
class BitModel {
public:
    void Push(std::uint64_t value, std::uint32_t n) {
        for (std::uint32_t i = 0; i < n; ++i) bits_.push_back(((value >> i) & 1) != 0);
    }
    void PushBytes(const std::vector<std::uint8_t>& bytes, std::uint32_t n) {
        for (std::uint32_t i = 0; i < n; ++i) bits_.push_back(((bytes[i / 8] >> (i % 8)) & 1) != 0);
    }
    void PushRange(const BitModel& other, std::uint32_t first, std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i) bits_.push_back(other.bits_[first + i]);
    }
    std::uint32_t Size() const { return static_cast<std::uint32_t>(bits_.size()); }
    std::uint64_t Get(std::uint32_t first, std::uint32_t n) const {
        std::uint64_t v = 0;
        for (std::uint32_t i = 0; i < n && first + i < bits_.size(); ++i) v |= std::uint64_t{bits_[first + i]} << i;
        return v;
    }
    std::vector<std::uint32_t> Words() const {
        std::vector<std::uint32_t> words((bits_.size() + 31) / 32, 0);
        for (std::size_t i = 0; i < bits_.size(); ++i) words[i / 32] |= std::uint32_t{bits_[i]} << (i % 32);
        return words;
    }

private:
    std::vector<bool> bits_;
};

// The stored words of a packet, walked through its chunk chain.
inline std::vector<std::uint32_t> StoredWords(const CPacketData* data) {
    std::vector<std::uint32_t> words;
    for (const CPacketChunk* c = data ? data->GetHead() : nullptr; c; c = c->next) {
        words.insert(words.end(), c->words, c->words + c->used);
    }
    return words;
}

// The chain's shape rules: every chunk but the tail is full, the tail has
// room, and first word indexes run 0, 62, 124, ...
inline ::testing::AssertionResult ChainIsWellFormed(const CPacketData* data) {
    if (!data) return ::testing::AssertionSuccess();
    std::uint32_t expectedFirst = 0;
    std::uint32_t chunks = 0;
    for (const CPacketChunk* c = data->GetHead(); c; c = c->next, ++chunks, expectedFirst += kPacketChunkWords) {
        if (c->firstWordIndex != expectedFirst)
            return ::testing::AssertionFailure() << "chunk " << chunks << " starts at word " << c->firstWordIndex;
        if (c->next && c->used != kPacketChunkWords)
            return ::testing::AssertionFailure() << "inner chunk " << chunks << " holds " << c->used << " words";
        if (!c->next && c->used >= kPacketChunkWords)
            return ::testing::AssertionFailure() << "tail chunk is full";
    }
    if (chunks != data->GetChunkCount())
        return ::testing::AssertionFailure() << chunks << " chunks linked, " << data->GetChunkCount() << " counted";
    return ::testing::AssertionSuccess();
}

inline std::uint32_t PacketsInUse() {
    const PacketPoolStats s = packet_GetPoolStats();
    return s.dataCreated - s.dataFree;
}
inline std::uint32_t ChunksInUse() {
    const PacketPoolStats s = packet_GetPoolStats();
    return s.chunksCreated - s.chunksFree;
}
