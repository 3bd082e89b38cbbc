// Model decals: the argument checks here, the decals themselves in the model
// decal calls.
#include <cstring>

#include "objects/base/qv_object.h"
#include "render/interface/model_decal_calls.h"
#include "render/interface/renderer_interface.h"
#include "render/materials/material.h"

namespace {

// Accepts null, so callers need no separate test before they dereference the model.
bool IsModel(const CQVObject* object) { return object && object->GetType() == OBJTYPE_MODEL; }

}  // namespace

QVResult CQVRenderer::CreateModelDecal(CQVObject* model, const float* transform, CMaterial* material, bool useColour,
                                       std::uint32_t colour, ModelDecal** decal) {
    // Cleared before the checks, so the caller finds null after any failure and not an old
    // pointer.
    if (decal) *decal = nullptr;
    if (!IsModel(model) || !material || !transform || !decal) return QV_INVALIDPARAMS;
    *decal = r_CreateModelDecal(*model, transform, *material, useColour, colour);
    return *decal ? QV_OK : QV_ERROR;
}

QVResult CQVRenderer::RemoveModelDecal(ModelDecal* decal) {
    if (!decal) return QV_INVALIDPARAMS;
    r_RemoveModelDecal(*decal);
    return QV_OK;
}

// count works both ways: on entry it is the room in decals, on return the model's total, which can
// be larger. With 10 decals and room for 4, 4 are written and count becomes 10. A null decals
// passes a room of 0, which just asks for the total.
QVResult CQVRenderer::GetModelDecals(CQVObject* model, ModelDecal** decals, std::uint32_t* count) {
    if (!IsModel(model) || !count) return QV_INVALIDPARAMS;
    *count = r_GetModelDecals(*model, decals, decals ? *count : 0);
    return QV_OK;
}

QVResult CQVRenderer::GetModelDecalModel(ModelDecal* decal, CQVObject** model) {
    if (!decal || !model) return QV_INVALIDPARAMS;
    *model = r_ModelDecalFields(*decal).model;
    return QV_OK;
}

QVResult CQVRenderer::AttachModelDecal(ModelDecal* decal, CQVObject* model) {
    if (!decal || !IsModel(model)) return QV_INVALIDPARAMS;
    r_AttachModelDecal(*decal, *model);
    return QV_OK;
}

// Copies 12 floats, 48 bytes, so the caller's array must have room for them all.
QVResult CQVRenderer::GetModelDecalTransform(ModelDecal* decal, float* transform) {
    if (!decal || !transform) return QV_INVALIDPARAMS;
    std::memcpy(transform, r_ModelDecalFields(*decal).transform, sizeof(ModelDecalFields::transform));
    return QV_OK;
}

QVResult CQVRenderer::SetModelDecalTransform(ModelDecal* decal, const float* transform) {
    if (!decal || !transform) return QV_INVALIDPARAMS;
    std::memcpy(r_ModelDecalFields(*decal).transform, transform, sizeof(ModelDecalFields::transform));
    return QV_OK;
}

// Adds no reference. A caller that wants to keep the material must take its own.
QVResult CQVRenderer::GetModelDecalMaterial(ModelDecal* decal, CMaterial** material) {
    if (!decal || !material) return QV_INVALIDPARAMS;
    *material = r_ModelDecalFields(*decal).material;
    return QV_OK;
}

QVResult CQVRenderer::SetModelDecalMaterial(ModelDecal* decal, CMaterial* material) {
    if (!decal || !material) return QV_INVALIDPARAMS;
    // A reference to the decal's own pointer, so the assignment below updates the decal.
    CMaterial*& held = r_ModelDecalFields(*decal).material;
    // The new material gains its reference before the old one loses its own. If both are the same
    // object, releasing first could destroy it while it is still needed.
    material->AddRef();
    if (held) held->Release();
    held = material;
    return QV_OK;
}

QVResult CQVRenderer::GetModelDecalUseColour(ModelDecal* decal, std::uint8_t* useColour) {
    if (!decal || !useColour) return QV_INVALIDPARAMS;
    *useColour = r_ModelDecalFields(*decal).useColour;
    return QV_OK;
}

QVResult CQVRenderer::SetModelDecalUseColour(ModelDecal* decal, std::uint8_t useColour) {
    if (!decal) return QV_INVALIDPARAMS;
    // Stored as given, not reduced to 0 or 1, and the getter returns the same byte.
    r_ModelDecalFields(*decal).useColour = useColour;
    return QV_OK;
}

// Returns the packed steps of 1/255 and not the floats once set: 0.5 comes back as 127/255, about
// 0.498.
QVResult CQVRenderer::GetModelDecalColour(ModelDecal* decal, float* r, float* g, float* b, float* a) {
    if (!decal) return QV_INVALIDPARAMS;
    r_UnpackDecalColour(r_ModelDecalFields(*decal).colour, r, g, b, a);
    return QV_OK;
}

QVResult CQVRenderer::SetModelDecalColour(ModelDecal* decal, float r, float g, float b, float a) {
    if (!decal) return QV_INVALIDPARAMS;
    // Changes only the colour. useColour is a separate field and keeps its value.
    r_ModelDecalFields(*decal).colour = r_PackDecalColour(r, g, b, a);
    return QV_OK;
}

QVResult CQVRenderer::SetModelDecalRemoveCallback(ModelDecalRemoveFn function, void* user) {
    r_SetModelDecalRemoveCallback(function, user);
    return QV_OK;
}

QVResult CQVRenderer::GetModelDecalRemoveCallback(ModelDecalRemoveFn* function, void** user) {
    r_GetModelDecalRemoveCallback(function, user);
    return QV_OK;
}
