// Objects of one class built in the elements of a fixed-size pool (the
// memory module's, or the engine's own fallback). A pool lives until the
// process ends, so an object released during exit still has somewhere to go,
// unless its one owner releases it.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "core/memory/mem.h"

template <class T>
class CObjectPool {
public:
    explicit CObjectPool(std::uint32_t perBlock) : pool_(mem_CreatePoolFor<T>(perBlock)) {}
    CObjectPool(const CObjectPool&) = delete;
    CObjectPool& operator=(const CObjectPool&) = delete;

    // An object built in a pooled element; null when the pool is missing or
    // has no element to give.
    template <class... Args>
    T* Make(Args&&... args) {
        void* const element = pool_ ? pool_->Take() : nullptr;
        if (!element) return nullptr;
        return ::new (element) T(std::forward<Args>(args)...);
    }
    // Destroys the object and gives its element back; null is ignored.
    void Destroy(T* object) {
        if (!object) return;
        object->~T();
        pool_->Give(object);
    }

    // Frees the pool with every element: its owner destroyed its objects
    // first. Nothing is made after.
    void Release() {
        if (pool_) pool_->Release();
        pool_ = nullptr;
    }

    bool Exists() const { return pool_ != nullptr; }
    // Objects made and not yet destroyed.
    std::uint32_t InUse() const { return pool_ ? pool_->GetInUseCount() : 0; }

private:
    IQVMemoryPool* pool_;
};

