// The matrices and planes of the light volumes: row-major, column vectors.
#pragma once

#include "qv_math_rotation.h"
#include "qv_math_vector.h"
#include "render/scene/vis_tests.h"

struct LightAxes {
    QVVector right;
    QVVector up;
    QVVector forward;
};
LightAxes r_GetLightAxes(const QVRotation& rotation);
// The inverse of the position and rotation.
QVMatrix r_WorldToLight(const QVVector& position, const QVRotation& rotation);

// Projection onto the light's cone and into texture space, 0.5 bias
// included. Angles are clamped; false, leaving out alone, when the radius
// is not beyond the near distance or the result is not finite.
bool r_GetSpotLightTransform(const QVVector& position, const QVRotation& rotation, float angle1, float angle2,
                             float nearDistance, float radius, QVMatrix& out);
// The four side planes of the light's pyramid, facing into it.
void GetSpotPlanes(const QVVector& position, const QVRotation& rotation, float angle1, float angle2,
                   ClipPlane out[4]);
// World to light with the uniform scale undone; false for a scale that
// cannot be inverted.
bool GetCubeLightTransform(const QVVector& position, const QVRotation& rotation, float scale, QVMatrix34& out);

struct DirectionalBox {
    ClipPlane planes[6];
    float box[6];  // min x, y, z, max x, y, z
    QVMatrix worldToTexture;
    float farPlane = 0.0f;
};
// Half-width, half-height and depth are clamped to a least size first.
void GetDirectionalBoxPlanes(const QVVector& position, const QVRotation& rotation, const QVVector& dims,
                             DirectionalBox& out);
// Finite matrix, box and far plane: a light placed by broken numbers is not drawn.
bool r_IsDirectionalBoxSound(const DirectionalBox& box);
