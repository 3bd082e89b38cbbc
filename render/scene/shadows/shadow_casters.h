// What a shadow-casting light sends to its two volume lists: the world
// blocks and objects it reached that can throw a shadow into the view, each
// into the depth-pass list when the caster test finds that safe for it, else
// into the depth-fail list.
#pragma once

#include <cstdint>
#include <vector>

#include "qv_math_vector.h"
#include "render/scene/batches/object_batch_list.h"
#include "render/scene/shadows/shadow_volume_pass.h"

class CQVObject;
class ShadowCasterTest;
class ViewParams;
struct WorldBlockEntry;

// A Model whose shadow detail "LODShadows" reaches, or a WorldModel (not the
// main world's) whose shadow detail it reaches.
bool IsShadowCasterAtLOD(const CQVObject& object);

// The two lists a light's casters go into: A drawn depth-pass, B depth-fail.
struct ShadowCasterLists {
    CObjectBatchList& fast;
    CObjectBatchList& robust;
};

// Point, spot, cube and black lights: only casters inside the planes that
// close the view's frustum off toward the light. detailA gates the blocks,
// detailB the objects, both against "LODShadows".
void SubmitShadowCasters(const ViewParams& view, const QVVector& lightPosition,
                         const std::vector<WorldBlockEntry*>& blocks, const std::vector<CQVObject*>& objects,
                         std::uint32_t detailA, std::uint32_t detailB, const ShadowCasterLists& lists,
                         ShadowCasterTest& test);
// Directional lights: the same without the caster planes.
void SubmitDirectionalShadowCasters(const ViewParams& view, const std::vector<WorldBlockEntry*>& blocks,
                                    const std::vector<CQVObject*>& objects, std::uint32_t detailA,
                                    std::uint32_t detailB, const ShadowCasterLists& lists, ShadowCasterTest& test);

// Draws a volume list sorted with the technique as pass type and the
// light's per-object callback.
struct SortedShadowDraw {
    const ViewParams* view = nullptr;
    std::uint32_t lod = 0;
    BatchObjectCallback callback = nullptr;
    void* data = nullptr;
};
ShadowListDrawer MakeSortedShadowDrawer(SortedShadowDraw& draw);
