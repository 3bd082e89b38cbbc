/*
 * Chooses which world blocks and objects go into a CObjectBatchList, and with which material,
 * transform and colour. SubmitViewObjects and SubmitLitObjects share their object tests and the
 * dispatch by type; the lit variant also demands visibility marks that must be set beforehand, and
 * can report a box around what it accepted. The opaque and translucent flags select what is wanted
 * and may both be set. Shadow submission takes its own model meshes, material slots and world
 * blocks. Nothing is drawn here.
 */
#include "render/scene/batches/object_submission.h"

#include <algorithm>
#include <cmath>

#include "objects/base/qv_object.h"
#include "objects/instances/model_instance.h"
#include "objects/kinds/custom_render_object.h"
#include "objects/models/model.h"
#include "render/console/render_console_vars.h"
#include "render/decals/model_decals.h"
#include "render/interface/model_decal_calls.h"
#include "render/mesh/render_block.h"
#include "render/mesh/render_mesh_ref.h"
#include "render/models/model_render_data.h"
#include "render/scene/batches/batch_params.h"
#include "render/scene/batches/object_batch_list.h"
#include "render/scene/scene_renderer.h"
#include "render/scene/shadows/shadow_volume_material.h"
#include "render/scene/view_params.h"
#include "render/world/render_sector_node.h"
#include "render/world/render_world_data.h"
#include "world/bsp/world_model_object.h"

namespace {

// Decals of one model taken per submission.
constexpr std::uint32_t kMaxSubmittedDecals = 64;

// A null array with capacity 0 asks for the count alone.
bool HasDecals(CQVObject& object) { return r_GetModelDecals(object, nullptr, 0) != 0; }

bool IsDecalledModel(CQVObject& object) { return object.GetType() == OBJTYPE_MODEL && HasDecals(object); }

void AddWorldBlock(const WorldBlockEntry& block, CObjectBatchList& list) {
    // Given no object, the list draws the block in world space and in white.
    if (block.object && block.object->mesh) list.AddObjectPiece(*block.object->mesh, block.object->materials, block.piece, nullptr);
}

// Shadow geometry whose data names no material draws with the engine's
// rigid volume; a boned piece would need a skinned one, so it stays out.
CMaterial* ShadowMaterial(const MaterialSlots& slots, const RenderPiece& piece) {
    CMaterial* const named = slots.Get(piece.materialIndex);
    if (named || piece.boneCount != 0) return named;
    return CShadowVolumeMaterial::Instance().Get();
}

void AddShadowPiece(RenderMeshRef& ref, const MaterialSlots& slots, std::uint32_t pieceIndex, CQVObject* object,
                    CObjectBatchList& list) {
    // The piece has to be read under a lock before its material can be chosen. This lock is
    // dropped at the end, since AddPiece takes another one for the item.
    RenderBlock* const block = ref.Lock();
    if (!block) return;
    CMaterial* const material =
        pieceIndex < block->GetPieceCount() ? ShadowMaterial(slots, block->GetPieces()[pieceIndex]) : nullptr;
    if (material) list.AddPiece(ref, slots, pieceIndex, object, material, nullptr, r_PackObjectColour(object));
    ref.Unlock();
}

// The biases are added before scaling: distance 500, an object bias of 100, no global bias and a
// scale of 0.5 give 300. Negative results are raised to 0, and a NaN fails the comparison and
// gives 0 as well.
float ModelLODDistance(const ViewParams& view, const CModelInstance& object) {
    const float d = (VectorDist(view.position, object.pos) + static_cast<float>(object.lodDistanceBias) +
                     g_CV_ModelLODDistanceBias.value) *
                    g_CV_ModelLODDistanceScale.value;
    return d > 0.0f ? d : 0.0f;
}

// The object tests both view submissions share.
bool PassesObjectTests(CQVObject& object, bool translucent) {
    if ((object.flags & kFlagVisible) == 0 || (object.internalFlags & kInternalMainWorldModel) != 0) return false;
    if (!r_IsPlacementSound(object)) return false;
    // An opaque-only submission leaves out translucent objects, except models with decals. A
    // translucent one lets opaque objects through, because a model can have single translucent
    // LODs; SubmitObject and SubmitModelData then decide what is added.
    return translucent || !r_IsBatchTranslucent(object) || IsDecalledModel(object);
}

void SubmitObject(const ViewParams& view, CQVObject& object, bool opaque, bool translucent, CObjectBatchList& list) {
    // World models and custom-render objects have no split by piece: they go in whole, either in
    // an opaque submission or when the object itself is translucent. An opaque world model is
    // therefore skipped when only translucent geometry is wanted.
    const bool drawnWhole = opaque || r_IsBatchTranslucent(object);
    switch (object.GetType()) {
        case OBJTYPE_MODEL:
            if (auto* const model = dynamic_cast<CModelInstance*>(&object)) {
                SubmitModel(view, *model, opaque, translucent, false, list);
            }
            break;
        case OBJTYPE_WORLDMODEL:
            if (auto* const model = dynamic_cast<CWorldModelObject*>(&object); model && drawnWhole) {
                SubmitWorldModel(view, *model, false, list);
            }
            break;
        case OBJTYPE_CUSTOMRENDER:
            if (drawnWhole) {
                if (auto* const custom = dynamic_cast<CCustomRenderObject*>(&object)) {
                    list.AddCustomRender(custom->material, &object);
                }
            }
            break;
        default:
            break;
    }
}

// The first box replaces whatever the corners held; later ones can only enlarge it.
void Accumulate(LitGeometryBox& box, const float boxMin[3], const float boxMax[3]) {
    for (int axis = 0; axis < 3; ++axis) {
        box.boxMin[axis] = box.any ? std::min(box.boxMin[axis], boxMin[axis]) : boxMin[axis];
        box.boxMax[axis] = box.any ? std::max(box.boxMax[axis], boxMax[axis]) : boxMax[axis];
    }
    box.any = true;
}

void AccumulateObject(LitGeometryBox& box, const CQVObject& object) {
    ObjectVisBounds bounds;
    // True means the six values are the minimum and maximum corners. Otherwise they are a centre
    // and a radius: centre x 10 with radius 2 spans 8 to 12.
    if (object.GetVisBounds(bounds)) {
        Accumulate(box, &bounds.values[0], &bounds.values[3]);
        return;
    }
    const float r = bounds.values[3];
    const float boxMin[3] = {bounds.values[0] - r, bounds.values[1] - r, bounds.values[2] - r};
    const float boxMax[3] = {bounds.values[0] + r, bounds.values[1] + r, bounds.values[2] + r};
    Accumulate(box, boxMin, boxMax);
}

}  // namespace

void r_SubmitWorldBlock(const WorldBlockEntry& block, CObjectBatchList& list) {
    if (block.shadowLevel == 0) {
        AddWorldBlock(block, list);
    } else if (block.object && block.object->mesh) {
        AddShadowPiece(*block.object->mesh, block.object->materials, block.piece, nullptr, list);
    }
}

bool r_IsBatchTranslucent(const CQVObject& object) {
    // Full alpha is 255, so 254 already counts as translucent.
    return object.colour[3] < 255 || (object.flags2 & kFlags2ForceTranslucent) != 0;
}

bool SubmitViewObjects(const ViewParams& view, const std::vector<WorldBlockEntry*>& blocks,
                       const std::vector<CQVObject*>& objects, bool opaque, bool translucent, CObjectBatchList& list) {
    if (opaque) {
        for (const WorldBlockEntry* block : blocks) {
            if (block && block->shadowLevel == 0) AddWorldBlock(*block, list);
        }
    }
    for (CQVObject* object : objects) {
        if (object && PassesObjectTests(*object, translucent)) SubmitObject(view, *object, opaque, translucent, list);
    }
    // Items that were in the list before the call count too.
    return !list.IsEmpty();
}

void SubmitModel(const ViewParams& view, CModelInstance& object, bool opaque, bool translucent, bool shadow,
                 CObjectBatchList& list) {
    auto* const data = dynamic_cast<CModelInstanceRenderData*>(object.GetRenderInstance());
    const CModel* const model = object.GetModel();
    if (!data || !model) return;
    SubmitModelData(view, object, *model, *data, opaque, translucent, shadow, list);
}

void SubmitModelData(const ViewParams& view, CModelInstance& object, const CModel& model,
                     CModelInstanceRenderData& data, bool opaque, bool translucent, bool shadow,
                     CObjectBatchList& list) {
    RenderMeshRef* const ref = shadow ? data.GetShadowMesh() : data.GetMesh();
    if (!ref) return;
    RenderBlock* const block = ref->Lock();
    if (!block) return;
    const MaterialSlots& slots = shadow ? data.GetShadowMaterials() : data.GetMaterials();
    const float distance = ModelLODDistance(view, object);
    // The object's alpha goes into the colour of all its pieces, so a translucent object brings
    // its opaque LODs along.
    const bool opaqueWanted = opaque || r_IsBatchTranslucent(object);
    ModelDecal* decals[kMaxSubmittedDecals];
    const std::uint32_t decalTotal = shadow ? 0 : r_GetModelDecals(object, decals, kMaxSubmittedDecals);
    // The total can exceed the array, and only the first 64 entries exist to be read.
    const std::uint32_t decalCount = std::min(decalTotal, kMaxSubmittedDecals);
    const std::uint32_t pieceCount = std::min(model.pieceCount, kMaxModelPieces);

    for (std::uint32_t p = 0; p < pieceCount; ++p) {
        // Bit p hides piece p: a mask of 0x5 hides pieces 0 and 2.
        if (object.hiddenPieces & (std::uint64_t{1} << p)) continue;
        const CModelPiece& piece = model.pieces[p];
        const std::uint32_t lod = piece.GetLODIndex(g_CV_ModelLODOffset.value, distance);
        if (lod >= piece.lodCount) continue;
        const CPieceLOD& lodRecord = piece.lods[lod];
        const bool drawn = (translucent && lodRecord.translucent) || (opaqueWanted && !lodRecord.translucent);
        // With decals the walk goes on even if the piece itself is not drawn, because the decals
        // below are added either way.
        if (!drawn && decalCount == 0) continue;
        if (shadow && !lodRecord.castShadow) continue;
        const std::uint32_t* const indices = piece.GetLODIndices(lod);
        const std::uint32_t indexCount = piece.GetLODIndexCount(lod);
        for (std::uint32_t i = 0; i < indexCount && indices; ++i) {
            const std::uint32_t index = indices[i];
            // Indices from the file are not trusted to stay inside the block.
            if (index >= block->GetPieceCount()) continue;
            const RenderPiece& renderPiece = block->GetPieces()[index];
            CMaterial* const material =
                shadow ? ShadowMaterial(slots, renderPiece) : slots.Get(renderPiece.materialIndex);
            // A material without an effect would only yield a null effect key, which the list
            // skips when drawing.
            if (!material || !material->GetEffect()) continue;
            const std::uint32_t bones = std::min<std::uint32_t>(renderPiece.boneCount, kMaxPieceBones);
            // The bones' nodes are requested before BuildNodeMatrices runs after the loop; the
            // list reads the instance's matrices later, when it draws.
            for (std::uint32_t b = 0; b < bones; ++b) object.EnsureNodeTransform(renderPiece.boneNodes[b]);
            if (drawn) list.AddPiece(*ref, slots, index, &object, material, nullptr, r_PackObjectColour(&object));
            for (std::uint32_t d = 0; d < decalCount; ++d) {
                // A decal submits the same render piece again with its own material, transform and
                // colour.
                ModelDecalFields& fields = r_ModelDecalFields(*decals[d]);
                list.AddPiece(*ref, slots, index, &object, fields.material, fields.transform, decals[d]->GetColour());
            }
        }
    }
    object.BuildNodeMatrices();
    // This ends only the lock taken above; the added items hold their own.
    ref->Unlock();
}

void SubmitWorldModel(const ViewParams& view, CWorldModelObject& object, bool shadow, CObjectBatchList& list) {
    (void)view;
    const RenderBsp* const bsp = r_GetRenderWorldData().GetBsp(object.worldModelIndex);
    if (!bsp) return;
    const std::int32_t lodShadows = std::clamp(g_CV_LODShadows.value, 0, 2);
    for (std::uint32_t n = 0; n < bsp->nodeCount; ++n) {
        const RenderSectorNode& node = bsp->nodes[n];
        // A node's shadow blocks come first: with 10 blocks of which 3 are shadow blocks, a shadow
        // submission takes 0 to 2 and a normal one 3 to 9. The minimum keeps an excessive shadow
        // count from reading past the blocks.
        const std::uint32_t shadowBlocks = std::min(node.shadowBlockCount, node.blockCount);
        const std::uint32_t first = shadow ? 0 : shadowBlocks;
        const std::uint32_t end = shadow ? shadowBlocks : node.blockCount;
        for (std::uint32_t b = first; b < end; ++b) {
            const WorldBlockEntry& block = node.blocks[b];
            // Setting 0 admits shadow level 1, setting 1 goes up to level 2 and setting 2 up to
            // level 3. The signed cast makes level 0 compare as -1 instead of wrapping to a huge
            // number.
            if (shadow && lodShadows < static_cast<std::int32_t>(block.shadowLevel) - 1) continue;
            if (!block.object || !block.object->mesh) continue;
            if (shadow) {
                AddShadowPiece(*block.object->mesh, block.object->materials, block.piece, &object, list);
            } else {
                list.AddObjectPiece(*block.object->mesh, block.object->materials, block.piece, &object);
            }
        }
    }
}

// The box grows by the bounds of each accepted block or object, even one that then adds no item,
// so it can be larger than what is drawn. If nothing is accepted, its any flag stays false. Unlike
// in SubmitViewObjects, the result is true even then.
bool SubmitLitObjects(const ViewParams& view, const std::vector<WorldBlockEntry*>& blocks,
                      const std::vector<CQVObject*>& objects, bool opaque, bool translucent, CObjectBatchList& list,
                      LitGeometryBox* box) {
    LitGeometryBox accumulated;
    accumulated.used = box != nullptr;
    if (opaque) {
        for (const WorldBlockEntry* block : blocks) {
            if (!block || block->shadowLevel != 0 || (block->flags & kBlockSeenByView) == 0) continue;
            AddWorldBlock(*block, list);
            Accumulate(accumulated, block->boxMin, block->boxMax);
        }
    }
    for (CQVObject* object : objects) {
        if (!object || (object->renderExtras.renderMarks & kMarkVisible) == 0) continue;
        if (!PassesObjectTests(*object, translucent)) continue;
        AccumulateObject(accumulated, *object);
        SubmitObject(view, *object, opaque, translucent, list);
    }
    if (box) *box = accumulated;
    return true;
}
