#include "core/os/os_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

void os_AdviseLargePages(void* block, std::size_t size) {
#ifdef MADV_HUGEPAGE
    if (!block || size == 0) return;
    static const std::uintptr_t pageSize = [] {
        const long size = ::sysconf(_SC_PAGESIZE);
        return size > 0 ? static_cast<std::uintptr_t>(size) : std::uintptr_t{4096};
    }();
    // The advice covers whole pages; the page holding the block's start may
    // hold the heap's own header, which the advice does not harm.
    const auto start = reinterpret_cast<std::uintptr_t>(block) & ~(pageSize - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(block) + size;
    ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)block;
    (void)size;
#endif
}
