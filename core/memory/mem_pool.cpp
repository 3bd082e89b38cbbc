#include "core/memory/mem_pool.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <type_traits>

namespace {

// Under AddressSanitizer every element is its own malloc block, so the
// sanitizer checks each one; elsewhere elements are carved from blocks.
#if defined(QV_SANITIZED) && !defined(QV_TSAN)
constexpr bool kElementPerMalloc = true;
#else
constexpr bool kElementPerMalloc = false;
#endif

constexpr std::uint64_t kMaxBlockBytes = 1ull << 30;

// Link at the start of each block, and before each element in the
// one-malloc-per-element mode; 16 bytes keeps what follows aligned to 16.
struct Link {
    Link* prev;
    Link* next;
};
static_assert(sizeof(Link) == 16);

struct FreeNode {
    FreeNode* next;
};

// What the interface promises (qv_memory.h): 16 from 16 bytes on, else 8;
// blocks and per-element links keep the first element at 16.
constexpr std::uint32_t Stride(std::uint32_t elementSize) { return QVPoolStride(elementSize); }

class CHeapPool final : public IQVMemoryPool {
public:
    constexpr CHeapPool(std::uint32_t elementSize, std::uint32_t perBlock, bool engineOwned)
        : elementSize_(elementSize), stride_(Stride(elementSize)), perBlock_(perBlock), engineOwned_(engineOwned) {}

    const char* GetClassName() const override { return "CHeapPool"; }

    void* Take() override {
        if constexpr (kElementPerMalloc) {
            auto* link = static_cast<Link*>(std::malloc(sizeof(Link) + elementSize_));
            if (!link) return nullptr;
            std::lock_guard<std::mutex> hold(lock_);
            Push(&live_, link);
            ++inUse_;
            ++total_;
            return link + 1;
        }
        std::lock_guard<std::mutex> hold(lock_);
        if (!free_ && !Grow()) return nullptr;
        FreeNode* node = free_;
        free_ = node->next;
        ++inUse_;
        return node;
    }

    void Give(void* element) override {
        if (!element) return;
        if constexpr (kElementPerMalloc) {
            Link* link = static_cast<Link*>(element) - 1;
            {
                std::lock_guard<std::mutex> hold(lock_);
                Unlink(&live_, link);
                --inUse_;
                --total_;
            }
            std::free(link);
            return;
        }
        auto* node = static_cast<FreeNode*>(element);
        std::lock_guard<std::mutex> hold(lock_);
        node->next = free_;
        free_ = node;
        --inUse_;
    }

    void Release() override {
        if (engineOwned_) return;
        for (Link* link = live_; link;) {
            Link* next = link->next;
            std::free(link);
            link = next;
        }
        this->~CHeapPool();
        std::free(this);
    }

    std::uint32_t GetElementSize() const override { return elementSize_; }

    std::uint32_t GetInUseCount() const override {
        std::lock_guard<std::mutex> hold(lock_);
        return inUse_;
    }

    std::uint32_t GetTotalCount() const override {
        std::lock_guard<std::mutex> hold(lock_);
        return total_;
    }

private:
    static void Push(Link** list, Link* link) {
        link->prev = nullptr;
        link->next = *list;
        if (*list) (*list)->prev = link;
        *list = link;
    }

    static void Unlink(Link** list, Link* link) {
        if (link->prev) link->prev->next = link->next; else *list = link->next;
        if (link->next) link->next->prev = link->prev;
    }

    // Adds a block of perBlock elements to the free list; the lock is held.
    bool Grow() {
        if (total_ > UINT32_MAX - perBlock_) return false;
        auto* block = static_cast<Link*>(std::malloc(sizeof(Link) + std::size_t{stride_} * perBlock_));
        if (!block) return false;
        Push(&live_, block);
        char* const first = reinterpret_cast<char*>(block + 1);
        for (std::uint32_t i = perBlock_; i-- > 0;) {
            auto* node = reinterpret_cast<FreeNode*>(first + std::size_t{i} * stride_);
            node->next = free_;
            free_ = node;
        }
        total_ += perBlock_;
        return true;
    }

    const std::uint32_t elementSize_;
    const std::uint32_t stride_;
    const std::uint32_t perBlock_;
    const bool engineOwned_;

    mutable std::mutex lock_;
    FreeNode* free_ = nullptr;
    Link* live_ = nullptr;  // blocks, or live elements in the one-malloc-per-element mode
    std::uint32_t inUse_ = 0;
    std::uint32_t total_ = 0;
};

// Usable from any static initialiser or exit-time destructor: built from
// constants, never destroyed.
static_assert(std::is_trivially_destructible_v<CHeapPool>);
constexpr std::uint32_t ChunksPerBlock(std::uint32_t sizeClass) {
    return QVChunkClassSize(sizeClass) >= 65536 ? 1 : 65536 / QVChunkClassSize(sizeClass);
}
constinit CHeapPool gChunkPools[kQVChunkClassCount] = {
    {QVChunkClassSize(0), ChunksPerBlock(0), true}, {QVChunkClassSize(1), ChunksPerBlock(1), true},
    {QVChunkClassSize(2), ChunksPerBlock(2), true}, {QVChunkClassSize(3), ChunksPerBlock(3), true},
    {QVChunkClassSize(4), ChunksPerBlock(4), true},
};

}  // namespace

IQVMemoryPool* mem_CreateHeapPool(std::uint32_t elementSize, std::uint32_t perBlock) {
    // Checked before any stride is worked out, so nothing below can wrap.
    if (elementSize == 0 || perBlock == 0 || elementSize > kMaxBlockBytes) return nullptr;
    if (sizeof(Link) + std::uint64_t{Stride(elementSize)} * perBlock > kMaxBlockBytes) return nullptr;
    void* memory = std::malloc(sizeof(CHeapPool));
    if (!memory) return nullptr;
    return new (memory) CHeapPool(elementSize, perBlock, false);
}

IQVMemoryPool* mem_GetHeapChunkAllocator(std::uint32_t sizeClass) {
    return sizeClass < kQVChunkClassCount ? &gChunkPools[sizeClass] : nullptr;
}
