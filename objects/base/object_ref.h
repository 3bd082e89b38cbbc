// Weak references to objects: the object keeps a list of them and breaks
// them all when it leaves the world.
#pragma once

#include <cstdint>

#include "objects/base/object_links.h"
#include "qv_find_obj.h"
#include "qv_result.h"

class CQVObject;
class CObjectRef;

// Told when a reference it watches is broken.
class IObjectRefReceiver {
public:
    virtual void OnObjectRemoved(CObjectRef& ref, CQVObject* object) = 0;  // 0

protected:
    ~IObjectRefReceiver() = default;
};

// The side's consent to a reference (the sides refuse objects whose removal
// is pending): non-zero refuses.
class IObjectRefLinker {
public:
    virtual QVResult LinkObjRef(CObjectRef& ref, CQVObject& object) = 0;

protected:
    ~IObjectRefLinker() = default;
};

// The sides install their linkers while they run; null removes one.
void obj_SetRefLinker(bool serverSide, IObjectRefLinker* linker);

class CObjectRef {
public:
    CObjectRef() = default;
    CObjectRef(const CObjectRef&) = delete;
    CObjectRef& operator=(const CObjectRef&) = delete;
    virtual ~CObjectRef();                                         // 0
    // The reference was broken: the base stores null.
    virtual void OnRefBroken() { object_ = nullptr; }              // 1
    // Who to tell when the reference breaks; none in the base.
    virtual IObjectRefReceiver* GetReceiver() { return nullptr; }  // 3

    // Asks the object's own side (server data or not) to link the reference;
    // without a linker on that side the reference stays as it was. Null is
    // stored directly.
    void SetObject(CQVObject* object);
    void Clear();
    CQVObject* GetObject() const { return object_; }

    ObjectRefLink link{this};

private:
    CQVObject* object_ = nullptr;
    friend class CQVObject;
};

// "IFindObj.Default". The sides install their id lookups while they run;
// without one a lookup answers null.
using ObjectFinder = CQVObject* (*)(std::uint16_t id);
void obj_SetObjectFinder(bool serverSide, ObjectFinder finder);
