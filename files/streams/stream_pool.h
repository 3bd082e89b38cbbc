// Fixed-size pools of stream objects, three objects per block, one per
// stream class for the whole process.
#pragma once

#include "core/memory/object_pool.h"

template <class Stream>
class CStreamPool : public CObjectPool<Stream> {
public:
    static constexpr std::uint32_t kObjectsPerBlock = 3;

    static CStreamPool& Get() {
        static CStreamPool* const pool = new CStreamPool();
        return *pool;
    }

private:
    CStreamPool() : CObjectPool<Stream>(kObjectsPerBlock) {}
};
