// The engine's one ownership idiom.
//
// An object on the engine heap is held by QVOwned<T>: destroying the owner
// runs the destructor and gives the block back with mem_Free. Make one with
// qv_MakeOwned<T>(arguments...), which returns an empty owner when memory is
// short (callers that must not fail take the out-of-memory exit themselves).
//
// A reference-counted object (one with AddRef/Release) is held by QVRef<T>:
// the handle releases its reference when it goes, and copies add one.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "core/memory/mem.h"

// Runs the destructor, then gives the block back to the engine heap.
struct QVHeapDeleter {
    template <typename T>
    void operator()(T* object) const noexcept {
        if (!object) return;
        object->~T();
        mem_Free(const_cast<void*>(static_cast<const volatile void*>(object)));
    }
};

template <typename T>
using QVOwned = std::unique_ptr<T, QVHeapDeleter>;

// Builds a T in a block of the engine heap. Empty when the block cannot be had;
// a constructor that throws gives its block back.
template <typename T, typename... Args>
QVOwned<T> qv_MakeOwned(Args&&... args) {
    static_assert(alignof(T) <= 16, "engine heap blocks are aligned to 16");
    void* const block = mem_Alloc(sizeof(T));
    if (!block) return QVOwned<T>();
    try {
        return QVOwned<T>(::new (block) T(std::forward<Args>(args)...));
    } catch (...) {
        mem_Free(block);
        throw;
    }
}

// A counted reference to an object with AddRef() and Release().
template <typename T>
class QVRef {
public:
    QVRef() noexcept = default;
    QVRef(std::nullptr_t) noexcept {}
    // Takes over a reference the caller already holds (a Get or Create result).
    static QVRef Adopt(T* object) noexcept {
        QVRef ref;
        ref.m_object = object;
        return ref;
    }
    // Adds a reference of its own.
    static QVRef Share(T* object) noexcept {
        if (object) object->AddRef();
        return Adopt(object);
    }
    QVRef(const QVRef& other) noexcept : m_object(other.m_object) {
        if (m_object) m_object->AddRef();
    }
    QVRef(QVRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    QVRef& operator=(QVRef other) noexcept {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~QVRef() { Reset(); }

    void Reset() noexcept {
        if (T* const object = std::exchange(m_object, nullptr)) object->Release();
    }
    // Hands the reference to the caller, who must release it.
    [[nodiscard]] T* Detach() noexcept { return std::exchange(m_object, nullptr); }

    T* Get() const noexcept { return m_object; }
    T* operator->() const noexcept { return m_object; }
    T& operator*() const noexcept { return *m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};
