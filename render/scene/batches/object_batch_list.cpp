/*
 * Collects mesh pieces and custom-render objects, sorts them, and draws them for one pass type.
 * The Add methods fill items_; Render builds sorted keys_ that point back at the items, splits
 * them into runs of one effect, and walks each run through DrawKey once per effect pass. DrawKey
 * compares each item with what RunState remembers and sets what differs, then draws a merged group
 * of pieces or calls the object's render callback. Items hold their mesh locks until Release, so a
 * filled list can be rendered more than once.
 */
#include "render/scene/batches/object_batch_list.h"

#include <algorithm>
#include <functional>
#include <bit>

#include "objects/base/qv_object.h"
#include "objects/kinds/custom_render_object.h"
#include "render/custom/custom_render_device.h"
#include "render/device/d3d_device.h"
#include "render/effects/effect.h"
#include "render/effects/global_shader_params.h"
#include "render/materials/material.h"
#include "render/mesh/render_block.h"
#include "render/mesh/render_mesh_ref.h"
#include "render/scene/batches/batch_params.h"
#include "render/scene/depth_bias.h"
#include "render/scene/scene_renderer.h"
#include "render/scene/view_params.h"
#include "render/startup/render_steps.h"
#include "render/targets/render_target.h"
#include "render/textures/render_context.h"
#include "render/world/material_slots.h"

namespace {

// The stencil shadow-volume passes draw unbiased.
constexpr std::uint32_t kFirstShadowVolumePass = 8;
constexpr std::uint32_t kLastShadowVolumePass = 13;

// std::less is used because the built-in < guarantees no order for pointers to unrelated objects.
// Comparing the piece address last puts neighbouring pieces of a block in succession, which
// DrawMergedPieces relies on to join them.
bool KeyLess(const BatchSortKey& a, const BatchSortKey& b) {
    if (a.effect != b.effect) return std::less<const CEffect*>()(a.effect, b.effect);
    if (a.material != b.material) return std::less<const CMaterial*>()(a.material, b.material);
    if (a.item->object != b.item->object) return std::less<const CQVObject*>()(a.item->object, b.item->object);
    return std::less<const RenderPiece*>()(a.item->piece, b.item->piece);
}

float SquaredDistance(const QVVector& a, const QVVector& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

}  // namespace

bool CompareBatchKeys(const BatchSortKey& a, const BatchSortKey& b) { return KeyLess(a, b); }

// All pieces of one object have the same distance, so the tie falls to KeyLess and they can still
// merge. Items without an object have distance 0 and come after anything farther away. A NaN
// distance would break the strict ordering std::sort requires.
bool CompareBatchKeysBackToFront(const BatchSortKey& a, const BatchSortKey& b) {
    if (a.item->distance != b.item->distance) return a.item->distance > b.item->distance;
    return KeyLess(a, b);
}

// What was last set, so that DrawKey can skip repeated writes. The starting colour and transform
// match what Render uploads before the first key. Those two carry over between passes and runs,
// while haveObject and lastMaterial are cleared for each pass.
struct CObjectBatchList::RunState {
    CEffect* effect = nullptr;
    CRenderContext context;
    CRenderTarget* target = nullptr;
    const CQVObject* lastObject = nullptr;
    bool haveObject = false;
    CMaterial* lastMaterial = nullptr;
    const float* lastTransform = nullptr;
    std::uint32_t lastColour = 0xFFFFFFFFu;
    bool applyBias = true;
};

// On success the lock passes to the item; on refusal it is returned at once. The placement is
// tested before locking, so that exit has nothing to undo. The reference, object, material and
// customTransform floats are kept as pointers and must outlive their use by the item.
bool CObjectBatchList::AddPiece(RenderMeshRef& ref, const MaterialSlots& materials, std::uint32_t pieceIndex,
                                CQVObject* object, CMaterial* material, const float* customTransform,
                                std::uint32_t colour) {
    if (object && !r_IsPlacementSound(*object)) return false;
    RenderBlock* const block = ref.Lock();
    if (!block) return false;
    const RenderPiece* const piece = pieceIndex < block->GetPieceCount() ? &block->GetPieces()[pieceIndex] : nullptr;
    // The slots refuse an index at or past their count: such a piece has no material.
    if (piece && !material) material = materials.Get(piece->materialIndex);
    if (!piece || piece->triangleCount == 0 || !material) {
        ref.Unlock();
        return false;
    }
    BatchItem& item = items_.emplace_back();
    item.material = material;
    item.object = object;
    item.block = block;
    item.piece = piece;
    item.ref = &ref;
    item.customTransform = customTransform;
    item.colour = colour;
    return true;
}

bool CObjectBatchList::AddObjectPiece(RenderMeshRef& ref, const MaterialSlots& materials, std::uint32_t pieceIndex,
                                      CQVObject* object) {
    return AddPiece(ref, materials, pieceIndex, object, nullptr, nullptr, r_PackObjectColour(object));
}

// With no piece, block or reference, the item takes the callback path in DrawKey, and Release has
// nothing to unlock for it.
bool CObjectBatchList::AddCustomRender(CMaterial* material, CQVObject* object) {
    if (!material || (object && !r_IsPlacementSound(*object))) return false;
    BatchItem& item = items_.emplace_back();
    item.material = material;
    item.object = object;
    item.colour = r_PackObjectColour(object);
    return true;
}

// The keys point into items_, so an item added afterwards can leave them dangling when the vector
// grows; Render rebuilds them on each call. A material without an effect gets a null effect key,
// which Render skips.
void CObjectBatchList::BuildSortKeys(const ViewParams& view, std::uint32_t passType, std::uint32_t level) {
    keys_.clear();
    keys_.reserve(items_.size());
    for (BatchItem& item : items_) {
        item.distance = item.object ? SquaredDistance(item.object->pos, view.position) : 0.0f;
        CEffect* const own = item.material->GetEffect();
        keys_.push_back(BatchSortKey{own ? own->GetLODEffect(passType, level) : nullptr, item.material, &item});
    }
}

bool CObjectBatchList::HasTechnique(std::uint32_t passType, std::uint32_t level) const {
    for (const BatchItem& item : items_) {
        const CEffect* const effect = item.material->GetEffect();
        if (!effect) continue;
        if (effect->HasTechnique(passType, level)) return true;
        const CEffect* const lod = effect->GetLODEffect(passType, level);
        if (lod && lod->HasTechnique(passType, level)) return true;
    }
    return false;
}

void CObjectBatchList::Release() {
    for (const BatchItem& item : items_) {
        if (item.ref) item.ref->Unlock();
    }
    items_.clear();
    keys_.clear();
}

bool CObjectBatchList::RenderSorted(const ViewParams& view, std::uint32_t passType, std::uint32_t level,
                                    BatchObjectCallback callback, void* data) {
    return Render(view, passType, level, &CompareBatchKeys, callback, data);
}

bool CObjectBatchList::RenderBackToFront(const ViewParams& view, std::uint32_t passType, std::uint32_t level,
                                         BatchObjectCallback callback, void* data) {
    return Render(view, passType, level, &CompareBatchKeysBackToFront, callback, data);
}

void CObjectBatchList::SetDepthBias(std::uint32_t index) {
    gfx::IDevice* const device = r_GetDevice().GetDevice();
    const DepthBiasEntry& entry = GetDepthBiasTable().Get(index);
    biasIndex_ = index < kDepthBiasEntryCount ? index : 0;
    if (!device) return;
    // The device takes both floats as raw 32-bit patterns; a numeric conversion would turn a small
    // value such as 0.0001 into 0.
    device->SetRenderState(gfx::RS_SLOPESCALEDEPTHBIAS, std::bit_cast<std::uint32_t>(entry.slopeScale));
    device->SetRenderState(gfx::RS_DEPTHBIAS, std::bit_cast<std::uint32_t>(entry.bias));
}

bool CObjectBatchList::Render(const ViewParams& view, std::uint32_t passType, std::uint32_t level,
                              BatchKeyCompare compare, BatchObjectCallback callback, void* data) {
    if (items_.empty()) return true;
    BuildSortKeys(view, passType, level);
    std::sort(keys_.begin(), keys_.end(), compare ? compare : &CompareBatchKeys);

    RunState state;
    state.target = r_GetViewTarget(view);
    state.context.target = state.target;
    state.context.frameTimeSeconds = static_cast<float>(view.desc.time);
    state.applyBias = passType < kFirstShadowVolumePass || passType > kLastShadowVolumePass;
    r_SetObjectColour(state.lastColour);
    r_SetCustomTransform(state.lastTransform);
    // Tracking starts from entry 0, taken to be what the device holds; the reset after the loop
    // restores that for the next call.
    biasIndex_ = 0;

    const std::size_t count = keys_.size();
    // Keys with effects A, A, B form the runs [0, 2) and [2, 3). Drawn back to front, an effect
    // can recur in several runs because distance outranks it. A run whose effect is missing or
    // fails to begin is skipped whole, without a matching End.
    for (std::size_t run = 0; run < count;) {
        CEffect* const effect = keys_[run].effect;
        std::size_t end = run + 1;
        while (end < count && keys_[end].effect == effect) ++end;
        std::uint32_t passes = 0;
        if (!effect) {
            run = end;
            continue;
        }
        if (!state.applyBias && biasIndex_ != 0) SetDepthBias(0);
        if (!effect->Begin(passType, level, &passes)) {
            run = end;
            continue;
        }
        state.effect = effect;
        for (std::uint32_t pass = 0; pass < passes; ++pass) {
            effect->BeginPass(pass);
            // Each pass draws the run again from its first key, so object and material parameters
            // are applied afresh.
            state.haveObject = false;
            state.lastMaterial = nullptr;
            for (std::size_t key = run; key < end;) DrawKey(view, passType, level, key, state, callback, data);
            effect->EndPass();
        }
        effect->End();
        run = end;
    }
    if (biasIndex_ != 0) SetDepthBias(0);
    return true;
}

void CObjectBatchList::DrawKey(const ViewParams& view, std::uint32_t passType, std::uint32_t level, std::size_t& key,
                               RunState& state, BatchObjectCallback callback, void* data) {
    const BatchItem& item = *keys_[key].item;
    CQVObject* const object = item.object;
    CEffect& effect = *state.effect;
    // haveObject tells a first item without an object from the initial null in lastObject; without
    // it, world geometry at the start of a pass would not get its matrices.
    if (!state.haveObject || object != state.lastObject) {
        std::uint32_t space = kSpaceWorld;
        if (object) {
            const auto* const custom = dynamic_cast<const CCustomRenderObject*>(object);
            space = custom ? static_cast<std::uint32_t>(custom->renderingSpace) : kSpaceObject;
        }
        ObjectTransforms transforms;
        if (object && space == kSpaceObject) r_GetObjectTransforms(*object, transforms);
        if (callback) callback(space, object, transforms.objectToWorld.m, transforms.worldToObject.m, data);
        r_SetObjectParams(space, transforms, view);
        if (sp::tCurFrameMap.IsBound() && state.target) state.target->CopyToCurFrameTexture(view.desc.targetFace);
        // When the material changes too, the block further down applies the instance parameters
        // after the shared ones, so here they are applied only if the material stays.
        if (item.material == state.lastMaterial) {
            r_TraceStep("ApplyInstanceParams");
            item.material->ApplyInstanceParams(object, &state.context, effect, passType, level);
        }
        if (state.applyBias) {
            const std::uint32_t index = object ? object->renderExtras.depthBiasIndex : 0;
            if (index != biasIndex_) SetDepthBias(index);
        }
        state.lastObject = object;
        state.haveObject = true;
    }
    if (item.material != state.lastMaterial) {
        r_TraceStep("ApplyParams");
        item.material->ApplyParams(&state.context, effect, passType, level);
        r_TraceStep("ApplyInstanceParams");
        item.material->ApplyInstanceParams(object, &state.context, effect, passType, level);
        state.lastMaterial = item.material;
    }
    if (item.piece) {
        if (item.piece->boneCount != 0) r_SetBoneMatrices(object, *item.piece);
        // The transform is compared by address, so its floats must not change while the list is
        // drawn: new values at the same address would not be uploaded.
        if (item.customTransform != state.lastTransform) {
            r_SetCustomTransform(item.customTransform);
            state.lastTransform = item.customTransform;
        }
        if (item.colour != state.lastColour) {
            r_SetObjectColour(item.colour);
            state.lastColour = item.colour;
        }
        // The commit has to follow the last parameter write and precede the draw that depends on
        // it.
        effect.CommitChanges();
        key += DrawMergedPieces(key);
        return;
    }
    effect.CommitChanges();
    CCustomRenderDevice& device = CCustomRenderDevice::Instance();
    device.SetCurrentObject(&view);
    const auto* const custom = dynamic_cast<const CCustomRenderObject*>(object);
    if (custom && custom->renderCallback) {
        // The camera lives in this block only, so the callback must not keep the pointer.
        const QVRigidTransform camera(view.desc.cameraPos, view.desc.cameraRotation);
        custom->renderCallback(&device, &camera, custom->callbackUser);
    }
    device.SetCurrentObject(nullptr);
    device.ReleaseBindings();
    ++key;
}

// Joins the pieces that directly continue the first one in its block. Pieces 4, 5 and 6 with 10,
// 20 and 5 triangles become one draw of 35, and the result 3 lets DrawKey step over them. Boned
// pieces are drawn alone, since each sets its own palette. The count is returned even without a
// device, so the caller's loop still advances.
std::size_t CObjectBatchList::DrawMergedPieces(std::size_t key) {
    const BatchItem& first = *keys_[key].item;
    const RenderPiece* last = first.piece;
    std::uint32_t triangles = last->triangleCount;
    std::uint32_t vertices = last->vertexCount;
    std::size_t merged = 1;
    for (; key + merged < keys_.size(); ++merged) {
        const BatchItem& next = *keys_[key + merged].item;
        // Colour and custom transform are set once for the whole draw.
        if (next.material != first.material || next.block != first.block || next.object != first.object ||
            next.piece != last + 1 || next.piece->baseVertex != first.piece->baseVertex ||
            first.piece->boneCount != 0 || next.piece->boneCount != 0 || next.colour != first.colour ||
            next.customTransform != first.customTransform) {
            break;
        }
        triangles += next.piece->triangleCount;
        vertices += next.piece->vertexCount;
        last = next.piece;
    }
    if (gfx::IDevice* const device = r_GetDevice().GetDevice()) {
        first.block->DrawPieces(*device, *first.piece, triangles, vertices);
    }
    return merged;
}
