/*
 * Builds the matrices and planes of the spot, cube and directional light volumes from a position,
 * a rotation and sizes. All of them start from the axes of r_GetLightAxes, which SetRow turns into
 * matrix rows and PlaneThrough into planes. The spot and cube transforms check their numbers
 * before writing the result and return false on failure. GetDirectionalBoxPlanes reports nothing,
 * so its result has to be passed to r_IsDirectionalBoxSound before use.
 */
#include "render/scene/lights/light_transforms.h"

#include <cmath>

#include "render/scene/lights/light_rules.h"
#include "render/scene/scene_math.h"

namespace {

// The textbook a x b; the vector's own Cross is the other way round.
QVVector CrossOf(const QVVector& a, const QVVector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A point p is on the side the normal faces when normal.Dot(p) exceeds dist. The normal (1, 0, 0)
// through x = 5 gives dist 5.
ClipPlane PlaneThrough(const QVVector& normal, const QVVector& point) {
    ClipPlane plane;
    plane.normal = normal;
    plane.dist = normal.Dot(point);
    plane.signMask = (normal.x >= 0.0f ? 1u : 0u) | (normal.y < 0.0f ? 2u : 0u) | (normal.z >= 0.0f ? 4u : 0u);
    return plane;
}

bool IsFinite(const QVMatrix& m) {
    for (const float value : m.m) {
        if (!std::isfinite(value)) return false;
    }
    return true;
}

// The row computes scale * axis.Dot(p - origin), with the origin's share folded into column 3. For
// the x axis, origin x = 10 and scale 0.5, a point at x = 14 gives 7 - 5 = 2.
void SetRow(QVMatrix& m, int row, const QVVector& axis, float scale, const QVVector& origin) {
    m.At(row, 0) = axis.x * scale;
    m.At(row, 1) = axis.y * scale;
    m.At(row, 2) = axis.z * scale;
    m.At(row, 3) = -axis.Dot(origin) * scale;
}

}  // namespace

LightAxes r_GetLightAxes(const QVRotation& rotation) {
    return {rotation.RotateVector({1, 0, 0}), rotation.RotateVector({0, 1, 0}), rotation.RotateVector({0, 0, 1})};
}

// Writing the axes as rows transposes the rotation, which inverts it only while the axes are unit
// length and perpendicular. The last row stays 0, 0, 0, 1.
QVMatrix r_WorldToLight(const QVVector& position, const QVRotation& rotation) {
    const LightAxes axes = r_GetLightAxes(rotation);
    QVMatrix m = QVMatrix::Identity();
    SetRow(m, 0, axes.right, 1.0f, position);
    SetRow(m, 1, axes.up, 1.0f, position);
    SetRow(m, 2, axes.forward, 1.0f, position);
    return m;
}

bool r_GetSpotLightTransform(const QVVector& position, const QVRotation& rotation, float angle1, float angle2,
                             float nearDistance, float radius, QVMatrix& out) {
    // A NaN, negative or tiny near distance becomes 0.01. Together with the test below this keeps
    // f - n above zero.
    const float n = std::isfinite(nearDistance) && nearDistance > 0.01f ? nearDistance : 0.01f;
    const float f = radius;
    if (!(f > n) || !std::isfinite(f)) return false;
    QVMatrix projection;
    for (float& value : projection.m) value = 0.0f;
    projection.At(0, 0) = 1.0f / std::tan(r_ClampConeAngle(angle1));
    projection.At(1, 1) = 1.0f / std::tan(r_ClampConeAngle(angle2));
    // Depth runs linearly from 0 at the near distance to 1 at the radius, before any divide by w:
    // n = 1 and f = 11 put z = 6 at 0.5.
    projection.At(2, 2) = 1.0f / (f - n);
    projection.At(2, 3) = -n / (f - n);
    // w becomes the distance along the light's forward axis, so dividing x and y by it gives the
    // cone its shape.
    projection.At(3, 2) = 1.0f;
    QVMatrix texture = QVMatrix::Identity();
    // Maps -1..1 to 0..1 and flips y, since texture rows run downwards: y = 1 goes to 0. The bias
    // sits in the w column, so it is multiplied by w and comes out as 0.5 after the divide.
    texture.At(0, 0) = 0.5f;
    texture.At(0, 3) = 0.5f;
    texture.At(1, 1) = -0.5f;
    texture.At(1, 3) = 0.5f;
    // Applied right to left: world to light, then the cone's projection, then texture space.
    const QVMatrix result =
        r_MultiplyMatrix4x4(texture, r_MultiplyMatrix4x4(projection, r_WorldToLight(position, rotation)));
    if (!IsFinite(result)) return false;
    out = result;
    return true;
}

void GetSpotPlanes(const QVVector& position, const QVRotation& rotation, float angle1, float angle2,
                   ClipPlane out[4]) {
    const LightAxes axes = r_GetLightAxes(rotation);
    const float t1 = std::tan(r_ClampConeAngle(angle1));
    const float t2 = std::tan(r_ClampConeAngle(angle2));
    // The corner directions go round in order: upper left, upper right, lower right, lower left.
    // Neighbours therefore share a side, and the planes come out as top, right, bottom, left.
    const QVVector corners[4] = {axes.forward - axes.right * t1 + axes.up * t2,
                                 axes.forward + axes.right * t1 + axes.up * t2,
                                 axes.forward + axes.right * t1 - axes.up * t2,
                                 axes.forward - axes.right * t1 - axes.up * t2};
    for (int i = 0; i < 4; ++i) {
        // The order of the two factors makes the normal face inwards; swapping them would turn all
        // four planes outwards. With both tangents 1 the top normal is (0, -0.707, 0.707) in light
        // axes, which has the forward axis on its inner side.
        QVVector normal = CrossOf(corners[(i + 1) % 4], corners[i]);
        normal.Normalize();
        out[i] = PlaneThrough(normal, position);
    }
}

bool GetCubeLightTransform(const QVVector& position, const QVRotation& rotation, float scale, QVMatrix34& out) {
    // The negated comparison rejects NaN as well as scales near zero. Negative scales are let
    // through.
    if (!std::isfinite(scale) || !(std::fabs(scale) > 1e-6f)) return false;
    const QVMatrix m = r_WorldToLight(position, rotation);
    const float inverse = 1.0f / scale;
    if (!IsFinite(m) || !std::isfinite(inverse)) return false;
    for (int row = 0; row < 3; ++row) {
        // The translation column is scaled along with the axes, so with scale 10 a point 10 units
        // along an axis lands at 1.
        for (int col = 0; col < 4; ++col) out.At(row, col) = m.At(row, col) * inverse;
    }
    return true;
}

bool r_IsDirectionalBoxSound(const DirectionalBox& box) {
    if (!IsFinite(box.worldToTexture) || !std::isfinite(box.farPlane)) return false;
    for (const float value : box.box) {
        if (!std::isfinite(value)) return false;
    }
    return true;
}

// The position is the centre of the near face, not of the box: the volume extends w and h to both
// sides but depth only forwards.
void GetDirectionalBoxPlanes(const QVVector& position, const QVRotation& rotation, const QVVector& dims,
                             DirectionalBox& out) {
    const LightAxes a = r_GetLightAxes(rotation);
    const float w = r_ClampLightDimension(dims.x);
    const float h = r_ClampLightDimension(dims.y);
    const float depth = r_ClampLightDimension(dims.z);
    // Opposite planes come in pairs, and each normal faces into the box.
    out.planes[0] = PlaneThrough(a.right, position - a.right * w);
    out.planes[1] = PlaneThrough(-a.right, position + a.right * w);
    out.planes[2] = PlaneThrough(a.up, position - a.up * h);
    out.planes[3] = PlaneThrough(-a.up, position + a.up * h);
    out.planes[4] = PlaneThrough(a.forward, position);
    out.planes[5] = PlaneThrough(-a.forward, position + a.forward * depth);
    const QVVector centre = position + a.forward * (depth * 0.5f);
    const float c[3] = {centre.x, centre.y, centre.z};
    const float r[3] = {a.right.x, a.right.y, a.right.z};
    const float u[3] = {a.up.x, a.up.y, a.up.z};
    const float fw[3] = {a.forward.x, a.forward.y, a.forward.z};
    for (int i = 0; i < 3; ++i) {
        // The half-extent on a world axis is the sum of each half-size times that axis's share of
        // it. Half-sizes 2 and 3 turned 45 degrees about up give 0.707 * 2 + 0.707 * 3, about
        // 3.54, on x.
        const float half = std::fabs(r[i]) * w + std::fabs(u[i]) * h + std::fabs(fw[i]) * depth * 0.5f;
        out.box[i] = c[i] - half;
        out.box[i + 3] = c[i] + half;
    }
    // This near upper-left corner becomes texture (0, 0, 0) and the far lower-right one (1, 1, 1):
    // crossing the full width 2w at scale 0.5 / w gives 1, and the negative scale makes y grow
    // downwards.
    const QVVector corner = position - a.right * w + a.up * h;
    QVMatrix m = QVMatrix::Identity();
    SetRow(m, 0, a.right, 0.5f / w, corner);
    SetRow(m, 1, a.up, -0.5f / h, corner);
    SetRow(m, 2, a.forward, 1.0f / depth, corner);
    out.worldToTexture = m;
    out.farPlane = a.forward.Dot(position) + depth + 10.0f;
}
