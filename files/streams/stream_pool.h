// Fixed-size pools of stream objects, three objects per block. A pool lives
// until the process ends, so a stream released during exit still has its
// pool to go back to.
#pragma once

#include <new>
#include <utility>

#include "core/memory/mem.h"

template <class Stream>
class CStreamPool {
public:
    static constexpr std::uint32_t kObjectsPerBlock = 3;

    static CStreamPool& Get() {
        static CStreamPool* const pool = new CStreamPool();
        return *pool;
    }

    // A stream built in a pooled slot, or null when the pool has none.
    template <class... Args>
    Stream* Make(Args&&... args) {
        void* slot = pool_ ? pool_->Take() : nullptr;
        if (!slot) return nullptr;
        return new (slot) Stream(std::forward<Args>(args)...);
    }

    void Destroy(Stream* stream) {
        if (!stream) return;
        stream->~Stream();
        pool_->Give(stream);
    }

    std::uint32_t InUse() const { return pool_ ? pool_->GetInUseCount() : 0; }

private:
    CStreamPool() : pool_(mem_CreatePool(sizeof(Stream), kObjectsPerBlock)) {}

    IQVMemoryPool* pool_;
};
