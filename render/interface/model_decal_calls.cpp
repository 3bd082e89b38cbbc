/*
 * Passes model decal calls on to the decal module and converts colours between four floats and one
 * 32-bit value. r_ModelDecalFields returns a reference into the decal itself, so what a caller
 * writes through it changes the decal directly.
 */
#include "render/interface/model_decal_calls.h"

#include <algorithm>
#include <cmath>

#include "render/decals/model_decals.h"

namespace {

// Truncates, so 0.5 gives 127 and only 1.0 gives 255. NaN is caught first because std::clamp would
// let it through, and converting it to an integer is undefined.
std::uint32_t ColourByte(float component) {
    // NaN counts as 0.
    const float clamped = std::isnan(component) ? 0.0f : std::clamp(component, 0.0f, 1.0f);
    return static_cast<std::uint32_t>(clamped * 255.0f);
}

}  // namespace

ModelDecal* r_CreateModelDecal(CQVObject& model, const float* transform, CMaterial& material, bool useColour,
                               std::uint32_t colour) {
    return CreateModelDecal(model, transform, material, useColour, colour);
}

void r_RemoveModelDecal(ModelDecal& decal) { RemoveModelDecal(decal); }

std::uint32_t r_GetModelDecals(CQVObject& model, ModelDecal** decals, std::uint32_t capacity) {
    return GetModelDecals(model, decals, capacity);
}

void r_SetModelDecalRemoveCallback(ModelDecalRemoveFn function, void* user) {
    SetModelDecalRemoveCallback(function, user);
}

void r_GetModelDecalRemoveCallback(ModelDecalRemoveFn* function, void** user) {
    GetModelDecalRemoveCallback(function, user);
}

ModelDecalFields& r_ModelDecalFields(ModelDecal& decal) { return decal.fields; }

void r_AttachModelDecal(ModelDecal& decal, CQVObject& model) { decal.AttachToModel(&model); }

// Red 1, green 0.5, blue 0 and alpha 1 pack to 0xFFFF7F00.
std::uint32_t r_PackDecalColour(float r, float g, float b, float a) {
    return ColourByte(a) << 24 | ColourByte(r) << 16 | ColourByte(g) << 8 | ColourByte(b);
}

// Each null output is skipped, so a caller can ask for single components.
void r_UnpackDecalColour(std::uint32_t colour, float* r, float* g, float* b, float* a) {
    constexpr float kScale = 1.0f / 255.0f;
    if (r) *r = static_cast<float>((colour >> 16) & 0xFF) * kScale;
    if (g) *g = static_cast<float>((colour >> 8) & 0xFF) * kScale;
    if (b) *b = static_cast<float>(colour & 0xFF) * kScale;
    if (a) *a = static_cast<float>(colour >> 24) * kScale;
}
