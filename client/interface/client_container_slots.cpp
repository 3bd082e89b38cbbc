/*
 * Answers both container queries by walking the object manager's per-type lists and testing each
 * pair in two stages, first box against box, then box against the container's solid. IsInside
 * makes the decision and Take records it, so a match means the same whichever side is asked about.
 * Each list is a ring: a walk starts after the head and ends on coming back to it.
 */
#include "client/interface/client_container_slots.h"

#include "objects/base/object_mgr.h"
#include "objects/base/qv_object.h"
#include "world/bsp/world_model_object.h"
#include "world/move/bsp_box_tests.h"

namespace {

bool BoxesMeet(const CQVObject& a, const CQVObject& b) {
    return a.boxMin.x <= b.boxMax.x && b.boxMin.x <= a.boxMax.x && a.boxMin.y <= b.boxMax.y &&
           b.boxMin.y <= a.boxMax.y && a.boxMin.z <= b.boxMax.z && b.boxMin.z <= a.boxMax.z;
}

// The object is in the container: their boxes meet and the box reaches into
// the container's solid.
bool IsInside(const CQVObject& object, const CQVObject& container) {
    // An object is never its own container. The cheap box test runs first, so the solid test sees
    // only pairs whose boxes meet; touching faces count as meeting.
    if (&object == &container || !BoxesMeet(object, container)) return false;
    // The cast needs a world model object, so callers must pass only objects from the Container
    // type.
    return IntersectBoxWithWorldModel(static_cast<const CWorldModelObject&>(container), {object.boxMin, object.boxMax},
                                      true);
}

void Take(CQVObject* found, CQVObject** out, std::uint32_t maximum, std::uint32_t& count) {
    // The count goes on past the limit: with room for 2 and 5 matches, two are stored and 5 is
    // returned.
    if (out && count < maximum) out[count] = found;
    ++count;
}

}  // namespace

std::uint32_t cl_GetObjectContainers(ObjectMgr& objects, const CQVObject& object, CQVObject** out,
                                     std::uint32_t maximum) {
    std::uint32_t count = 0;
    ObjectListLink& head = objects.typeLists[OBJTYPE_CONTAINER];
    for (ObjectListLink* link = head.next; link != &head; link = link->next) {
        if (IsInside(object, *link->object)) Take(link->object, out, maximum, count);
    }
    return count;
}

std::uint32_t cl_GetContainedObjects(ObjectMgr& objects, const CQVObject& container, CQVObject** out,
                                     std::uint32_t maximum) {
    if (container.type != OBJTYPE_CONTAINER) return 0;
    std::uint32_t count = 0;
    for (std::uint32_t type = 0; type < kObjectTypeCount; ++type) {
        // Containers are passed over, so one lying inside another is not listed.
        if (type == OBJTYPE_CONTAINER) continue;
        ObjectListLink& head = objects.typeLists[type];
        for (ObjectListLink* link = head.next; link != &head; link = link->next) {
            if (IsInside(*link->object, container)) Take(link->object, out, maximum, count);
        }
    }
    return count;
}
