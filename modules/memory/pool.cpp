/*
 * Hands out fixed-size elements from malloc'd blocks, through a cache per thread in front of a
 * locked free list per pool. Take and Give work on the calling thread's slot without a lock, and
 * turn to the slow paths to refill an empty slot, spill a full one or claim one last used by
 * another pool. A slot index is reused after Release, so each pool also has a unique generation,
 * and a cached list counts only while its generation matches. Pools without a slot go to the
 * locked list each time.
 */
#include "modules/memory/pool.h"

#if !QVMEM_PASSTHROUGH

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <type_traits>

#include "modules/memory/small_heap.h"
#include "modules/memory/thread_cache.h"

namespace qvmem {
namespace {

// Index of a pool that found no free cache slot.
inline constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;

// Each block starts with this link; its elements follow.
struct PoolBlock {
    PoolBlock* next;
    std::uint64_t unused;
};
// Keeps the first element after the header aligned to kAlignment.
static_assert(sizeof(PoolBlock) % kAlignment == 0);

class ModulePool final : public IQVMemoryPool {
public:
    // The clamps bound the cache limits for small and large strides. A stride of 64 gives 1024 and
    // 16384, cut to 256 and 1024; a stride of 65536 gives 1 and 16, and the first is raised to 2.
    constexpr ModulePool(std::uint32_t elementSize, std::uint32_t perBlock, std::uint32_t index,
                         std::uint64_t generation, bool moduleOwned)
        : elementSize_(elementSize),
          stride_(PoolStride(elementSize)),
          perBlock_(perBlock),
          startLimit_(std::clamp<std::uint32_t>(64 * 1024 / PoolStride(elementSize), 2, 256)),
          hardLimit_(std::clamp<std::uint32_t>(1024 * 1024 / PoolStride(elementSize), 16, 1024)),
          index_(index),
          generation_(generation),
          moduleOwned_(moduleOwned) {}

    const char* GetClassName() const override { return moduleOwned_ ? "QVChunkAllocator" : "QVMemoryPool"; }

    // Like the heap's, these fast paths make no call but tail calls.
    void* Take() override {
        ThreadCache* cache = tCurrentCache;
        if (!cache) return TakeSlow(CreateThreadCache());
        if (index_ != kNoSlot) {
            PoolCache& slot = cache->pools[index_];
            // A different generation means the list belongs to another pool that had this index,
            // perhaps with its memory already freed, so it must not be used.
            if (slot.generation.load(std::memory_order_relaxed) == generation_ && slot.head) {
                FreeNode* node = slot.head;
                slot.head = node->next;
                // A separate load and store will do instead of an atomic decrement, since a thread
                // changes only its own cache's count here.
                slot.count.store(slot.count.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
                return node;
            }
        }
        return TakeSlow(cache);
    }

    void Give(void* element) override {
        if (!element) return;
        auto* node = static_cast<FreeNode*>(element);
        ThreadCache* cache = tCurrentCache;
        if (!cache) return GiveSlow(CreateThreadCache(), node);
        if (index_ != kNoSlot) {
            PoolCache& slot = cache->pools[index_];
            const std::uint32_t count = slot.count.load(std::memory_order_relaxed);
            if (slot.generation.load(std::memory_order_relaxed) == generation_ && count < slot.max) {
                node->next = slot.head;
                slot.head = node;
                slot.count.store(count + 1, std::memory_order_relaxed);
                return;
            }
        }
        GiveSlow(cache, node);
    }

    void Release() override;

    std::uint32_t GetElementSize() const override { return elementSize_; }

    std::uint32_t GetInUseCount() const override {
        std::uint32_t outside;
        {
            std::lock_guard<std::mutex> hold(lock_);
            outside = totalCount_ - freeCount_;
        }
        // Elements in thread caches are outside the shared list but not in use. With 100 in total,
        // 60 free and 15 cached, 40 are outside and 25 in use. The two figures are read at
        // different moments, so cached may exceed outside; the result then stays at 0.
        if (index_ == kNoSlot) return outside;
        const std::uint32_t cached = CachedPoolElements(index_, generation_);
        return outside > cached ? outside - cached : 0;
    }

    std::uint32_t GetTotalCount() const override {
        std::lock_guard<std::mutex> hold(lock_);
        return totalCount_;
    }

    // Takes a finished thread's cached elements back.
    void GiveChain(FreeNode* head, std::uint32_t count) {
        // head must not be null, and count must be the chain's length or freeCount_ drifts. The
        // walk to the tail is done before locking, as the chain is not shared yet.
        FreeNode* tail = head;
        while (tail->next) tail = tail->next;
        std::lock_guard<std::mutex> hold(lock_);
        tail->next = freeHead_;
        freeHead_ = head;
        freeCount_ += count;
    }

    // Frees the memory of all elements at once, including those still in use or in a thread's
    // cache.
    void FreeBlocks() {
        for (PoolBlock* block = blocks_; block;) {
            PoolBlock* next = block->next;
            std::free(block);
            block = next;
        }
        AddReserved(-static_cast<std::int64_t>(reserved_));
        blocks_ = nullptr;
    }

private:
    // Widened before multiplying, so the product is worked out in 64 bits.
    std::uint64_t BlockBytes() const { return sizeof(PoolBlock) + std::uint64_t{stride_} * perBlock_; }

    // Takes up to `want` free elements, growing by one block when none is free.
    // The pool lock is held.
    FreeNode* TakeSharedLocked(std::uint32_t want, std::uint32_t* got) {
        if (!freeHead_ && !Grow()) {
            *got = 0;
            return nullptr;
        }
        FreeNode* first = freeHead_;
        FreeNode* last = first;
        std::uint32_t n = 1;
        // Stops at the end of the list rather than growing again: with 10 free and 128 wanted, the
        // caller gets 10.
        while (n < want && last->next) {
            last = last->next;
            ++n;
        }
        freeHead_ = last->next;
        last->next = nullptr;
        freeCount_ -= n;
        *got = n;
        return first;
    }

    bool Grow() {
        // Keeps totalCount_ from wrapping.
        if (totalCount_ > UINT32_MAX - perBlock_) return false;
        auto* block = static_cast<PoolBlock*>(std::malloc(BlockBytes()));
        if (!block) return false;
        block->next = blocks_;
        blocks_ = block;
        reserved_ += BlockBytes();
        AddReserved(static_cast<std::int64_t>(BlockBytes()));
        // Thread the elements in address order, so the first taken is the lowest.
        char* const first = reinterpret_cast<char*>(block + 1);
        for (std::uint32_t i = 0; i < perBlock_; ++i) {
            auto* node = reinterpret_cast<FreeNode*>(first + std::size_t{i} * stride_);
            // With a stride of 32 and 4 elements, the nodes lie at 0, 32, 64 and 96. The last one
            // links to the old free list, which is empty when TakeSharedLocked calls this.
            node->next = i + 1 < perBlock_ ? reinterpret_cast<FreeNode*>(first + std::size_t{i + 1} * stride_) : freeHead_;
        }
        freeHead_ = reinterpret_cast<FreeNode*>(first);
        freeCount_ += perBlock_;
        totalCount_ += perBlock_;
        return true;
    }

    void* TakeSlow(ThreadCache* cache) {
        std::uint32_t got = 0;
        if (cache->bypass || index_ == kNoSlot) {
            std::lock_guard<std::mutex> hold(lock_);
            return TakeSharedLocked(1, &got);
        }
        PoolCache& slot = cache->pools[index_];
        ClaimSlot(slot);
        FreeNode* chain;
        {
            std::lock_guard<std::mutex> hold(lock_);
            // Fetches half the limit, which leaves room for later Gives before the slot spills. A
            // limit of 256 fetches up to 128: one is returned and 127 are cached.
            chain = TakeSharedLocked(std::max<std::uint32_t>(1, slot.max / 2), &got);
        }
        if (!chain) return nullptr;
        slot.head = chain->next;
        slot.count.store(got - 1, std::memory_order_relaxed);
        return chain;
    }

    // Without a usable slot the element goes straight to the shared list. Otherwise a full slot
    // first doubles its limit up to hardLimit_, and only at that ceiling does it spill. For a
    // ceiling of 1024, 512 elements stay, 512 go back, and the new one makes the count 513.
    void GiveSlow(ThreadCache* cache, FreeNode* node) {
        if (cache->bypass || index_ == kNoSlot) {
            std::lock_guard<std::mutex> hold(lock_);
            node->next = freeHead_;
            freeHead_ = node;
            ++freeCount_;
            return;
        }
        PoolCache& slot = cache->pools[index_];
        ClaimSlot(slot);
        std::uint32_t count = slot.count.load(std::memory_order_relaxed);
        if (count >= slot.max && slot.max < hardLimit_) slot.max = std::min(slot.max * 2, hardLimit_);
        if (count >= slot.max) {
            // Keep the newest half, hand the older half to other threads.
            const std::uint32_t keep = slot.max / 2;
            FreeNode* rest = slot.head;
            FreeNode* lastKept = nullptr;
            for (std::uint32_t i = 0; i < keep; ++i) {
                lastKept = rest;
                rest = rest->next;
            }
            // Walked before the lock is taken, since these elements are still this thread's alone;
            // only the splice needs the lock.
            FreeNode* tail = rest;
            while (tail->next) tail = tail->next;
            if (lastKept) lastKept->next = nullptr; else slot.head = nullptr;
            {
                std::lock_guard<std::mutex> hold(lock_);
                tail->next = freeHead_;
                freeHead_ = rest;
                freeCount_ += count - keep;
            }
            count = keep;
        }
        node->next = slot.head;
        slot.head = node;
        slot.count.store(count + 1, std::memory_order_relaxed);
    }

    // Makes a thread's slot this pool's, dropping what a released pool left in it.
    void ClaimSlot(PoolCache& slot) const {
        // The old list is dropped without touching its nodes: they belong to a released pool,
        // whose blocks are freed.
        if (slot.generation.load(std::memory_order_relaxed) == generation_) return;
        slot.head = nullptr;
        slot.max = startLimit_;
        slot.count.store(0, std::memory_order_relaxed);
        slot.generation.store(generation_, std::memory_order_relaxed);
    }

    const std::uint32_t elementSize_;
    const std::uint32_t stride_;
    const std::uint32_t perBlock_;
    // Elements a thread keeps: about 64 KiB worth, growing to 1 MiB worth.
    const std::uint32_t startLimit_;
    const std::uint32_t hardLimit_;
    const std::uint32_t index_;
    // Never shared by two pools, so index_ and generation_ together tell whether a cached list is
    // this pool's.
    const std::uint64_t generation_;
    const bool moduleOwned_;

    mutable std::mutex lock_;
    FreeNode* freeHead_ = nullptr;
    std::uint32_t freeCount_ = 0;
    std::uint32_t totalCount_ = 0;
    PoolBlock* blocks_ = nullptr;
    std::uint64_t reserved_ = 0;
};

// Lets the static chunk pools serve code that runs at exit, as no destructor ends them.
static_assert(std::is_trivially_destructible_v<ModulePool>);

// Which pool owns each thread-cache slot. Slots 0-4 are the chunk allocators'.
struct SlotOwner {
    ModulePool* pool;
    std::uint64_t generation;
};

// The index and generation of each entry must match its entry in gSlotOwners, or ReturnPoolCache
// would drop its chains.
constinit ModulePool gChunkPools[kQVChunkClassCount] = {
    {QVChunkClassSize(0), ChunksPerBlock(0), 0, 1, true}, {QVChunkClassSize(1), ChunksPerBlock(1), 1, 2, true},
    {QVChunkClassSize(2), ChunksPerBlock(2), 2, 3, true}, {QVChunkClassSize(3), ChunksPerBlock(3), 3, 4, true},
    {QVChunkClassSize(4), ChunksPerBlock(4), 4, 5, true},
};

// Guards gSlotOwners and gNextGeneration. ReturnPoolCache takes a pool's lock_ while holding it,
// so it must never be taken with a lock_ held, or two threads could deadlock.
constinit std::mutex gSlotLock;
constinit SlotOwner gSlotOwners[kPoolCacheSlots] = {
    {&gChunkPools[0], 1}, {&gChunkPools[1], 2}, {&gChunkPools[2], 3}, {&gChunkPools[3], 4}, {&gChunkPools[4], 5},
};
// Starts above the generations 1 to 5 of the chunk pools.
constinit std::uint64_t gNextGeneration = 16;
constinit std::atomic<std::uint32_t> gLivePools{0};

// The slot is given up before the blocks are freed; the other way round, a finishing thread could
// link its elements into a pool that is going away. Callers must have stopped using the pool and
// its elements.
void ModulePool::Release() {
    if (moduleOwned_) return;
    if (index_ != kNoSlot) {
        // After this no finished thread hands elements back to this pool.
        std::lock_guard<std::mutex> hold(gSlotLock);
        gSlotOwners[index_] = SlotOwner{nullptr, 0};
    }
    FreeBlocks();
    gLivePools.fetch_sub(1, std::memory_order_relaxed);
    this->~ModulePool();
    std::free(this);
}

}  // namespace

IQVMemoryPool* CreateModulePool(std::uint32_t elementSize, std::uint32_t perBlock) {
    // Checked before any stride is worked out, so nothing below can wrap.
    if (elementSize == 0 || perBlock == 0 || elementSize > kMaxPoolBlockBytes) return nullptr;
    if (sizeof(PoolBlock) + std::uint64_t{PoolStride(elementSize)} * perBlock > kMaxPoolBlockBytes) return nullptr;
    void* memory = std::malloc(sizeof(ModulePool));
    if (!memory) return nullptr;
    std::lock_guard<std::mutex> hold(gSlotLock);
    std::uint32_t index = kNoSlot;
    // Takes the lowest free slot. When all are taken the pool still works, but each Take and Give
    // locks it.
    for (std::uint32_t i = 0; i < kPoolCacheSlots; ++i) {
        if (!gSlotOwners[i].pool) {
            index = i;
            break;
        }
    }
    // A new number for each pool makes lists left in a reused slot by its former owner
    // recognisably stale.
    const std::uint64_t generation = gNextGeneration++;
    auto* pool = new (memory) ModulePool(elementSize, perBlock, index, generation, false);
    if (index != kNoSlot) gSlotOwners[index] = SlotOwner{pool, generation};
    gLivePools.fetch_add(1, std::memory_order_relaxed);
    return pool;
}

IQVMemoryPool* ChunkAllocator(std::uint32_t sizeClass) {
    return sizeClass < kQVChunkClassCount ? &gChunkPools[sizeClass] : nullptr;
}

std::uint32_t LivePoolCount() { return gLivePools.load(std::memory_order_relaxed); }

void ReturnPoolCache(std::uint32_t index, std::uint64_t generation, FreeNode* head, std::uint32_t count) {
    if (!head) return;
    // Held until GiveChain is done, so Release cannot free the pool in between.
    std::lock_guard<std::mutex> hold(gSlotLock);
    const SlotOwner owner = gSlotOwners[index];
    // When the owner has changed, the chain is dropped: its memory went with the released pool's
    // blocks.
    if (owner.pool && owner.generation == generation) owner.pool->GiveChain(head, count);
}

}  // namespace qvmem

#endif
