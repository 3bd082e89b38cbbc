// What each pass hands its batch list: the view's world blocks and objects,
// chosen per object type, level of detail and pass.
#pragma once

#include <vector>

class CModel;
class CModelInstance;
class CModelInstanceRenderData;
class CObjectBatchList;
class CQVObject;
class CWorldModelObject;
class ViewParams;
struct WorldBlockEntry;

// The box of the geometry a light pass took, for the light's scissor; all
// zero when nothing was taken.
struct LitGeometryBox {
    bool used = false;
    bool any = false;
    float boxMin[3] = {0.0f, 0.0f, 0.0f};
    float boxMax[3] = {0.0f, 0.0f, 0.0f};
};

// A world block of a light's list into a shadow-volume list: ordinary blocks
// with their material, shadow blocks with the rigid shadow-volume material
// when theirs names none.
void r_SubmitWorldBlock(const WorldBlockEntry& block, CObjectBatchList& list);

// Alpha below 255, or flags2 0x4.
bool r_IsBatchTranslucent(const CQVObject& object);

// The ambient, translucent and single-technique passes: ordinary world
// blocks (never the shadow blocks) when opaque is set, then the objects.
// True when the list holds anything.
bool SubmitViewObjects(const ViewParams& view, const std::vector<WorldBlockEntry*>& blocks,
                       const std::vector<CQVObject*>& objects, bool opaque, bool translucent, CObjectBatchList& list);
void SubmitModel(const ViewParams& view, CModelInstance& object, bool opaque, bool translucent, bool shadow,
                 CObjectBatchList& list);
// The pieces of a model's render data as SubmitModel chooses them.
void SubmitModelData(const ViewParams& view, CModelInstance& object, const CModel& model,
                     CModelInstanceRenderData& data, bool opaque, bool translucent, bool shadow,
                     CObjectBatchList& list);
// The normal blocks of the world model's render entry, or its shadow blocks
// that "LODShadows" lets through.
void SubmitWorldModel(const ViewParams& view, CWorldModelObject& object, bool shadow, CObjectBatchList& list);
// A light's pass: only the blocks and objects the view saw; the box of what
// passed goes into the record when one is given. Always true.
bool SubmitLitObjects(const ViewParams& view, const std::vector<WorldBlockEntry*>& blocks,
                      const std::vector<CQVObject*>& objects, bool opaque, bool translucent, CObjectBatchList& list,
                      LitGeometryBox* box);
