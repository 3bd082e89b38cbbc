/*
 * Finds the screen rectangle and depth range that bound a light's volume and sets them on the
 * device. Sphere, spot and box are each reduced to eight corners, which ScissorFromPoints projects
 * and encloses. Where projected corners cannot bound the volume, as with the eye inside it or a
 * corner behind the eye, the answer widens to the full view, which costs fill but cuts no light
 * off. Apply leaves its states on the device until Reset turns them off.
 */
#include "render/scene/lights/light_scissor.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "platform/gfx/gfx_codes.h"
#include "render/console/render_console_vars.h"
#include "render/device/d3d_device.h"

namespace {

// Keeps the divide by w away from zero and from negative values, which would mirror a point to the
// other side of the screen.
constexpr float kBehindEyeW = 0.001f;

bool Finite(const QVVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The point is a column vector with an implied fourth component of 1, so the translation in column
// 3 is added whole.
float Row(const QVMatrix& m, int row, const QVVector& p) {
    return m.At(row, 0) * p.x + m.At(row, 1) * p.y + m.At(row, 2) * p.z + m.At(row, 3);
}

bool HasScissorTest(const CD3DDevice& device) {
    return device.GetDevice() && (device.GetCaps().rasterCaps & gfx::caps::PRASTER_SCISSORTEST) != 0;
}

bool UsesDepthBounds(const CD3DDevice& device) { return g_CV_ScissorTestDepth.value != 0 && device.HasDepthBoundsTest(); }

// The limits are tested before the cast because converting a float outside the integer's range is
// undefined. For 0..640, 12.9 gives 12, 700.2 gives 640 and NaN gives 0.
std::int32_t ClampTrunc(float value, std::int32_t lo, std::int32_t hi) {
    if (!(value > static_cast<float>(lo))) return lo;
    if (!(value < static_cast<float>(hi))) return hi;
    return static_cast<std::int32_t>(value);
}

}  // namespace

void ScissorBox::Intersect(const ScissorBox& other) {
    // An empty box's numbers carry no meaning, so they must not enter the min and max below.
    if (empty || other.empty) {
        empty = true;
        return;
    }
    minX = std::max(minX, other.minX);
    minY = std::max(minY, other.minY);
    minZ = std::max(minZ, other.minZ);
    maxX = std::min(maxX, other.maxX);
    maxY = std::min(maxY, other.maxY);
    maxZ = std::min(maxZ, other.maxZ);
    // Boxes side by side share no pixel: a zero-width overlap rounded out to
    // one pixel would light a column neither of them covers.
    if (maxX < minX || maxY < minY) empty = true;
    // Ranges apart in depth do not make the box empty; they collapse to one depth. 0.1..0.2 with
    // 0.5..0.6 becomes 0.5..0.5, which keeps the minimum from exceeding the maximum.
    maxZ = std::max(maxZ, minZ);
}

ScissorBox FullViewScissor(const ViewParams& view) {
    ScissorBox box;
    box.minX = view.rect[0];
    box.minY = view.rect[1];
    box.maxX = view.rect[2];
    box.maxY = view.rect[3];
    box.minZ = 0.0f;
    box.maxZ = kScissorMaxDepth;
    box.empty = false;
    return box;
}

bool ProjectToScreen(const ViewParams& view, const QVVector& point, QVVector& screen) {
    // The negated comparison also rejects a NaN w. On false, screen is left as it was.
    const float w = Row(view.worldToScreen, 3, point);
    if (!(w >= kBehindEyeW)) return false;
    screen = {Row(view.worldToScreen, 0, point) / w, Row(view.worldToScreen, 1, point) / w,
              Row(view.worldToScreen, 2, point) / w};
    return true;
}

// No points give an empty box, while a single point that fails to project discards the bounds
// gathered so far and gives the full view.
ScissorBox ScissorFromPoints(const ViewParams& view, const QVVector* points, std::uint32_t count) {
    if (count == 0) return ScissorBox();
    ScissorBox box;
    for (std::uint32_t i = 0; i < count; ++i) {
        QVVector s;
        if (!ProjectToScreen(view, points[i], s) || !Finite(s)) return FullViewScissor(view);
        // The first point seeds both ends; starting from the default zeros would stretch the box
        // to the screen's origin.
        if (i == 0) {
            box.minX = box.maxX = s.x;
            box.minY = box.maxY = s.y;
            box.minZ = box.maxZ = s.z;
            continue;
        }
        box.minX = std::min(box.minX, s.x);
        box.minY = std::min(box.minY, s.y);
        box.minZ = std::min(box.minZ, s.z);
        box.maxX = std::max(box.maxX, s.x);
        box.maxY = std::max(box.maxY, s.y);
        box.maxZ = std::max(box.maxZ, s.z);
    }
    box.empty = false;
    return box;
}

ScissorBox ScissorFromSphere(const ViewParams& view, const QVVector& centre, float radius) {
    if (!Finite(centre) || !std::isfinite(radius)) return FullViewScissor(view);
    // An eye inside or on the sphere sees it all around, so no rectangle bounds it. Squares are
    // compared to avoid a root: radius 5 against a squared distance of 25 already gives the full
    // view.
    if (radius * radius >= VectorDistSqr(centre, view.position)) return FullViewScissor(view);
    QVVector corners[8];
    for (std::uint32_t k = 0; k < 8; ++k) {
        // The corners form a cube along the view's axes with the sphere inside it. Bits 0, 1 and 2
        // of k choose the side along right, up and forward.
        corners[k] = centre + view.right * ((k & 1) ? radius : -radius) + view.up * ((k & 2) ? radius : -radius) +
                     view.forward * ((k & 4) ? radius : -radius);
    }
    return ScissorFromPoints(view, corners, 8);
}

ScissorBox ScissorFromSpot(const ViewParams& view, const QVVector& position, const QVRotation& rotation,
                           float slopeRight, float slopeUp, float nearDistance, float radius) {
    const float numbers[4] = {slopeRight, slopeUp, nearDistance, radius};
    for (const float n : numbers) {
        if (!std::isfinite(n)) return FullViewScissor(view);
    }
    if (!Finite(position)) return FullViewScissor(view);
    // The tests and corners below measure distances along the axes, so a copy of the rotation is
    // normalised first.
    QVRotation unit = rotation;
    unit.Normalize();
    QVVector right, up, forward;
    RotationToAxes(unit, right, up, forward);

    const QVVector eye = view.position - position;
    const float depth = eye.Dot(forward);
    // The eye is inside the pyramid when its depth lies between the two ends and its sideways
    // offsets fit the width there. At depth 10 a slope of 0.5 allows 5 to either side.
    if (depth >= nearDistance && depth <= radius && std::fabs(eye.Dot(right)) <= depth * std::fabs(slopeRight) &&
        std::fabs(eye.Dot(up)) <= depth * std::fabs(slopeUp)) {
        return FullViewScissor(view);
    }
    QVVector corners[8];
    const float depths[2] = {nearDistance, radius};
    for (std::uint32_t k = 0; k < 8; ++k) {
        // k 0 to 3 are the near corners and 4 to 7 the far ones. The half-width grows with depth:
        // slope 0.5 at distance 100 puts the corners 50 to each side.
        const float d = depths[k >> 2];
        corners[k] = position + forward * d + right * (((k & 1) ? slopeRight : -slopeRight) * d) +
                     up * (((k & 2) ? slopeUp : -slopeUp) * d);
    }
    return ScissorFromPoints(view, corners, 8);
}

ScissorBox ScissorFromBox(const ViewParams& view, const float box[6]) {
    const QVBox bounds{{box[0], box[1], box[2]}, {box[3], box[4], box[5]}};
    if (BoxContainsPoint(bounds, view.position)) return FullViewScissor(view);
    QVVector corners[8];
    for (std::uint32_t k = 0; k < 8; ++k) {
        // Each bit of k picks the minimum or maximum on one axis: k = 5 takes box[3], box[1] and
        // box[5].
        corners[k] = {box[(k & 1) ? 3 : 0], box[(k & 2) ? 4 : 1], box[(k & 4) ? 5 : 2]};
    }
    return ScissorFromPoints(view, corners, 8);
}

ScissorRect ScissorRectFor(const ScissorBox& box, const ViewParams& view) {
    const std::int32_t* const port = view.intRect;
    ScissorRect rect{port[0], port[1], port[0], port[1]};
    if (box.empty) return rect;
    rect.left = ClampTrunc(box.minX, port[0], port[2]);
    rect.top = ClampTrunc(box.minY, port[1], port[3]);
    // Adding a half before truncating rounds the far edges to the nearest pixel, while the near
    // edges round down: 10.7 to 99.6 becomes 10 to 100.
    rect.right = ClampTrunc(box.maxX + 0.5f, port[0], port[2]);
    rect.bottom = ClampTrunc(box.maxY + 0.5f, port[1], port[3]);
    return rect;
}

void LightScissor::Apply(const ScissorBox& box, const ViewParams& view) {
    CD3DDevice& d3d = r_GetDevice();
    if (!HasScissorTest(d3d)) return;
    gfx::IDevice* const device = d3d.GetDevice();
    const ScissorRect r = ScissorRectFor(box, view);
    const gfx::Rect rect{r.left, r.top, r.right, r.bottom};
    device->SetScissorRect(&rect);
    device->SetRenderState(gfx::RS_SCISSORTESTENABLE, 1);
    if (UsesDepthBounds(d3d)) {
        // Depth values that are not numbers would switch the test off at random.
        const float minZ = std::isfinite(box.minZ) ? box.minZ : 0.0f;
        const float maxZ = std::isfinite(box.maxZ) ? box.maxZ : kScissorMaxDepth;
        // The depth-bounds test is driven through the adaptive tessellation states: X holds the
        // switch, Z the minimum and W the maximum.
        device->SetRenderState(gfx::RS_ADAPTIVETESS_X, kDepthBoundsOn);
        // Render states take integers, so the float's bits are passed unchanged; a numeric
        // conversion would turn 0.5 into 0.
        device->SetRenderState(gfx::RS_ADAPTIVETESS_Z, std::bit_cast<std::uint32_t>(minZ));
        device->SetRenderState(gfx::RS_ADAPTIVETESS_W, std::bit_cast<std::uint32_t>(maxZ));
    }
}

void LightScissor::Reset() {
    CD3DDevice& d3d = r_GetDevice();
    if (!HasScissorTest(d3d)) return;
    gfx::IDevice* const device = d3d.GetDevice();
    // The rectangle itself stays on the device but has no effect while the test is off.
    device->SetRenderState(gfx::RS_SCISSORTESTENABLE, 0);
    if (UsesDepthBounds(d3d)) device->SetRenderState(gfx::RS_ADAPTIVETESS_X, 0);
}
