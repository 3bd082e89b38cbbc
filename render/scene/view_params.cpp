/*
 * Turns a scene description into the matrices, corner points and clip planes of one view.
 * FromSceneDesc works out the frustum from the console distances and the field of view and hands
 * it to Build; a caller with a frustum of its own calls Build directly. Build must set the axes
 * and position before the matrices, corners and planes, which are all made from them. In a
 * perspective view the half-extents and offsets are slopes, that is, sizes at depth 1; in an
 * orthographic view the half-extents are world distances.
 */
#include "render/scene/view_params.h"

#include <algorithm>
#include <cmath>

#include "render/console/render_console_vars.h"
#include "render/scene/scene_math.h"
#include "world/sectors/world_sectors.h"

namespace {

// A NaN or infinite console value would cull everything or reach the
// device matrices: the variable's default stands in.
float ConsoleDistance(const CRenderConsoleVarFloat& var) {
    return std::isfinite(var.value) ? var.value : var.GetDefault();
}

// A NaN fails the comparison too and becomes the minimum.
float AtLeastMinExtent(float half) { return half >= kMinHalfExtent ? half : kMinHalfExtent; }

// Storing normal . point as the distance puts the point on the plane: normal (0, 0, 1) through (3,
// 4, 5) gives dist 5.
ViewPlane PlaneThrough(const QVVector& normal, const QVVector& point) {
    ViewPlane plane;
    plane.normal = normal;
    plane.dist = normal.Dot(point);
    return plane;
}

}  // namespace

void ViewParams::FromSceneDesc(const SceneDesc& source) {
    SetFrustum(ConsoleDistance(g_CV_NearZ), ConsoleDistance(g_CV_FarZ), source.fov, source.orthographic != 0);
    const float floatRect[4] = {static_cast<float>(source.viewport[0]), static_cast<float>(source.viewport[1]),
                                static_cast<float>(source.viewport[2]), static_cast<float>(source.viewport[3])};
    Build(source, frustum, floatRect);
}

void ViewParams::SetFrustum(float nearZ, float farZ, const float fov[2], bool orthographic) {
    frustum = ViewFrustum();
    // Sorts the two distances and raises negative ones to 0, so near 500 and far 10 become 10 and
    // 500.
    frustum.nearZ = std::max(0.0f, std::min(nearZ, farZ));
    frustum.farZ = std::max(0.0f, std::max(nearZ, farZ));
    frustum.orthographic = orthographic ? 1 : 0;
    float* const halves[2] = {&frustum.halfX, &frustum.halfY};
    for (int axis = 0; axis < 2; ++axis) {
        // An orthographic view takes fov directly as its half-extent. A perspective view takes the
        // tangent of half the angle: 1.5708 radians gives about 1.
        if (orthographic) {
            *halves[axis] = AtLeastMinExtent(fov[axis]);
        } else {
            // NaN compares false both ways and lands on 0.
            const float clamped = fov[axis] > 0.0f ? std::min(fov[axis], kMaxPerspectiveFov) : 0.0f;
            *halves[axis] = AtLeastMinExtent(std::tan(clamped / 2.0f));
        }
    }
}

// Maps pixel edges linearly to view slopes, with y reversed because screen y grows downwards. For
// a view 800 pixels wide with halfX 1 and no offset, pixels 400 to 800 have slopes 0 to 1, giving
// offsetX 0.5 and halfX 0.5. It reads rect, so the view must be built and its rectangle must not
// be empty.
ViewFrustum ViewParams::GetSubRectFrustum(float nearZ, float farZ, const float subRect[4]) const {
    const float ox = frustum.offsetX, oy = frustum.offsetY, hx = frustum.halfX, hy = frustum.halfY;
    const float width = rect[2] - rect[0], height = rect[3] - rect[1];
    const auto slopeX = [&](float x) { return (ox - hx) + 2.0f * hx * (x - rect[0]) / width; };
    const auto slopeY = [&](float y) { return (oy + hy) - 2.0f * hy * (y - rect[1]) / height; };
    ViewFrustum sub;
    sub.nearZ = nearZ;
    sub.farZ = farZ;
    sub.orthographic = desc.orthographic;
    sub.offsetX = (slopeX(subRect[0]) + slopeX(subRect[2])) / 2.0f;
    sub.offsetY = (slopeY(subRect[1]) + slopeY(subRect[3])) / 2.0f;
    sub.halfX = AtLeastMinExtent((slopeX(subRect[2]) - slopeX(subRect[0])) / 2.0f);
    sub.halfY = AtLeastMinExtent((slopeY(subRect[1]) - slopeY(subRect[3])) / 2.0f);
    return sub;
}

// Perspective puts view depth into w, so the later divide shrinks x and y with distance; the far
// distance plays no part there. Orthographic uses the constant f - n as w, and x and y are scaled
// up by the same amount to cancel it. The frustum offsets are left to the shear in Build.
QVMatrix ViewParams::GetProjection() const {
    const float hx = frustum.halfX, hy = frustum.halfY, n = frustum.nearZ, f = frustum.farZ;
    QVMatrix p;
    if (frustum.orthographic) {
        p.At(0, 0) = (f - n) / hx;
        p.At(1, 1) = (f - n) / hy;
        p.At(2, 3) = -n;
        p.At(3, 3) = f - n;
    } else {
        p.At(0, 0) = 1.0f / hx;
        p.At(1, 1) = 1.0f / hy;
        p.At(2, 3) = -n;
        p.At(3, 2) = 1.0f;
        p.At(3, 3) = 0.0f;
    }
    return p;
}

void ViewParams::Build(const SceneDesc& source, const ViewFrustum& setUp, const float floatRect[4]) {
    desc = source;
    frustum = setUp;
    for (int i = 0; i < 4; ++i) {
        rect[i] = floatRect[i];
        // Adding a half before the cast rounds to the nearest pixel: 10.4 gives 10 and 10.5 gives
        // 11.
        intRect[i] = static_cast<std::int32_t>(floatRect[i] + 0.5f);
    }

    QVRotation rotation = source.cameraRotation;
    rotation.Normalize();
    RotationToAxes(rotation, right, up, forward);
    position = source.cameraPos;

    // The last column subtracts the camera position along each axis, so the camera itself lands on
    // the view origin.
    Matrix34Init(worldToView, right.x, right.y, right.z, -right.Dot(position),  //
                 up.x, up.y, up.z, -up.Dot(position),                          //
                 forward.x, forward.y, forward.z, -forward.Dot(position));

    // Subtracts offset times depth from x and y before projecting, which brings the middle of an
    // off-centre frustum onto the axis. With offset 0.5 and half-extent 0.5, slope 1 becomes (1 -
    // 0.5) / 0.5 = 1, the right edge.
    QVMatrix shear;
    shear.At(0, 2) = -frustum.offsetX;
    shear.At(1, 2) = -frustum.offsetY;
    projection = r_MultiplyMatrix4x4(GetProjection(), shear);
    worldToClip = r_MultiplyMatrix4x4(projection, r_Matrix4x4From3x4(worldToView));

    const float w = rect[2] - rect[0];
    const float h = rect[3] - rect[1];
    QVMatrix mapping;
    // Maps -1..1 to pixels, with y negated because the screen's y axis points down. The small
    // reduction keeps the edge just inside: at width 800 from 0, x = 1 lands near 799.9999.
    mapping.At(0, 0) = w / 2.0f - 0.0001f;
    mapping.At(1, 1) = -(h / 2.0f - 0.0001f);
    mapping.At(0, 3) = rect[0] + w / 2.0f;
    mapping.At(1, 3) = rect[1] + h / 2.0f;
    worldToScreen = r_MultiplyMatrix4x4(mapping, worldToClip);
    identity = QVMatrix::Identity();

    ComputeCorners();
    ComputePlanes();
}

QVVector ViewParams::ViewToWorld(float x, float y, float z) const {
    return position + right * x + up * y + forward * z;
}

// Corners 0 to 3 lie at the near distance and 4 to 7 at the far one. Perspective half-extents grow
// with depth; orthographic ones stay fixed.
void ViewParams::ComputeCorners() {
    static constexpr float kPattern[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
    const float depths[2] = {frustum.nearZ, frustum.farZ};
    for (int end = 0; end < 2; ++end) {
        const float scale = frustum.orthographic ? 1.0f : depths[end];
        for (int i = 0; i < 4; ++i) {
            corners[end * 4 + i] = ViewToWorld(kPattern[i][0] * frustum.halfX * scale,
                                               kPattern[i][1] * frustum.halfY * scale, depths[end]);
        }
    }
    // This world-aligned box is what CollectVisibleObjects searches when it cannot walk the
    // portals.
    cornerMin = cornerMax = corners[0];
    for (const QVVector& c : corners) {
        VectorMinInto(cornerMin, c);
        VectorMaxInto(cornerMax, c);
    }
}

void ViewParams::ComputePlanes() {
    const float hx = frustum.halfX, hy = frustum.halfY;
    const float ox = frustum.offsetX, oy = frustum.offsetY;
    planes[kPlaneNear] = PlaneThrough(forward, position + forward * frustum.nearZ);
    planes[kPlaneFar] = PlaneThrough(-forward, position + forward * frustum.farZ);
    if (frustum.orthographic) {
        planes[kPlaneLeft] = PlaneThrough(right, position - right * hx);
        planes[kPlaneTop] = PlaneThrough(-up, position + up * hy);
        planes[kPlaneRight] = PlaneThrough(-right, position + right * hx);
        planes[kPlaneBottom] = PlaneThrough(up, position - up * hy);
    } else {
        // Each normal points into the frustum. For the left side, x = (ox - hx) * z gives x + (hx
        // - ox) * z = 0, so that edge lies on the plane. The order of the entries must match the
        // plane indices from kPlaneLeft on.
        const QVVector sides[4] = {{1.0f, 0.0f, hx - ox}, {0.0f, -1.0f, hy + oy}, {-1.0f, 0.0f, hx + ox},
                                   {0.0f, 1.0f, hy - oy}};
        for (int i = 0; i < 4; ++i) {
            // Unit length makes plane distances true world distances, which the sphere tests
            // compare with a radius.
            const QVVector n = sides[i] * (1.0f / std::sqrt(sides[i].MagSqr()));
            const QVVector world = right * n.x + up * n.y + forward * n.z;
            planes[kPlaneLeft + i] = PlaneThrough(world, position);
        }
    }
    // Comes last because it needs the final normals; BoxOutsidePlanes picks its test corner by
    // this mask.
    for (ViewPlane& plane : planes) plane.signMask = SectorSignMask(plane.normal);
}
