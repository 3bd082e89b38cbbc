// The screen rectangle and depth range a light can touch, set on the device
// as the scissor rectangle and, where the device has it, a depth-bounds test.
#pragma once

#include <cstdint>

#include "qv_math_rotation.h"
#include "qv_math_vector.h"
#include "render/scene/view_params.h"

// The largest depth a scissor box keeps: just under 1.
inline constexpr float kScissorMaxDepth = 0.99999988f;
// The four characters N, V, D, B: the driver's switch for depth bounds.
inline constexpr std::uint32_t kDepthBoundsOn = 0x4244564E;

// Screen pixels and device depth.
struct ScissorBox {
    float minX = 0.0f, minY = 0.0f, minZ = 0.0f;
    float maxX = 0.0f, maxY = 0.0f, maxZ = 0.0f;
    bool empty = true;

    // The overlap; empty when either is empty or they share no pixel area.
    void Intersect(const ScissorBox& other);
};

// The view's float viewport with depth 0 to just under 1.
ScissorBox FullViewScissor(const ViewParams& view);
// False when the point is behind the eye (w below 0.001).
bool ProjectToScreen(const ViewParams& view, const QVVector& point, QVVector& screen);
// Any point behind the eye, or one that does not project to finite numbers,
// gives the full view.
ScissorBox ScissorFromPoints(const ViewParams& view, const QVVector* points, std::uint32_t count);
ScissorBox ScissorFromSphere(const ViewParams& view, const QVVector& centre, float radius);
// A spot light's pyramid between its near distance and its radius; the
// slopes are the tangents of its two cone angles (along right, along up).
ScissorBox ScissorFromSpot(const ViewParams& view, const QVVector& position, const QVRotation& rotation,
                           float slopeRight, float slopeUp, float nearDistance, float radius);
// box: min x, y, z, max x, y, z.
ScissorBox ScissorFromBox(const ViewParams& view, const float box[6]);

// The rectangle the device gets: min truncated, max + 0.5 truncated, both
// clamped into the view's integer viewport; an empty box gives a zero-size
// rectangle at the viewport's top-left.
struct ScissorRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};
ScissorRect ScissorRectFor(const ScissorBox& box, const ViewParams& view);

// Only on a device with the scissor-test capability; the depth bounds only
// with "ScissorTestDepth" on and the device's depth-bounds extension.
class LightScissor {
public:
    static void Apply(const ScissorBox& box, const ViewParams& view);
    static void Reset();
};
