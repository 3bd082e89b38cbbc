/*
 * Hands decal records from a shared free list to model instances and takes them back.
 * CreateModelDecal takes the head of the free list, growing it when empty, and AttachToModel links
 * the record into the model's list; RemoveModelDecal reverses this and returns the record to the
 * pool, or to the heap once the pool has stopped. A record carries its own links, so it can be in
 * one list at a time and must leave that list before it enters another. While in use it holds one
 * reference on its material.
 */
#include "render/decals/model_decals.h"

#include <cstring>

#include "core/memory/owned.h"
#include "objects/base/qv_object.h"
#include "objects/instances/model_instance.h"
#include "render/materials/material.h"
#include "render/models/model_render_data.h"

namespace {

struct DecalPool {
    ModelDecal* free = nullptr;
    bool running = false;
    std::uint32_t records = 0;
    ModelDecalRemoveFn callback = nullptr;
    void* user = nullptr;
};

DecalPool& Pool() {
    static DecalPool pool;
    return pool;
}

void Unlink(ModelDecal*& head, ModelDecal& decal) {
    // A record linked to itself is either alone in its list or in none. In the second case head is
    // another record or null and stays as it is, so unlinking twice changes nothing.
    if (decal.next == &decal) {
        if (head == &decal) head = nullptr;
    } else {
        decal.prev->next = decal.next;
        decal.next->prev = decal.prev;
        if (head == &decal) head = decal.next;
    }
    decal.prev = decal.next = &decal;
}

void AppendTail(ModelDecal*& head, ModelDecal& decal) {
    if (!head) {
        decal.prev = decal.next = &decal;
        head = &decal;
        return;
    }
    // In a circle head->prev is the tail, so no walk is needed. It must be read before the last
    // line overwrites it: adding C to A, B changes A's prev from B to C.
    decal.prev = head->prev;
    decal.next = head;
    head->prev->next = &decal;
    head->prev = &decal;
}

// The most recently freed record is the first one taken again.
void PushFront(ModelDecal*& head, ModelDecal& decal) {
    // The place after the tail is also the place before the head, so appending and then moving the
    // head to the new record puts it in front.
    AppendTail(head, decal);
    head = &decal;
}

bool InList(const ModelDecal* head, const ModelDecal& decal) {
    if (!head) return false;
    const ModelDecal* walk = head;
    do {
        if (walk == &decal) return true;
        walk = walk->next;
    } while (walk != head);
    return false;
}

// Neither unlinks the record nor releases its material; the caller must have done both. The
// destructor is called by hand because Grow builds records in mem_Alloc memory.
void FreeRecord(ModelDecal* decal) {
    decal->~ModelDecal();
    mem_Free(decal);
    --Pool().records;
}

// A growth that comes up short keeps the records it made.
bool Grow() {
    DecalPool& pool = Pool();
    for (std::uint32_t i = 0; i < kModelDecalsPerGrowth; ++i) {
        void* const block = mem_Alloc(sizeof(ModelDecal));
        // One record is enough for success: CreateModelDecal grows only an empty list, so a
        // failure at the third allocation still leaves two to use.
        if (!block) return pool.free != nullptr;
        ++pool.records;
        AppendTail(pool.free, *::new (block) ModelDecal());
    }
    return true;
}

void ReleaseMaterial(ModelDecal& decal) {
    if (decal.fields.material) decal.fields.material->Release();
    decal.fields.material = nullptr;
}

}  // namespace

// Returns the address of the head so callers can change it. A model with render data but no decals
// gives a valid pointer to a null head, which differs from a null result.
ModelDecal** ModelDecalListOf(CQVObject* model) {
    auto* const instance = model && model->GetType() == OBJTYPE_MODEL ? dynamic_cast<CModelInstance*>(model) : nullptr;
    auto* const data = instance ? dynamic_cast<CModelInstanceRenderData*>(instance->GetRenderInstance()) : nullptr;
    return data ? &data->GetDecals() : nullptr;
}

void ModelDecal::AttachToModel(CQVObject* model) {
    // The old list is found through fields.model, so this must run before the field is
    // overwritten.
    if (ModelDecal** const old = ModelDecalListOf(fields.model)) Unlink(*old, *this);
    fields.model = model;
    if (ModelDecal** const list = ModelDecalListOf(model)) AppendTail(*list, *this);
}

std::uint32_t ModelDecal::GetColour() const {
    if (fields.useColour || !fields.model) return fields.colour;
    const std::uint8_t* const c = fields.model->colour;
    // The model's bytes are stored red, green, blue, alpha: 10 20 30 FF in hex becomes 0xFF102030.
    return std::uint32_t{c[3]} << 24 | std::uint32_t{c[0]} << 16 | std::uint32_t{c[1]} << 8 | c[2];
}

void InitModelDecals() { Pool().running = true; }

// Frees only the pooled records. Those still on models keep working and go to the heap one by one,
// as RemoveModelDecal finds the pool stopped.
void TermModelDecals() {
    DecalPool& pool = Pool();
    while (ModelDecal* const decal = pool.free) {
        Unlink(pool.free, *decal);
        ReleaseMaterial(*decal);
        FreeRecord(decal);
    }
    pool.running = false;
}

bool ModelDecalsRunning() { return Pool().running; }
std::uint32_t ModelDecalRecordCount() { return Pool().records; }

ModelDecal* CreateModelDecal(CQVObject& model, const float* transform, CMaterial& material, bool useColour,
                             std::uint32_t colour) {
    DecalPool& pool = Pool();
    if (!pool.running || !transform) return nullptr;
    if (!pool.free && !Grow()) return nullptr;
    ModelDecal* const decal = pool.free;
    Unlink(pool.free, *decal);
    std::memcpy(decal->fields.transform, transform, sizeof(decal->fields.transform));
    // The new reference is taken before the old one is dropped, so the count cannot reach zero in
    // between if both are the same material.
    material.AddRef();
    ReleaseMaterial(*decal);
    decal->fields.material = &material;
    decal->fields.colour = colour;
    decal->fields.useColour = useColour ? 1 : 0;
    // The record has just left the free list and belongs to no model; a null here keeps
    // AttachToModel from looking for an old list.
    decal->fields.model = nullptr;
    decal->AttachToModel(&model);
    return decal;
}

void RemoveModelDecal(ModelDecal& decal) {
    DecalPool& pool = Pool();
    // Pooled records have no model, so the list walk is skipped for decals that are still attached
    // to one.
    if (!decal.fields.model && InList(pool.free, decal)) return;
    // Called before the detach, so the callback still sees the decal's model and material.
    if (pool.callback) pool.callback(&decal, pool.user);
    decal.AttachToModel(nullptr);
    ReleaseMaterial(decal);
    if (pool.running) {
        PushFront(pool.free, decal);
    } else {
        FreeRecord(&decal);
    }
}

std::uint32_t GetModelDecals(CQVObject& model, ModelDecal** decals, std::uint32_t capacity) {
    ModelDecal** const list = ModelDecalListOf(&model);
    if (!list || !*list) return 0;
    if (!decals) capacity = 0;
    std::uint32_t count = 0;
    ModelDecal* decal = *list;
    do {
        if (count < capacity) decals[count] = decal;
        // Counts on past the capacity: with 5 decals and room for 3, it stores 3 and returns 5, so
        // a caller can ask for the size first.
        ++count;
        decal = decal->next;
    } while (decal != *list);
    return count;
}

// One callback serves all models; setting another replaces it, and a null function turns the
// notice off.
void SetModelDecalRemoveCallback(ModelDecalRemoveFn function, void* user) {
    Pool().callback = function;
    Pool().user = user;
}

void GetModelDecalRemoveCallback(ModelDecalRemoveFn* function, void** user) {
    if (function) *function = Pool().callback;
    if (user) *user = Pool().user;
}

// The instance's render data may already be out of its model's reach, so
// each decal leaves this list here before it is removed.
void RemoveAllModelDecals(ModelDecal*& head) {
    while (ModelDecal* const decal = head) {
        // RemoveModelDecal may still reach this list through the model and unlink again, which
        // does nothing to a record already linked to itself.
        Unlink(head, *decal);
        RemoveModelDecal(*decal);
    }
}

bool HasModelDecals(CModelInstanceRenderData& data) { return data.GetDecals() != nullptr; }
