/*
 * Registers three object classes; managers copy the registrations when they create their banks, so
 * this has to run before that.
 */
#include "objects/base/object_classes.h"

#include "objects/kinds/camera_object.h"
#include "objects/kinds/custom_render_object.h"
#include "objects/kinds/light_object.h"
#include "objects/base/object_mgr.h"

void obj_RegisterObjectClasses() {
    om_RegisterObjectClassOf<CCameraObject>(OBJTYPE_CAMERA);
    om_RegisterObjectClassOf<CCustomRenderObject>(OBJTYPE_CUSTOMRENDER);
    om_RegisterObjectClassOf<CLightObject>(OBJTYPE_LIGHT);
}
