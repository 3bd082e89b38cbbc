#include "core/os/io_buffer_pool.h"

#include <atomic>

namespace {

// Set once the shared pool is gone at exit: readers destroyed later give
// nothing back (their buffers went with the pool's blocks) and readers made
// later read without a buffer.
std::atomic<bool> g_sharedPoolDestroyed{false};

// The shared pool, marking its own end.
class SharedIOBufferPool final : public IOBufferPool {
public:
    ~SharedIOBufferPool() override { g_sharedPoolDestroyed.store(true); }
};

}  // namespace

IOBufferPool::IOBufferPool() {
    // A failed first block leaves an empty pool that grows on its first take.
    PoolInitAndGrow(&pool_, kIOBufferSize, kGrowCount, kFirstCount);
}

IOBufferPool::~IOBufferPool() { PoolTerm(&pool_); }

void* IOBufferPool::Take() { return PoolAllocNode(&pool_); }

void IOBufferPool::Give(void* buffer) { PoolFreeNode(&pool_, buffer); }

void IOBufferPool::Reset() {
    PoolTerm(&pool_);
    PoolInit(&pool_, kIOBufferSize, kGrowCountAfterReset);
}

CCriticalSection& IOBufferPool::GetLock() {
    static CCriticalSection lock;
    return lock;
}

IOBufferPool& IOBufferPool::Get() {
    // The lock is built first, so it outlives the pool at exit.
    GetLock();
    static SharedIOBufferPool pool;
    return pool;
}

void* os_AllocIOBuffer() {
    if (g_sharedPoolDestroyed.load()) return nullptr;
    CScopedLock guard(IOBufferPool::GetLock());
    return IOBufferPool::Get().Take();
}

void os_FreeIOBuffer(void* buffer) {
    if (!buffer || g_sharedPoolDestroyed.load()) return;
    CScopedLock guard(IOBufferPool::GetLock());
    IOBufferPool::Get().Give(buffer);
}
