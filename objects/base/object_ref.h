// Weak references to objects: the object keeps a list of them and breaks
// them all when it leaves the world.
#pragma once

#include <cstdint>

#include "objects/base/object_links.h"
#include "qv_object_ref.h"
#include "qv_find_obj.h"
#include "qv_result.h"

class CQVObject;
class CObjectRef;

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

// "IFindObj.Default". The sides install their id lookups while they run;
// without one a lookup answers null.
using ObjectFinder = CQVObject* (*)(std::uint16_t id);
void obj_SetObjectFinder(bool serverSide, ObjectFinder finder);
