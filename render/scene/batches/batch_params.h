// The per-object shader parameters a batch sets between items: the object's
// matrices in its transform space, the bone palette of a piece, the custom
// transform and the object colour.
#pragma once

#include <cstdint>

#include "qv_math_rotation.h"

class CQVObject;
class ViewParams;
struct RenderPiece;

struct ObjectTransforms {
    QVMatrix34 objectToWorld;
    QVMatrix34 worldToObject;
};

// False when the position, rotation or scale is not finite, or the scale
// is 0 or so small that its inverse is not: the inverse would put an
// infinite matrix on the device. World models and containers are placed by
// their stored matrices, which must be finite.
bool r_IsPlacementSound(const CQVObject& object);
// World models and containers: their stored matrices; others: [R s | p]
// and its inverse.
void r_GetObjectTransforms(const CQVObject& object, ObjectTransforms& out);
// "mObjectToWorld", "mObjectToClip" and "vObjectSpaceEyePos" for the space;
// the transforms are read only in object space. An unknown space sets nothing.
void r_SetObjectParams(std::uint32_t space, const ObjectTransforms& transforms, const ViewParams& view);
// Nothing unless the active effect uses "mModelObjectNodes". A model's
// piece takes its first 24 bone nodes' matrices (the identity for a node the
// instance lacks); any other object all identities. Applied once.
void r_SetBoneMatrices(const CQVObject* object, const RenderPiece& piece);
void r_WriteBoneMatrices(const RenderPiece& piece, const QVMatrix34* nodeMatrices, std::uint32_t nodeCount);
// Twelve floats (rows of a 3x4) expanded to 4x4; null is the identity.
void r_SetCustomTransform(const float* transform);
// 0xAARRGGBB as (R, G, B, A) / 255.
void r_SetObjectColour(std::uint32_t colour);
std::uint32_t r_PackObjectColour(const CQVObject* object);
