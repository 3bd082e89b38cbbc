#include "core/io_buffer_pool.h"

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
    static IOBufferPool pool;
    return pool;
}

void* os_AllocIOBuffer() {
    CScopedLock guard(IOBufferPool::GetLock());
    return IOBufferPool::Get().Take();
}

void os_FreeIOBuffer(void* buffer) {
    if (!buffer) return;
    CScopedLock guard(IOBufferPool::GetLock());
    IOBufferPool::Get().Give(buffer);
}
