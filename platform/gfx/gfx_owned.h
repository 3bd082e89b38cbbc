// Objects of the device layer live in a registry until their last
// reference goes: Release hands them back, and the registry destroys them.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gfx/gfx_codes.h"

namespace gfx {

class HeldObject {
public:
    virtual ~HeldObject() = default;
};

// Takes ownership and returns the object.
HeldObject* HoldObject(std::unique_ptr<HeldObject> object);
// Destroys an object the registry holds.
void DropObject(HeldObject* object);
// Objects held right now (tests).
std::size_t HeldObjectCount();

template <class T, class... Args>
T* MakeHeld(Args&&... args) {
    auto object = std::make_unique<T>(std::forward<Args>(args)...);
    T* const raw = object.get();
    HoldObject(std::move(object));
    return raw;
}

template <class Interface>
class CountedObject : public Interface, public HeldObject {
public:
    std::uint32_t AddRef() override { return ++references_; }
    std::uint32_t Release() override {
        if (references_ == 0) return 0;
        const std::uint32_t left = --references_;
        if (left == 0) FinalRelease();
        return left;
    }
    std::uint32_t References() const { return references_; }

protected:
    // Destroys the object; the last thing a Release does.
    virtual void FinalRelease() { DropObject(this); }

    std::uint32_t references_ = 1;
};

// A binding slot takes its own reference on the new object and gives back the
// one it held (the new one first, so rebinding the same object is safe).
template <class T>
void Rebind(T*& slot, T* object) {
    if (object) object->AddRef();
    if (slot) slot->Release();
    slot = object;
}

// A Get call hands out a reference of the caller's own.
template <class T, class Out>
Result HandOut(T* object, Out** out) {
    if (!out) return ERR_INVALIDCALL;
    if (object) object->AddRef();
    *out = object;
    return OK;
}

}  // namespace gfx
