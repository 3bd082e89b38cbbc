/*
 * Decides which of a light's world blocks and objects throw shadows, and sorts each survivor into
 * one of two volume lists. Both public submit functions end in SubmitCasters and differ only in
 * whether they bring clip planes. There a candidate passes a detail gate and the planes before the
 * caster test picks its list. Drawing is a separate later step, where DrawSorted replays a filled
 * list through an untyped pointer.
 */
#include "render/scene/shadows/shadow_casters.h"

#include <algorithm>

#include "objects/base/object_types.h"
#include "objects/base/qv_object.h"
#include "objects/instances/model_instance.h"
#include "render/console/render_console_vars.h"
#include "render/scene/batches/object_submission.h"
#include "render/scene/scene_renderer.h"
#include "render/scene/shadows/shadow_caster_planes.h"
#include "render/scene/shadows/shadow_caster_test.h"
#include "render/scene/view_params.h"
#include "render/scene/vis_tests.h"
#include "render/world/render_sector_node.h"
#include "world/bsp/world_model_object.h"

namespace {

// Out-of-range console values are pulled in: -1 acts as 0 and 7 as 2.
std::int32_t LodShadows() { return std::clamp(g_CV_LODShadows.value, 0, 2); }

// The cap is applied while the value is still unsigned, so 0xFFFFFFFF becomes 2 instead of turning
// into -1, which would pass every gate.
std::int32_t Detail(std::uint32_t value) { return static_cast<std::int32_t>(std::min<std::uint32_t>(value, 2)); }

CObjectBatchList& ListFor(ShadowList which, const ShadowCasterLists& lists) {
    return which == ShadowList::kFast ? lists.fast : lists.robust;
}

void SubmitCasters(const ViewParams& view, const std::vector<WorldBlockEntry*>& blocks,
                   const std::vector<CQVObject*>& objects, std::uint32_t detailA, std::uint32_t detailB,
                   const ShadowCasterLists& lists, ShadowCasterTest& test, std::uint32_t planeCount,
                   const ClipPlane* planes) {
    const std::int32_t lod = LodShadows();
    const std::int32_t zPass = g_CV_Light_ShadowVolumeZPass.value;
    // The two gates are independent: failing this one skips the blocks but still lets the objects
    // through.
    if (lod >= Detail(detailA)) {
        for (WorldBlockEntry* block : blocks) {
            // The cast comes before the subtraction so that level 0 gives -1 and does not wrap.
            // Levels 0 and 1 pass at any setting, level 2 needs a setting of 1, level 3 needs 2,
            // and higher levels never cast.
            if (!block || lod < static_cast<std::int32_t>(block->shadowLevel) - 1) continue;
            const float box[6] = {block->boxMin[0], block->boxMin[1], block->boxMin[2],
                                  block->boxMax[0], block->boxMax[1], block->boxMax[2]};
            if (BoxOutsidePlanes(box, planeCount, planes)) continue;
            r_SubmitWorldBlock(*block, ListFor(ChooseShadowList(zPass, test, box, false), lists));
        }
    }
    if (lod < Detail(detailB)) return;
    for (CQVObject* object : objects) {
        // An object the game hid must not leave its shadow behind.
        if (!object || (object->flags & kFlagVisible) == 0) continue;
        if (!IsShadowCasterAtLOD(*object) || !ObjectNotOutsidePlanes(*object, planeCount, planes)) continue;
        ObjectVisBounds bounds;
        // A false return means the values hold a sphere, so the flag must travel with them into
        // the test.
        const bool sphere = !object->GetVisBounds(bounds);
        CObjectBatchList& list = ListFor(ChooseShadowList(zPass, test, bounds.values, sphere), lists);
        // IsShadowCasterAtLOD has already checked type and cast, so one of these two branches
        // takes each object that gets here.
        if (auto* const model = dynamic_cast<CModelInstance*>(object)) {
            SubmitModel(view, *model, true, true, true, list);
        } else if (auto* const worldModel = dynamic_cast<CWorldModelObject*>(object)) {
            SubmitWorldModel(view, *worldModel, true, list);
        }
    }
}

// The cast is unchecked: user must be the SortedShadowDraw that MakeSortedShadowDrawer stored.
void DrawSorted(CObjectBatchList& list, std::uint32_t technique, void* user) {
    const auto& draw = *static_cast<const SortedShadowDraw*>(user);
    list.RenderSorted(*draw.view, technique, draw.lod, draw.callback, draw.data);
}

}  // namespace

// The type tag picks the class and the cast confirms it. As the setting tops out at 2, a shadowLod
// of 3 never casts.
bool IsShadowCasterAtLOD(const CQVObject& object) {
    const std::int32_t lod = LodShadows();
    if (object.GetType() == OBJTYPE_MODEL) {
        const auto* const model = dynamic_cast<const CModelInstance*>(&object);
        return model && static_cast<std::int32_t>(model->shadowLod) <= lod;
    }
    if (object.GetType() == OBJTYPE_WORLDMODEL) {
        const auto* const worldModel = dynamic_cast<const CWorldModelObject*>(&object);
        return worldModel && (object.internalFlags & kInternalMainWorldModel) == 0 &&
               static_cast<std::int32_t>(worldModel->shadowLod) <= lod;
    }
    return false;
}

void SubmitShadowCasters(const ViewParams& view, const QVVector& lightPosition,
                         const std::vector<WorldBlockEntry*>& blocks, const std::vector<CQVObject*>& objects,
                         std::uint32_t detailA, std::uint32_t detailB, const ShadowCasterLists& lists,
                         ShadowCasterTest& test) {
    ClipPlane planes[kMaxShadowCasterPlanes];
    const std::uint32_t planeCount = BuildShadowCasterPlanes(view, lightPosition, planes);
    SubmitCasters(view, blocks, objects, detailA, detailB, lists, test, planeCount, planes);
}

void SubmitDirectionalShadowCasters(const ViewParams& view, const std::vector<WorldBlockEntry*>& blocks,
                                    const std::vector<CQVObject*>& objects, std::uint32_t detailA,
                                    std::uint32_t detailB, const ShadowCasterLists& lists, ShadowCasterTest& test) {
    SubmitCasters(view, blocks, objects, detailA, detailB, lists, test, 0, nullptr);
}

// Only the address of draw is kept, so it must outlive the drawer.
ShadowListDrawer MakeSortedShadowDrawer(SortedShadowDraw& draw) { return ShadowListDrawer{&DrawSorted, &draw}; }
