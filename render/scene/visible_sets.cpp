/*
 * Collects what a view draws and tells which objects count as translucent. CollectVisibleSets
 * empties the sets and fills them for the main view, while the sky passes call
 * CollectVisibleObjects with their own lists and filters. Objects come either from an explicit
 * array or from a search of the world, by portals where possible and by box otherwise. On both
 * routes an object must pass the filter and then its own callback, if it has one.
 */
#include <cmath>

#include "objects/base/client_obj_data.h"
#include "objects/base/qv_object.h"
#include "objects/instances/model_instance.h"
#include "objects/kinds/custom_render_object.h"
#include "objects/models/model.h"
#include "render/console/render_console_vars.h"
#include "render/scene/portal_walk.h"
#include "render/scene/scene_renderer.h"
#include "render/scene/view_params.h"

bool IsMainViewObject(const CQVObject& object) {
    return (object.flags2 & (kFlags2SkyObject | kFlags2SkyOnly)) == 0;
}

// Hidden objects, and those with alpha 255 and no force flag, are ruled out before the type
// matters. A model then depends on its pieces: one translucent piece at its current level of
// detail is enough.
bool IsObjectTranslucent(const CQVObject& object, const ViewParams& view) {
    if ((object.flags & kFlagVisible) == 0) return false;
    if (object.colour[3] == 255 && (object.flags2 & kFlags2ForceTranslucent) == 0) return false;
    switch (object.GetType()) {
        case OBJTYPE_WORLDMODEL:
        case OBJTYPE_CUSTOMRENDER:
            return true;
        case OBJTYPE_MODEL: {
            const CModel* const model = static_cast<const CModelInstance&>(object).GetModel();
            if (!model) return false;
            const float distance = VectorDist(object.pos, view.position);
            for (std::uint32_t i = 0; i < model->pieceCount; ++i) {
                const CModelPiece& piece = model->pieces[i];
                const std::uint32_t lod = piece.GetLODIndex(g_CV_ModelLODOffset.value, distance);
                // The chosen level can lie past the end of the piece's list, so it is checked
                // before indexing.
                if (lod < piece.lodCount && piece.lods[lod].translucent) return true;
            }
            return false;
        }
        default:
            return false;
    }
}

namespace {

bool PassesVisibleTest(CQVObject& object, const QVVector& cameraPos, const QVVector& skyCameraPos) {
    // Only the custom-render kind carries the callback; a bare object of that type has none.
    const auto* const custom = dynamic_cast<const CCustomRenderObject*>(&object);
    if (!custom || !custom->visibleTestCallback) return true;
    return custom->visibleTestCallback(&cameraPos, &skyCameraPos, custom->callbackUser);
}

}  // namespace

void CollectVisibleObjects(const QVVector& cameraPos, const QVVector& skyCameraPos, const ViewParams& view,
                           const VisLists& lists, VisibleObjectFilter filter) {
    if (view.desc.explicitList == 1) {
        if (!lists.objects) return;
        for (std::int32_t i = 0; i < view.desc.explicitObjectCount && view.desc.explicitObjects; ++i) {
            CQVObject* const object = view.desc.explicitObjects[i];
            // The mark keeps an object listed twice from being added twice. It is set only once an
            // object is accepted, so a rejected duplicate is simply tested again.
            if (!object || (object->renderExtras.renderMarks & kMarkInList)) continue;
            if (filter && !filter(*object)) continue;
            if (!PassesVisibleTest(*object, cameraPos, skyCameraPos)) continue;
            object->renderExtras.renderMarks |= kMarkInList;
            lists.objects->push_back(object);
        }
        // Marks left set would make the next collection skip these objects.
        ClearVisibleMarks(VisLists{nullptr, nullptr, lists.objects}, true);
        return;
    }
    // The near plane is left out: the portals narrow the view from the eye.
    const ClipPlane planes[] = {view.planes[kPlaneFar], view.planes[kPlaneLeft], view.planes[kPlaneRight],
                                view.planes[kPlaneTop], view.planes[kPlaneBottom]};
    constexpr std::uint32_t kPlanes = sizeof planes / sizeof planes[0];
    VisVolume volume;
    volume.InitView(view.position, view.forward, view.frustum.farZ);
    // Must follow InitView, which sets the start to the eye; the description may begin the walk
    // elsewhere.
    volume.start = view.desc.visibilityPoint;
    std::uint32_t visited = 0;
    // An orthographic view has no single eye point to narrow portals from, so it goes straight to
    // the box search. A walk that reports failure ends up there too.
    const bool walked = !view.frustum.orthographic &&
                        FindVisibleFromPoint(volume, kPlanes, planes, lists, true, kVisModeAllBlocks, &visited);
    if (!walked) {
        const float box[6] = {view.cornerMin.x, view.cornerMin.y, view.cornerMin.z,
                              view.cornerMax.x, view.cornerMax.y, view.cornerMax.z};
        FindVisibleInBox(volume, box, kPlanes, planes, lists, true, kVisModeAllBlocks, &visited);
    }
    if (!lists.objects) return;
    std::vector<CQVObject*>& objects = *lists.objects;
    for (std::size_t i = 0; i < objects.size();) {
        CQVObject& object = *objects[i];
        if ((!filter || filter(object)) && PassesVisibleTest(object, cameraPos, skyCameraPos)) {
            ++i;
            continue;
        }
        // Fills the gap with the last object and leaves i alone, so that object is tested next. If
        // A fails in A, B, C, the list becomes C, B; the order is not kept.
        objects[i] = objects.back();
        objects.pop_back();
    }
}

void CollectVisibleSets(const ViewParams& view, VisibleSets& out) {
    out.Clear();
    CollectVisibleObjects(view.desc.cameraPos, view.desc.skyPos, view,
                          VisLists{&out.sectors, &out.blocks, &out.objects}, IsMainViewObject);
}
