#include "core/memory/mem.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/memory/mem_pool.h"
#include "core/os/os_memory.h"
#include "core/os/os_module.h"

namespace {

// The one decision of the engine heap: the module's interface, or null for
// the runtime heap. Trivially destructible, so it outlives every exit-time
// destructor that still frees memory.
struct HeapChoice {
    IQVMemory* memory;
};

constexpr const char* kModuleEnvVar = "QV_MEMORY_MODULE";
// Room for any disk path, terminator included.
constexpr std::size_t kMaxModulePath = 4096;

// Where to load the module from; false when no module is to be loaded.
bool FindModulePath(char* out, std::size_t capacity) {
    if (const char* chosen = std::getenv(kModuleEnvVar)) {
        if (!*chosen) return false;
        // dlopen searches the library path for a bare name: keep it a path.
        const char* prefix = std::strchr(chosen, '/') ? "" : "./";
        const int n = std::snprintf(out, capacity, "%s%s", prefix, chosen);
        if (n < 0 || static_cast<std::size_t>(n) >= capacity) {
            std::fprintf(stderr, "%s is too long; using the runtime heap\n", kModuleEnvVar);
            return false;
        }
        return true;
    }
    if (!os_GetExeDiskPath(out, capacity)) return false;
    char* slash = std::strrchr(out, '/');
    if (!slash) return false;
    const std::size_t folder = static_cast<std::size_t>(slash - out) + 1;
    const std::size_t name = std::strlen(kQVMemoryModuleName);
    if (folder + name >= capacity) return false;
    std::memcpy(out + folder, kQVMemoryModuleName, name + 1);
    return true;
}

[[gnu::noinline]] HeapChoice Decide() {
    char path[kMaxModulePath];
    if (!FindModulePath(path, sizeof path)) return {nullptr};
    OsModule const module = os_LoadLibraryDiskPath(path);
    if (!module) {
        // A module that is simply not there is a supported set-up; one that
        // is there and does not load deserves a word.
        if (os_DiskPathExists(path)) {
            const char* why = os_GetModuleLoadError();
            std::fprintf(stderr, "Memory module %s does not load (%s); using the runtime heap\n", path,
                         why ? why : "unknown error");
        }
        return {nullptr};
    }
    auto* get = reinterpret_cast<GetIQVMemoryFn>(os_GetProcAddress(module, kQVMemoryExportName));
    IQVMemory* memory = get ? get() : nullptr;
    if (!memory) {
        std::fprintf(stderr, "Memory module %s %s; using the runtime heap\n", path,
                     get ? "offers no allocator" : "lacks its entry point");
        os_FreeLibrary(module);
        return {nullptr};
    }
    // In use from now on: the module stays loaded for the life of the process.
    return {memory};
}

// Construct-on-first-use: whichever static initialiser or thread comes first
// decides; the others wait for that one decision.
[[gnu::noinline]] const HeapChoice& Decided() {
    static const HeapChoice choice = Decide();
    return choice;
}

// The decision once made, for the allocation fast paths: one load, and no
// call in front of the allocator's own.
constinit std::atomic<const HeapChoice*> gChoice{nullptr};

[[gnu::noinline]] const HeapChoice& FirstChoice() {
    const HeapChoice& choice = Decided();
    gChoice.store(&choice, std::memory_order_release);
    return choice;
}

inline const HeapChoice& Choice() {
    const HeapChoice* choice = gChoice.load(std::memory_order_acquire);
    return choice ? *choice : FirstChoice();
}

[[gnu::noinline]] void* FirstAlloc(std::size_t size) {
    FirstChoice();
    return mem_Alloc(size);
}

[[gnu::noinline]] void FirstFree(void* block) {
    FirstChoice();
    mem_Free(block);
}

}  // namespace

bool mem_EnsureInterface() { return Choice().memory != nullptr; }

IQVMemory* mem_GetInterface() { return Choice().memory; }

void* mem_Alloc(std::size_t size) {
    const HeapChoice* choice = gChoice.load(std::memory_order_acquire);
    if (!choice) return FirstAlloc(size);
    return choice->memory ? choice->memory->Alloc(size) : std::malloc(size);
}

void* mem_AllocLarge(std::size_t size) {
    void* const block = mem_Alloc(size);
    // Below a few large pages the hint saves little.
    constexpr std::size_t kLargeBlockBytes = std::size_t{8} << 20;
    if (block && size >= kLargeBlockBytes) os_AdviseLargePages(block, size);
    return block;
}

void mem_Free(void* block) {
    const HeapChoice* choice = gChoice.load(std::memory_order_acquire);
    if (!choice) return FirstFree(block);
    if (choice->memory) {
        choice->memory->Free(block);
    } else {
        std::free(block);
    }
}

IQVMemoryPool* mem_CreatePool(std::uint32_t elementSize, std::uint32_t perBlock) {
    IQVMemory* memory = Choice().memory;
    return memory ? memory->CreatePool(elementSize, perBlock, kQVPoolDefault) : mem_CreateHeapPool(elementSize, perBlock);
}

IQVMemoryPool* mem_GetChunkAllocator(std::uint32_t sizeClass) {
    IQVMemory* memory = Choice().memory;
    return memory ? memory->GetChunkAllocator(sizeClass) : mem_GetHeapChunkAllocator(sizeClass);
}

void* mem_AllocOrThrow(std::size_t size) {
    if (void* block = mem_Alloc(size ? size : 1)) return block;
    // One more try after the handler, not a loop: the engine's handler marks
    // the failure and returns on threads other than the main one, and a loop
    // would spin there for ever.
    if (const std::new_handler handler = std::get_new_handler()) {
        handler();
        if (void* block = mem_Alloc(size ? size : 1)) return block;
    }
    throw std::bad_alloc();
}
