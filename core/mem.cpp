// Minimal engine heap over the runtime heap; the memory module comes next.
#include "core/mem.h"

#include <cstdlib>
#include <mutex>

namespace {

// A plain pool whose elements come straight from the runtime heap.
class HeapPool final : public IQVMemoryPool {
public:
    explicit HeapPool(std::uint32_t size) : size_(size) {}
    const char* GetClassName() const override { return "HeapPool"; }
    void* Take() override {
        void* p = std::malloc(size_);
        // Only a successful malloc is counted, and the lock covers just the counters, since malloc
        // does its own locking.
        if (p) {
            std::lock_guard<std::mutex> lock(mutex_);
            ++inUse_;
            ++total_;
        }
        return p;
    }
    void Give(void* element) override {
        if (!element) return;
        std::free(element);
        std::lock_guard<std::mutex> lock(mutex_);
        --inUse_;
    }
    // Deletes the pool object alone: elements still taken are separate malloc blocks that it does
    // not track.
    void Release() override { delete this; }
    std::uint32_t GetElementSize() const override { return size_; }
    std::uint32_t GetInUseCount() const override { return inUse_; }
    std::uint32_t GetTotalCount() const override { return total_; }

private:
    std::uint32_t size_;
    std::uint32_t inUse_ = 0;
    std::uint32_t total_ = 0;
    std::mutex mutex_;
};

}  // namespace

// No module is used here, so callers get false and null, and the functions below serve everything
// from the runtime heap.
bool mem_EnsureInterface() { return false; }
IQVMemory* mem_GetInterface() { return nullptr; }
// Size 0 reaches malloc as it is and may give null, which is why the operators in the header ask
// for at least 1 byte.
void* mem_Alloc(std::size_t size) { return std::malloc(size); }
void mem_Free(void* block) { std::free(block); }
// The block count is ignored, because each element is its own malloc.
IQVMemoryPool* mem_CreatePool(std::uint32_t elementSize, std::uint32_t) { return new HeapPool(elementSize); }
IQVMemoryPool* mem_GetChunkAllocator(std::uint32_t sizeClass) {
    static HeapPool* classes[kQVChunkClassCount] = {};
    if (sizeClass >= kQVChunkClassCount) return nullptr;
    static std::once_flag once;
    // The first valid request builds the pools of all classes; threads arriving meanwhile wait, so
    // the table is filled before it is read.
    std::call_once(once, [] {
        for (std::uint32_t i = 0; i < kQVChunkClassCount; ++i) classes[i] = new HeapPool(QVChunkClassSize(i));
    });
    return classes[sizeClass];
}
