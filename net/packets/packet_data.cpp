#include "net/packets/packet_data.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "core/memory/mem.h"
#include "core/memory/sys_memory.h"

constinit const std::array<std::uint32_t, 256> g_packetCrcTable = packet_BuildCrcTable();

// Both free lists under one lock. Lock order: this lock before any packet's
// own lock. Built on first use and never destroyed, so packets released by
// static destructors still find it.
struct PacketPool {
    CCriticalSection lock;
    CPacketData* freeData = nullptr;
    CPacketChunk* freeChunks = nullptr;
    std::uint32_t dataCreated = 0;
    std::uint32_t dataFree = 0;
    std::uint32_t chunksCreated = 0;
    std::uint32_t chunksFree = 0;
};

namespace {

PacketPool& Pool() {
    alignas(PacketPool) static unsigned char storage[sizeof(PacketPool)];
    static PacketPool* const pool = new (storage) PacketPool;
    return *pool;
}

// Packet storage has no failure path: on the main thread the out-of-memory
// exit unwinds; on another thread the flag is raised and nothing can go on.
void* AllocOrDie(std::size_t size) {
    void* block = sys_AllocMem(size);
    if (!block) {
        std::fputs("Out of memory\n", stderr);
        std::abort();
    }
    return block;
}

}  // namespace

CPacketChunk* packet_AllocChunk(std::uint32_t firstWordIndex) {
    PacketPool& pool = Pool();
    CPacketChunk* chunk = nullptr;
    {
        CScopedLock listLock(pool.lock);
        if (pool.freeChunks) {
            chunk = pool.freeChunks;
            pool.freeChunks = chunk->next;
            --pool.chunksFree;
        } else {
            ++pool.chunksCreated;
        }
    }
    if (!chunk) chunk = static_cast<CPacketChunk*>(AllocOrDie(sizeof(CPacketChunk)));
    chunk->firstWordIndex = firstWordIndex;
    chunk->used = 0;
    chunk->next = nullptr;
    return chunk;
}

void packet_FreeChunk(CPacketChunk* chunk) {
    if (!chunk) return;
    PacketPool& pool = Pool();
    CScopedLock listLock(pool.lock);
    chunk->next = pool.freeChunks;
    pool.freeChunks = chunk;
    ++pool.chunksFree;
}

CPacketData* CPacketData::TakeFree(PacketPool& pool) {
    if (CPacketData* data = pool.freeData) {
        CScopedLock dataLock(data->lock_);
        pool.freeData = data->nextFree_;
        --pool.dataFree;
        data->nextFree_ = nullptr;
        data->ClearChain();
        data->refCount_.store(0, std::memory_order_relaxed);
        data->free_.store(false, std::memory_order_relaxed);
        return data;
    }
    ++pool.dataCreated;
    return new (AllocOrDie(sizeof(CPacketData))) CPacketData;
}

CPacketData* packet_AllocData() {
    PacketPool& pool = Pool();
    CScopedLock listLock(pool.lock);
    return CPacketData::TakeFree(pool);
}

CPacketData* CPacketData::AllocForWriter() {
    PacketPool& pool = Pool();
    CScopedLock listLock(pool.lock);
    CPacketData* data = TakeFree(pool);
    // The reference is the writer's; nobody else can see the object yet.
    data->refCount_.store(1, std::memory_order_relaxed);
    // The first chunk comes along as a spare, so linking it takes no lock.
    // Only a free chunk is taken here: one from the heap is allocated when
    // it is linked, with the writer already holding the object.
    if (CPacketChunk* chunk = pool.freeChunks) {
        pool.freeChunks = chunk->next;
        --pool.chunksFree;
        chunk->next = nullptr;
        data->spare_ = chunk;
        data->spareCount_ = 1;
    }
    return data;
}

PacketPoolStats packet_GetPoolStats() {
    PacketPool& pool = Pool();
    CScopedLock listLock(pool.lock);
    PacketPoolStats stats{};
    stats.dataCreated = pool.dataCreated;
    stats.dataFree = pool.dataFree;
    stats.chunksCreated = pool.chunksCreated;
    stats.chunksFree = pool.chunksFree;
    for (const CPacketData* d = pool.freeData; d; d = d->nextFree_) ++stats.dataFreeWalked;
    for (const CPacketChunk* c = pool.freeChunks; c; c = c->next) ++stats.chunksFreeWalked;
    return stats;
}

void CPacketData::ClearChain() {
    head_ = tail_ = nullptr;
    length_ = 0;
    chunkCount_ = 0;
}

void CPacketData::GrowTail() {
    if (!spare_) {
        // A packet that outgrows its first chunk is most likely a whole
        // datagram or more: take four chunks, then as many as the packet
        // already has, so a packet of n chunks takes the list lock about
        // log2(n) times. Only free chunks are taken ahead; the heap gives
        // one at a time.
        PacketPool& pool = Pool();
        CScopedLock listLock(pool.lock);
        const std::uint32_t wanted = chunkCount_ == 0 ? 1 : chunkCount_ < 4 ? 4 : chunkCount_;
        CPacketChunk** link = &pool.freeChunks;
        std::uint32_t taken = 0;
        while (*link && taken < wanted) {
            link = &(*link)->next;
            ++taken;
        }
        if (taken) {
            spare_ = pool.freeChunks;
            pool.freeChunks = *link;
            *link = nullptr;
            pool.chunksFree -= taken;
            spareCount_ = taken;
        }
    }
    CPacketChunk* chunk;
    if (spare_) {
        chunk = spare_;
        spare_ = chunk->next;
        --spareCount_;
    } else {
        chunk = packet_AllocChunk(0);
    }
    chunk->firstWordIndex = tail_ ? tail_->firstWordIndex + kPacketChunkWords : 0;
    chunk->used = 0;
    chunk->next = nullptr;
    if (tail_) tail_->next = chunk;
    else head_ = chunk;
    tail_ = chunk;
    ++chunkCount_;
}

void CPacketData::ReturnSpares() {
    if (!spare_) return;
    PacketPool& pool = Pool();
    CScopedLock listLock(pool.lock);
    SpliceSpares(pool);
}

void CPacketData::SpliceSpares(PacketPool& pool) {
    if (!spare_) return;
    CPacketChunk* last = spare_;
    while (last->next) last = last->next;
    last->next = pool.freeChunks;
    pool.freeChunks = spare_;
    pool.chunksFree += spareCount_;
    spare_ = nullptr;
    spareCount_ = 0;
}

void CPacketData::AppendWord(std::uint32_t word, std::uint32_t bits) {
    if (bits == 0) return;
    if (bits > 32) bits = 32;
    // The chunk that this word may need is taken before the packet's lock,
    // never inside it, so the list lock is always the outer one. A packet
    // being written belongs to one thread: the tail cannot change meanwhile.
    CPacketChunk* spare = nullptr;
    if (!tail_) spare = packet_AllocChunk(0);
    else if (tail_->used + 1 == kPacketChunkWords) spare = packet_AllocChunk(tail_->firstWordIndex + kPacketChunkWords);
    CScopedLock dataLock(lock_);
    if (!tail_) {
        head_ = tail_ = spare;
        spare = nullptr;
        ++chunkCount_;
    }
    tail_->words[tail_->used++] = word;
    length_ += bits;
    if (tail_->used == kPacketChunkWords) {
        tail_->next = spare;
        tail_ = spare;
        ++chunkCount_;
    }
}

void CPacketData::AddRef() {
    if (free_.load(std::memory_order_relaxed)) {
        // A reference to a released packet is a dangling pointer in the caller.
        assert(!"reference taken on a released packet");
        TakeFromFreeList();
    }
    refCount_.fetch_add(1, std::memory_order_relaxed);
}

void CPacketData::Release() {
    std::uint32_t count = refCount_.load(std::memory_order_relaxed);
    do {
        if (count == 0 || free_.load(std::memory_order_relaxed)) {
            assert(!"packet released more often than referenced");
            return;
        }
    } while (!refCount_.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel,
                                              std::memory_order_relaxed));
    if (count == 1) Free();
}

void CPacketData::Free() {
    PacketPool& pool = Pool();
    CScopedLock listLock(pool.lock);
    CScopedLock dataLock(lock_);
    if (head_) {
        tail_->next = pool.freeChunks;
        pool.freeChunks = head_;
        pool.chunksFree += chunkCount_;
    }
    ClearChain();
    SpliceSpares(pool);
    nextFree_ = pool.freeData;
    pool.freeData = this;
    ++pool.dataFree;
    free_.store(true, std::memory_order_relaxed);
}

void CPacketData::TakeFromFreeList() {
    PacketPool& pool = Pool();
    CScopedLock listLock(pool.lock);
    CScopedLock dataLock(lock_);
    if (!free_.load(std::memory_order_relaxed)) return;
    for (CPacketData** link = &pool.freeData; *link; link = &(*link)->nextFree_) {
        if (*link == this) {
            *link = nextFree_;
            --pool.dataFree;
            break;
        }
    }
    nextFree_ = nullptr;
    ClearChain();
    refCount_.store(0, std::memory_order_relaxed);
    free_.store(false, std::memory_order_relaxed);
}
