// The memory module "QVMemory.dll": the engine heap and its pools.
#include "modules/memory/pool.h"
#include "modules/memory/small_heap.h"
#include "qv_memory.h"

namespace qvmem {
namespace {

class CQVMemory final : public IQVMemory {
public:
    constexpr CQVMemory() = default;

    const char* GetClassName() const override { return "CQVMemory"; }

#if QVMEM_PASSTHROUGH
    void* Alloc(std::size_t size) override { return HeapAlloc(size); }
    void Free(void* block) override { HeapFree(block); }
#else
    void* Alloc(std::size_t size) override { return HeapAllocInline(size); }
    void Free(void* block) override { HeapFreeInline(block); }
#endif

    void* Realloc(void* block, std::size_t size) override { return HeapRealloc(block, size); }
    std::size_t GetBlockSize(const void* block) override { return HeapBlockSize(block); }

    void GetStats(QVMemoryStats* out) override {
        if (!out) return;
        HeapStats(out);
        out->poolCount = LivePoolCount();
    }

    void ResetPeak() override { HeapResetPeak(); }

    IQVMemoryPool* GetChunkAllocator(std::uint32_t sizeClass) override { return ChunkAllocator(sizeClass); }
    std::uint32_t GetChunkClassCount() const override { return kQVChunkClassCount; }

    IQVMemoryPool* CreatePool(std::uint32_t elementSize, std::uint32_t perBlock, std::uint32_t) override {
        return CreateModulePool(elementSize, perBlock);
    }
};

// Built at load time from constants and never destroyed in any way that
// matters, so it serves the exit-time destructors of the engine too.
constinit CQVMemory gMemory;

}  // namespace
}  // namespace qvmem

extern "C" __attribute__((visibility("default"))) IQVMemory* GetIQVMemory() { return &qvmem::gMemory; }
