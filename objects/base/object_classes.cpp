#include "objects/base/object_classes.h"

#include <new>

#include "objects/kinds/camera_object.h"
#include "objects/kinds/custom_render_object.h"
#include "objects/kinds/light_object.h"
#include "objects/base/object_mgr.h"

namespace {

template <typename T>
CQVObject* Construct(void* block) {
    return ::new (block) T();
}

}  // namespace

void obj_RegisterObjectClasses() {
    om_RegisterObjectClass(OBJTYPE_CAMERA, sizeof(CCameraObject), Construct<CCameraObject>);
    om_RegisterObjectClass(OBJTYPE_CUSTOMRENDER, sizeof(CCustomRenderObject), Construct<CCustomRenderObject>);
    om_RegisterObjectClass(OBJTYPE_LIGHT, sizeof(CLightObject), Construct<CLightObject>);
}
