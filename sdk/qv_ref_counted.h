// The reference-counted base of the objects the engine hands to the game
// modules (message objects, render targets, texture handles, glyph text).
// A new object has count 0; whoever keeps one adds a reference. The
// declaration order is the slot order: 0 reserved, 1 AddRef, 2 Release,
// 3 GetRefCount, 4 DecRef, 5 Free. Slot 0 is where a destructor would sit,
// but there is no virtual destructor: Free destroys the object and gives its
// storage back where it came from, and slot 0 does nothing.
#pragma once

#include <cstdint>

class CRefCounted {
public:
    // Keeps every later slot at its number; callers never need it.
    virtual void ReservedSlot0() {}
    virtual void AddRef() { ++refCount_; }
    // Frees the object when the count reaches 0. A release of an object
    // nobody holds (count 0) frees it too instead of wrapping the count.
    virtual void Release() {
        if (refCount_ > 1) {
            --refCount_;
            return;
        }
        refCount_ = 0;
        Free();
    }
    virtual std::uint32_t GetRefCount() const { return refCount_; }
    // One reference less without freeing (never below 0).
    virtual void DecRef() {
        if (refCount_ > 0) --refCount_;
    }
    virtual void Free() = 0;

protected:
    CRefCounted() = default;
    ~CRefCounted() = default;
    CRefCounted(const CRefCounted&) = delete;
    CRefCounted& operator=(const CRefCounted&) = delete;

private:
    std::uint32_t refCount_ = 0;
};
