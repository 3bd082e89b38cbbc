// The pool of 4096-byte file read buffers shared by every disk reader, on the
// main and the loader thread alike. Built on first use.
#pragma once

#include <cstdint>

#include "core/os/lock.h"
#include "core/memory/node_pool.h"

inline constexpr std::uint32_t kIOBufferSize = 4096;

class IOBufferPool {
public:
    static constexpr std::uint32_t kFirstCount = 5;
    static constexpr std::uint32_t kGrowCount = 5;
    static constexpr std::uint32_t kGrowCountAfterReset = 32;

    IOBufferPool();
    IOBufferPool(const IOBufferPool&) = delete;
    IOBufferPool& operator=(const IOBufferPool&) = delete;
    virtual ~IOBufferPool();

    // A buffer, or null when the heap is exhausted. The caller holds the lock.
    virtual void* Take();
    // Gives a buffer back (null is ignored). The caller holds the lock.
    virtual void Give(void* buffer);
    // Frees every block and starts again empty, growing 32 at a time. Only
    // for when no buffer is in use: every buffer taken becomes invalid.
    virtual void Reset();

    std::uint32_t GetNumFree() const { return PoolGetNumFree(&pool_); }
    std::uint32_t GetNumTotal() const { return PoolGetNumTotal(&pool_); }

    static IOBufferPool& Get();
    static CCriticalSection& GetLock();

private:
    NodePool pool_;
};

// Take a buffer from the pool or give one back, under the pool's lock.
void* os_AllocIOBuffer();
void os_FreeIOBuffer(void* buffer);
