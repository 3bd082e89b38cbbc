#include "render/interface/model_decal_calls.h"

#include <algorithm>
#include <cmath>

#include "render/materials/material.h"

struct ModelDecal {
    ModelDecalFields fields;
};

namespace {

ModelDecalRemoveFn g_removeCallback = nullptr;
void* g_removeUser = nullptr;

std::uint32_t ColourByte(float component) {
    // NaN counts as 0.
    const float clamped = std::isnan(component) ? 0.0f : std::clamp(component, 0.0f, 1.0f);
    return static_cast<std::uint32_t>(clamped * 255.0f);
}

}  // namespace

ModelDecal* r_CreateModelDecal(CQVObject&, const float*, CMaterial&, bool, std::uint32_t) { return nullptr; }

void r_RemoveModelDecal(ModelDecal& decal) {
    if (decal.fields.material) decal.fields.material->Release();
    delete &decal;
}

std::uint32_t r_GetModelDecals(CQVObject&, ModelDecal**, std::uint32_t) { return 0; }

void r_SetModelDecalRemoveCallback(ModelDecalRemoveFn function, void* user) {
    g_removeCallback = function;
    g_removeUser = user;
}

void r_GetModelDecalRemoveCallback(ModelDecalRemoveFn* function, void** user) {
    if (function) *function = g_removeCallback;
    if (user) *user = g_removeUser;
}

ModelDecalFields& r_ModelDecalFields(ModelDecal& decal) { return decal.fields; }

void r_AttachModelDecal(ModelDecal& decal, CQVObject& model) { decal.fields.model = &model; }

std::uint32_t r_PackDecalColour(float r, float g, float b, float a) {
    return ColourByte(a) << 24 | ColourByte(r) << 16 | ColourByte(g) << 8 | ColourByte(b);
}

void r_UnpackDecalColour(std::uint32_t colour, float* r, float* g, float* b, float* a) {
    constexpr float kScale = 1.0f / 255.0f;
    if (r) *r = static_cast<float>((colour >> 16) & 0xFF) * kScale;
    if (g) *g = static_cast<float>((colour >> 8) & 0xFF) * kScale;
    if (b) *b = static_cast<float>(colour & 0xFF) * kScale;
    if (a) *a = static_cast<float>(colour >> 24) * kScale;
}
