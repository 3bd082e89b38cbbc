// Weak references to objects: each object keeps a list of the references
// that point at it and breaks them all when it goes. The game may keep its
// own references (derived from CObjectRef) and link them through the
// interfaces' LinkObjRef; the engine then tells them as it tells its own.
#pragma once

#include <cstdint>

#include "qv_result.h"

class CQVObject;
class CObjectRef;

// A weak reference's entry in its object's reference list.
struct ObjectRefLink {
    ObjectRefLink* next = this;
    ObjectRefLink* prev = this;
    CObjectRef* ref = nullptr;

    ObjectRefLink() = default;
    explicit ObjectRefLink(CObjectRef* owner) : ref(owner) {}
    ObjectRefLink(const ObjectRefLink&) = delete;
    ObjectRefLink& operator=(const ObjectRefLink&) = delete;

    bool IsEmpty() const { return next == this; }
    void Unlink() {
        prev->next = next;
        next->prev = prev;
        next = prev = this;
    }
    void InsertBefore(ObjectRefLink& link) {
        link.prev = prev;
        link.next = this;
        prev->next = &link;
        prev = &link;
    }
};

// Told when a reference it watches is broken.
class IObjectRefReceiver {
public:
    virtual void OnObjectRemoved(CObjectRef& ref, CQVObject* object) = 0;  // 0

protected:
    ~IObjectRefReceiver() = default;
};

class CObjectRef {
public:
    CObjectRef() = default;
    CObjectRef(const CObjectRef&) = delete;
    CObjectRef& operator=(const CObjectRef&) = delete;
    virtual ~CObjectRef() { link.Unlink(); }                      // 0
    // The reference was broken: the base stores null.
    virtual void OnRefBroken() { object_ = nullptr; }              // 1
    // Who to tell when the reference breaks; none in the base.
    virtual IObjectRefReceiver* GetReceiver() { return nullptr; }  // 3

    // Engine side only. Asks the object's own side (server data or not) to
    // link the reference; without a linker on that side the reference stays
    // as it was (QV_NOTINITIALIZED), as it does when the side refuses (its
    // code). Null is stored directly.
    QVResult SetObject(CQVObject* object);
    void Clear() {
        link.Unlink();
        object_ = nullptr;
    }
    CQVObject* GetObject() const { return object_; }

    ObjectRefLink link{this};

private:
    CQVObject* object_ = nullptr;
    friend class CQVObject;
};
