// Packet storage: reference-counted chains of fixed-size word chunks, shared
// by the main thread and the network thread and recycled through two global
// free lists (nothing goes back to the heap while the program runs).
//
// Bit i of a packet is bit (i mod 32) of word i / 32, least significant first.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "core/os/lock.h"

inline constexpr std::uint32_t kPacketChunkWords = 62;

// The low n bits set, for n = 0-32. A table lookup is one instruction where
// computing the mask of a variable width takes three; a constant width
// folds either way.
inline constexpr auto kPacketBitMasks = [] {
    std::array<std::uint64_t, 33> masks{};
    for (std::uint32_t n = 0; n <= 32; ++n) masks[n] = (std::uint64_t{1} << n) - 1;
    return masks;
}();

// One link of a packet's storage.
struct CPacketChunk {
    std::uint32_t words[kPacketChunkWords];
    std::uint32_t firstWordIndex;  // index of words[0] within the whole packet
    std::uint32_t used;            // words filled, 0..kPacketChunkWords
    CPacketChunk* next;
};

class CPacketData;
struct PacketPool;

// Takes a data object from the free list or the heap; reference count 0.
CPacketData* packet_AllocData();
// Takes a chunk from the free list or the heap; used 0, no next link.
CPacketChunk* packet_AllocChunk(std::uint32_t firstWordIndex);
// Puts a chunk that belongs to no packet back on the chunk free list.
void packet_FreeChunk(CPacketChunk* chunk);

// The free lists as seen under the list lock. The walked lengths are counted
// link by link, so a corrupted list shows as a mismatch with the counters.
struct PacketPoolStats {
    std::uint32_t dataCreated;
    std::uint32_t dataFree;
    std::uint32_t dataFreeWalked;
    std::uint32_t chunksCreated;
    std::uint32_t chunksFree;
    std::uint32_t chunksFreeWalked;
};
PacketPoolStats packet_GetPoolStats();

class CPacketData {
public:
    CPacketData(const CPacketData&) = delete;
    CPacketData& operator=(const CPacketData&) = delete;

    // Appends the low `bits` (1-32) of `word` as the packet's next word. The
    // bits above `bits` must be zero.
    void AppendWord(std::uint32_t word, std::uint32_t bits);

    void AddRef();
    void Release();

    std::uint32_t GetLength() const { return length_; }
    std::uint32_t GetRefCount() const { return refCount_.load(std::memory_order_relaxed); }
    bool IsFree() const { return free_.load(std::memory_order_relaxed); }
    const CPacketChunk* GetHead() const { return head_; }
    std::uint32_t GetChunkCount() const { return chunkCount_; }

private:
    friend CPacketData* packet_AllocData();
    friend PacketPoolStats packet_GetPoolStats();
    friend class CPacketWriter;
    friend class CPacketReader;

    CPacketData() = default;
    ~CPacketData() = default;

    // A data object for a writer, with one reference and the first chunk
    // ready to link, both taken in one visit to the free lists.
    static CPacketData* AllocForWriter();
    // Under the list lock: the most recently freed object, cleared, or a new
    // one; reference count 0.
    static CPacketData* TakeFree(PacketPool& pool);

    void Free();
    void TakeFromFreeList();
    void ClearChain();
    // Links a fresh chunk behind the tail (which has just filled, or is absent).
    void GrowTail();
    // Puts the chunks taken ahead for growth back on the free list.
    void ReturnSpares();
    void SpliceSpares(PacketPool& pool);  // under the list lock

    CPacketChunk* head_ = nullptr;
    CPacketChunk* tail_ = nullptr;
    std::atomic<std::uint32_t> refCount_{0};
    std::uint32_t length_ = 0;
    std::uint32_t chunkCount_ = 0;
    // Chunks taken from the free list ahead of need, so that a growing packet
    // takes the list lock about log2(chunks) times instead of once per chunk.
    CPacketChunk* spare_ = nullptr;
    std::uint32_t spareCount_ = 0;
    CCriticalSection lock_;
    std::atomic<bool> free_{false};
    CPacketData* nextFree_ = nullptr;
};

// The standard reflected CRC-32 table (polynomial 0xEDB88320). Built by
// constant initialisation, so it is ready before any dynamic initialiser runs.
constexpr std::array<std::uint32_t, 256> packet_BuildCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}
extern const std::array<std::uint32_t, 256> g_packetCrcTable;
