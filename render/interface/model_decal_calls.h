// The model decals the renderer interface forwards to, and the decal colour
// packing it does itself.
#pragma once

#include <cstdint>

#include "qv_renderer.h"

class CMaterial;
class CQVObject;

// Null when no decal could be made.
ModelDecal* r_CreateModelDecal(CQVObject& model, const float* transform, CMaterial& material, bool useColour,
                               std::uint32_t colour);
void r_RemoveModelDecal(ModelDecal& decal);
// Writes at most capacity decals (none when decals is null); returns the model's total.
std::uint32_t r_GetModelDecals(CQVObject& model, ModelDecal** decals, std::uint32_t capacity);
void r_SetModelDecalRemoveCallback(ModelDecalRemoveFn function, void* user);
void r_GetModelDecalRemoveCallback(ModelDecalRemoveFn* function, void** user);

// The fields a decal keeps that the interface reads and writes.
struct ModelDecalFields {
    CQVObject* model = nullptr;
    float transform[12] = {};
    CMaterial* material = nullptr;
    std::uint8_t useColour = 0;
    std::uint32_t colour = 0;
};
ModelDecalFields& r_ModelDecalFields(ModelDecal& decal);
// Detaches the decal from its model and attaches it to another.
void r_AttachModelDecal(ModelDecal& decal, CQVObject& model);

// ARGB, each component clamped to 0..1 first so that none spills into the
// next byte.
std::uint32_t r_PackDecalColour(float r, float g, float b, float a);
void r_UnpackDecalColour(std::uint32_t colour, float* r, float* g, float* b, float* a);
