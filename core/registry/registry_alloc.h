// Memory of the registry's records, arrays and databases: the engine heap
// when this binary carries it, else the runtime heap. Whatever one binary's
// registry allocates, only that binary's registry frees.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "qv_registry.h"

// Never returns null: a failed allocation takes the out-of-memory exit.
QV_REGISTRY_HIDDEN void* ireg_Alloc(std::size_t size);
QV_REGISTRY_HIDDEN void ireg_Free(void* block);
// The registry has no error path for a missing record: the process ends.
[[noreturn]] QV_REGISTRY_HIDDEN void ireg_OutOfMemory();

template <class T, class... Args>
T* ireg_New(Args&&... arguments) {
    return new (ireg_Alloc(sizeof(T))) T(std::forward<Args>(arguments)...);
}

template <class T>
void ireg_Delete(T* object) {
    if (!object) return;
    object->~T();
    ireg_Free(object);
}
