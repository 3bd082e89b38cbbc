// Model decals: extra materials drawn over a model instance's pieces, each
// with its own 3x4 transform and colour. Records are pooled; an instance's
// render data holds the head of its circular decal list, and the free
// records form another such list. The pool runs from InitModelDecals to
// TermModelDecals; records go back to the heap only after that. Main
// thread only.
#pragma once

#include <cstdint>

#include "qv_renderer.h"
#include "render/interface/model_decal_calls.h"

class CMaterial;
class CModelInstanceRenderData;
class CQVObject;

inline constexpr std::uint32_t kModelDecalsPerGrowth = 16;

struct ModelDecal {
    ModelDecal* prev = this;
    ModelDecal* next = this;
    ModelDecalFields fields;

    // Out of the old model's list, into the tail of the new one's when it
    // has render data; null only detaches.
    void AttachToModel(CQVObject* model);
    // Its own colour with the use-colour flag, else the model's, 0xAARRGGBB.
    std::uint32_t GetColour() const;
};

void InitModelDecals();
void TermModelDecals();
bool ModelDecalsRunning();
// Records made and not yet freed, on the models and in the pool.
std::uint32_t ModelDecalRecordCount();

// Null while the pool is not running or when no record can be had.
ModelDecal* CreateModelDecal(CQVObject& model, const float* transform, CMaterial& material, bool useColour,
                             std::uint32_t colour);
// A decal already in the pool is ignored; otherwise the removal callback
// hears of it once.
void RemoveModelDecal(ModelDecal& decal);
// Stores at most capacity of the model's decals in list order (none with a
// null array); returns how many it has.
std::uint32_t GetModelDecals(CQVObject& model, ModelDecal** decals, std::uint32_t capacity);
void SetModelDecalRemoveCallback(ModelDecalRemoveFn function, void* user);
void GetModelDecalRemoveCallback(ModelDecalRemoveFn* function, void** user);
// Every decal of an instance's list, as its render data goes.
void RemoveAllModelDecals(ModelDecal*& head);

// The head of the model's decal list; null for an object that is not a
// model or has no render data.
ModelDecal** ModelDecalListOf(CQVObject* model);

// What the batch lists draw once more per decal for each drawn piece: the
// decal's material, its transform as "mCustomTransform" and its colour as
// "vObjectColor".
struct ModelDecalItem {
    CMaterial* material;
    const float* customTransform;
    std::uint32_t colour;
};
bool HasModelDecals(CModelInstanceRenderData& data);
// Calls add(const ModelDecalItem&) for each decal of the list, in order.
template <class Add>
void ForEachModelDecalItem(ModelDecal* head, Add&& add) {
    if (!head) return;
    const ModelDecal* decal = head;
    do {
        add(ModelDecalItem{decal->fields.material, decal->fields.transform, decal->GetColour()});
        decal = decal->next;
    } while (decal != head);
}
