// The view's frustum, matrices, corners and planes, and the matrix helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render/console/render_console_vars.h"
#include "render/scene/scene_math.h"
#include "render/scene/view_params.h"

namespace {

// The usual absolute tolerance; depths are held to a tighter one and pixels to a looser one.
constexpr float kTol = 1e-4f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

void ExpectVector(const QVVector& actual, float x, float y, float z, const char* what) {
    EXPECT_NEAR(actual.x, x, kTol) << what;
    EXPECT_NEAR(actual.y, y, kTol) << what;
    EXPECT_NEAR(actual.z, z, kTol) << what;
}

// Matrices multiply column vectors, so the fourth value of a row is its translation.
void ExpectRow(const QVMatrix& m, int row, float a, float b, float c, float d) {
    EXPECT_NEAR(m.At(row, 0), a, kTol) << "row " << row;
    EXPECT_NEAR(m.At(row, 1), b, kTol) << "row " << row;
    EXPECT_NEAR(m.At(row, 2), c, kTol) << "row " << row;
    EXPECT_NEAR(m.At(row, 3), d, kTol) << "row " << row;
}

// M p with w, divided.
QVVector Project(const QVMatrix& m, const QVVector& p, float* depth = nullptr) {
    float out[4];
    for (int row = 0; row < 4; ++row) {
        out[row] = m.At(row, 0) * p.x + m.At(row, 1) * p.y + m.At(row, 2) * p.z + m.At(row, 3);
    }
    // The point must not have w = 0, which in a perspective view is the plane through the eye.
    if (depth) *depth = out[2] / out[3];
    return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

// Signed distance to the plane: positive inside the view, zero on the plane. The distance is
// subtracted, so a near plane at z = 1 has normal (0, 0, 1) and dist 1.
float Side(const ViewPlane& plane, const QVVector& p) {
    return plane.normal.x * p.x + plane.normal.y * p.y + plane.normal.z * p.z - plane.dist;
}

// A view of the description with the given frustum distances.
ViewParams MakeView(const SceneDesc& desc, float nearZ, float farZ, float offsetX = 0.0f) {
    ViewParams view;
    view.SetFrustum(nearZ, farZ, desc.fov, desc.orthographic != 0);
    // Set after SetFrustum, which leaves the offset at zero, and before Build, which derives the
    // matrices, corners and planes from it.
    view.frustum.offsetX = offsetX;
    const float rect[4] = {static_cast<float>(desc.viewport[0]), static_cast<float>(desc.viewport[1]),
                           static_cast<float>(desc.viewport[2]), static_cast<float>(desc.viewport[3])};
    view.Build(desc, view.frustum, rect);
    return view;
}

SceneDesc Camera(float fovX, float fovY) {
    SceneDesc desc;
    desc.viewport[2] = 640;
    desc.viewport[3] = 480;
    desc.fov[0] = fovX;
    desc.fov[1] = fovY;
    return desc;
}

// In perspective the field of view is a full angle and the half extent is tan(fov / 2), so 1 gives
// tan(0.5). An angle that is too wide is cut to just below pi; zero, negative and NaN angles take
// the smallest half extent. An orthographic view takes the value as the half extent itself, so 4
// stays 4 although it is above pi. Negative distances become 0, and a pair in the wrong order is
// swapped.
TEST(ViewFrustum, ClampsFieldOfViewAndOrdersTheDistances) {
    struct Case {
        const char* name;
        float nearZ, farZ, fov;
        bool orthographic;
        float wantNear, wantFar, wantHalf;
    };
    const Case cases[] = {
        {"wider than pi", 1, 100, 4.0f, false, 1, 100, std::tan(3.1241393f / 2.0f)},
        {"negative fov", 1, 100, -1.0f, false, 1, 100, kMinHalfExtent},
        {"zero fov", 1, 100, 0.0f, false, 1, 100, kMinHalfExtent},
        {"NaN fov", 1, 100, kNaN, false, 1, 100, kMinHalfExtent},
        {"right angle", 1, 100, kQVPi / 2.0f, false, 1, 100, 1.0f},
        {"near above far", 500, 20, 1.0f, false, 20, 500, std::tan(0.5f)},
        {"negative near", -5, 20, 1.0f, false, 0, 20, std::tan(0.5f)},
        {"both negative", -5, -20, 1.0f, false, 0, 0, std::tan(0.5f)},
        {"orthographic as given", 1, 100, 4.0f, true, 1, 100, 4.0f},
        {"orthographic zero", 1, 100, 0.0f, true, 1, 100, kMinHalfExtent},
    };
    for (const Case& c : cases) {
        ViewParams view;
        const float fov[2] = {c.fov, c.fov};
        view.SetFrustum(c.nearZ, c.farZ, fov, c.orthographic);
        EXPECT_FLOAT_EQ(view.frustum.nearZ, c.wantNear) << c.name;
        EXPECT_FLOAT_EQ(view.frustum.farZ, c.wantFar) << c.name;
        EXPECT_FLOAT_EQ(view.frustum.halfX, c.wantHalf) << c.name;
        EXPECT_FLOAT_EQ(view.frustum.halfY, c.wantHalf) << c.name;
        EXPECT_EQ(view.frustum.offsetX, 0.0f) << c.name;
        EXPECT_EQ(view.frustum.orthographic, c.orthographic ? 1 : 0) << c.name;
        // Holds even when both distances are 0 or the field of view is zero, since the half extent
        // that the projection divides by never reaches zero.
        const QVMatrix p = view.GetProjection();
        for (float e : p.m) EXPECT_TRUE(std::isfinite(e)) << c.name;
    }
}

// Each distance is replaced on its own: a NaN near becomes 7 while a far of 50 stays. An infinite
// far also falls back to 10000.
TEST(ViewFrustum, ConsoleDistancesThatAreNotNumbersTakeTheirDefaults) {
    struct Case {
        float nearZ, farZ, wantNear, wantFar;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {{kNaN, 50, 7, 50}, {2, kNaN, 2, 10000}, {kNaN, kNaN, 7, 10000}, {3, inf, 3, 10000}};
    // The console values are globals, so they are put back after the loop. The checks in the loop
    // are EXPECTs, which carry on after a failure; an ASSERT would return and skip the restoring.
    const float keptNear = g_CV_NearZ.value, keptFar = g_CV_FarZ.value;
    for (const Case& c : cases) {
        g_CV_NearZ.value = c.nearZ;
        g_CV_FarZ.value = c.farZ;
        ViewParams view;
        view.FromSceneDesc(Camera(1, 1));
        EXPECT_FLOAT_EQ(view.frustum.nearZ, c.wantNear);
        EXPECT_FLOAT_EQ(view.frustum.farZ, c.wantFar);
        // An endless far distance would show up here as a far plane with no finite dist.
        for (const ViewPlane& plane : view.planes) EXPECT_TRUE(std::isfinite(plane.dist));
    }
    g_CV_NearZ.value = keptNear;
    g_CV_FarZ.value = keptFar;
}

TEST(ViewBuild, IdentityCameraHasExactRowsCornersAndPlanes) {
    const ViewParams view = MakeView(Camera(kQVPi / 2.0f, kQVPi / 2.0f), 1, 100);
    const float h = view.frustum.halfX;
    ASSERT_NEAR(h, 1.0f, 1e-6f);
    ExpectRow(view.projection, 0, 1 / h, 0, 0, 0);
    ExpectRow(view.projection, 1, 0, 1 / h, 0, 0);
    // Clip z is z - n and clip w is z. The far distance isn't in the matrix at all; it only places
    // the far corners and the far plane.
    ExpectRow(view.projection, 2, 0, 0, 1, -1);
    ExpectRow(view.projection, 3, 0, 0, 1, 0);

    // Depth is 1 - n/z: 0 at the near plane, never 1 at the far distance.
    float depth = 1;
    Project(view.worldToClip, {0, 0, 1}, &depth);
    EXPECT_NEAR(depth, 0.0f, 1e-6f);
    Project(view.worldToClip, {0, 0, 4}, &depth);
    EXPECT_NEAR(depth, 0.75f, 1e-6f);
    Project(view.worldToClip, {0, 0, 100}, &depth);
    EXPECT_NEAR(depth, 0.99f, 1e-6f);

    // Corners run top right, bottom right, bottom left, top left, first at the near distance and
    // then in the same order at the far one, so corner i + 4 lies behind corner i. With a half
    // extent of 1, each reaches as far sideways as it is deep.
    const float c[8][3] = {{1, 1, 1},       {1, -1, 1},       {-1, -1, 1},     {-1, 1, 1},
                           {100, 100, 100}, {100, -100, 100}, {-100, -100, 100}, {-100, 100, 100}};
    for (int i = 0; i < 8; ++i) ExpectVector(view.corners[i], c[i][0], c[i][1], c[i][2], "corner");
    ExpectVector(view.cornerMin, -100, -100, 1, "box min");
    ExpectVector(view.cornerMax, 100, 100, 100, "box max");

    // The sides of a right-angled view lean 45 degrees, so their unit normals have two parts of
    // sqrt(0.5).
    const float s = std::sqrt(0.5f);
    struct Plane {
        float x, y, z, dist;
        std::uint32_t mask;
    };
    // The order is near, far, left, top, right, bottom, with normals pointing into the view. In
    // the mask, 1 stands for x not negative, 2 for y negative and 4 for z not negative. The top
    // plane (0, -s, s) gives 1 + 2 + 4 = 7 and the right plane (-s, 0, s) gives 4.
    const Plane planes[6] = {{0, 0, 1, 1, 5},  {0, 0, -1, -100, 1}, {s, 0, s, 0, 5},
                             {0, -s, s, 0, 7}, {-s, 0, s, 0, 4},    {0, s, s, 0, 5}};
    for (int i = 0; i < 6; ++i) {
        ExpectVector(view.planes[i].normal, planes[i].x, planes[i].y, planes[i].z, "plane normal");
        EXPECT_NEAR(view.planes[i].dist, planes[i].dist, kTol) << "plane " << i;
        EXPECT_EQ(view.planes[i].signMask, planes[i].mask) << "plane " << i;
    }
    // Every corner lies on or inside every plane.
    for (const QVVector& corner : view.corners) {
        for (const ViewPlane& plane : view.planes) EXPECT_GE(Side(plane, corner), -kTol);
    }
}

TEST(ViewBuild, TurnedCameraMapsAWorldPointToItsPixel) {
    SceneDesc desc = Camera(kQVPi / 2.0f, kQVPi / 2.0f);
    desc.cameraPos = {10, 0, 0};
    // A quarter turn about y: forward +x, right -z. Given unnormalised.
    const QVRotation turn = quat_FromEuler(0, kQVPi / 2.0f, 0);
    // Scaling by 3 keeps the same turn, so the axes below come out with unit length only if the
    // view normalises the rotation.
    desc.cameraRotation = QVRotation(turn.x * 3, turn.y * 3, turn.z * 3, turn.w * 3);
    const ViewParams view = MakeView(desc, 1, 100);
    ExpectVector(view.forward, 1, 0, 0, "forward");
    ExpectVector(view.right, 0, 0, -1, "right");
    ExpectVector(view.up, 0, 1, 0, "up");

    // View point (1, 1, 2) is world (12, 1, -1); on screen (+0.5, +0.5) from the centre.
    const QVVector pixel = Project(view.worldToScreen, {12, 1, -1});
    // Half of the half-width gives about pixel 480, and half of the half-height about 120, as y is
    // flipped because pixels count downwards. The view scales by half the viewport less 0.0001,
    // which keeps the edges just inside it.
    EXPECT_NEAR(pixel.x, 320 + 0.5f * (320 - 0.0001f), 1e-3f);
    EXPECT_NEAR(pixel.y, 240 - 0.5f * (240 - 0.0001f), 1e-3f);
    // A point on the forward axis lands in the centre at any distance.
    const QVVector centre = Project(view.worldToScreen, {50, 0, 0});
    EXPECT_NEAR(centre.x, 320, 1e-3f);
    EXPECT_NEAR(centre.y, 240, 1e-3f);

    ExpectVector(view.planes[kPlaneNear].normal, 1, 0, 0, "near");
    // Planes are in world space: the camera's x of 10 plus the near distance of 1.
    EXPECT_NEAR(view.planes[kPlaneNear].dist, 11, kTol);
    EXPECT_EQ(view.planes[kPlaneNear].signMask, 5u);
    ExpectVector(view.corners[0], 11, 1, -1, "corner 0");
    // Far bottom left: 100 forward from x = 10 gives 110, down gives y = -100, and left is +z
    // here.
    ExpectVector(view.corners[6], 110, -100, 100, "corner 6");
}

TEST(ViewBuild, OrthographicViewKeepsItsHalfExtents) {
    SceneDesc desc = Camera(4, 3);
    desc.orthographic = 1;
    const ViewParams view = MakeView(desc, 1, 11);
    // The rows are scaled by far - near = 10 and w is always 10, so after the divide x is x / 4
    // and depth is (z - 1) / 10. Depth is therefore linear and does reach 1 at the far distance,
    // unlike in perspective.
    ExpectRow(view.projection, 0, 10.0f / 4, 0, 0, 0);
    ExpectRow(view.projection, 1, 0, 10.0f / 3, 0, 0);
    ExpectRow(view.projection, 2, 0, 0, 1, -1);
    ExpectRow(view.projection, 3, 0, 0, 0, 10);
    float depth = 1;
    Project(view.worldToClip, {0, 0, 1}, &depth);
    EXPECT_NEAR(depth, 0.0f, 1e-6f);
    Project(view.worldToClip, {0, 0, 11}, &depth);
    EXPECT_NEAR(depth, 1.0f, 1e-6f);

    ExpectVector(view.corners[0], 4, 3, 1, "corner 0");
    ExpectVector(view.corners[2], -4, -3, 1, "corner 2");
    ExpectVector(view.corners[5], 4, -3, 11, "corner 5");
    // The sides are parallel to the view axis, so their normals have no z and each dist is minus
    // the half extent: x >= -4 for the left plane. A zero z counts as not negative in the mask.
    const float planes[4][4] = {{1, 0, 0, -4}, {0, -1, 0, -3}, {-1, 0, 0, -4}, {0, 1, 0, -3}};
    const std::uint32_t masks[4] = {5, 7, 4, 5};
    for (int i = 0; i < 4; ++i) {
        const ViewPlane& plane = view.planes[kPlaneLeft + i];
        ExpectVector(plane.normal, planes[i][0], planes[i][1], planes[i][2], "side");
        EXPECT_NEAR(plane.dist, planes[i][3], kTol);
        EXPECT_EQ(plane.signMask, masks[i]) << i;
    }
    // The top left corner of the view lands 0.0001 inside the viewport, from 320 - (320 - 0.0001).
    const QVVector edge = Project(view.worldToScreen, {-4, 3, 5});
    EXPECT_NEAR(edge.x, 0.0001f, 1e-3f);
    EXPECT_NEAR(edge.y, 0.0001f, 1e-3f);
}

// An offset of 0.5 with a half extent of 1 makes the screen span x / z from -0.5 to 1.5. The
// projection and the side planes must shift together, or culling would disagree with what is
// drawn.
TEST(ViewBuild, ShiftedCentreShearsProjectionAndPlanesAlike) {
    const ViewParams view = MakeView(Camera(kQVPi / 2.0f, kQVPi / 2.0f), 1, 100, 0.5f);
    const float h = view.frustum.halfX;
    ExpectRow(view.projection, 0, 1 / h, 0, -0.5f / h, 0);
    ExpectRow(view.projection, 1, 0, 1 / h, 0, 0);
    // The left edge of the screen is the left plane: view x = (0.5 - 1) z.
    const QVVector leftEdge{-1.5f, 0, 3};
    EXPECT_NEAR(Project(view.worldToClip, leftEdge).x, -1.0f, kTol);
    EXPECT_NEAR(Side(view.planes[kPlaneLeft], leftEdge), 0.0f, kTol);
    // The right edge is view x = (0.5 + 1) z, so 4.5 at z = 3. The projection gives (4.5 - 0.5 *
    // 3) / 3 = 1.
    const QVVector rightEdge{4.5f, 0, 3};
    EXPECT_NEAR(Project(view.worldToClip, rightEdge).x, 1.0f, kTol);
    EXPECT_NEAR(Side(view.planes[kPlaneRight], rightEdge), 0.0f, kTol);
    // The left plane is x + 0.5 z = 0 and the right one -x + 1.5 z = 0. Their lengths before
    // normalising are sqrt(1.25) and sqrt(3.25).
    const float n = 1.0f / std::sqrt(1.25f);
    ExpectVector(view.planes[kPlaneLeft].normal, n, 0, 0.5f * n, "left");
    ExpectVector(view.planes[kPlaneRight].normal, -std::sqrt(1.0f / 3.25f), 0, 1.5f * std::sqrt(1.0f / 3.25f),
                 "right");
}

TEST(SceneMath, InvertsWithPivotingAndRefusesSingularMatrices) {
    QVMatrix m;
    // A zero first pivot needs a row swap.
    const float values[16] = {0, 2, 0, 1, 3, 0, 0, 2, 0, 0, 4, 3, 0, 0, 0, 1};
    for (int e = 0; e < 16; ++e) m.m[e] = values[e];
    QVMatrix inverse = m;
    // The inversion works in place, so m is kept to multiply with the result.
    ASSERT_TRUE(r_InvertMatrix4x4(inverse));
    const QVMatrix product = r_MultiplyMatrix4x4(m, inverse);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(product.At(r, c), r == c ? 1.0f : 0.0f, 1e-6f);
    }

    // The second row is twice the first, so elimination leaves no usable pivot for it.
    const float singular[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int e = 0; e < 16; ++e) m.m[e] = singular[e];
    QVMatrix kept = m;
    EXPECT_FALSE(r_InvertMatrix4x4(kept));
    // A refused matrix comes back untouched, hence the exact comparison.
    for (int e = 0; e < 16; ++e) EXPECT_EQ(kept.m[e], singular[e]);
    // Not above 0.001 counts as singular.
    QVMatrix tiny;
    tiny.At(2, 2) = 0.001f;
    EXPECT_FALSE(r_InvertMatrix4x4(tiny));
    // A comparison with NaN is false, so NaN isn't above the limit either and must be refused
    // rather than spread through the result.
    tiny.At(2, 2) = kNaN;
    EXPECT_FALSE(r_InvertMatrix4x4(tiny));
}

TEST(SceneMath, ExpandsThreeByFourAndTransformsPlanesByRows) {
    QVMatrix34 m;
    Matrix34Init(m, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
    const QVMatrix full = r_Matrix4x4From3x4(m);
    ExpectRow(full, 0, 1, 2, 3, 4);
    ExpectRow(full, 2, 9, 10, 11, 12);
    ExpectRow(full, 3, 0, 0, 0, 1);
    const float plane[4] = {1, 0, 0, -1};
    float out[4];
    // The plane is a row vector multiplied from the left: 1 times row 0 minus 1 times row 3 is (1,
    // 2, 3, 4) - (0, 0, 0, 1) = (1, 2, 3, 3).
    r_TransformPlane(out, plane, full);
    EXPECT_FLOAT_EQ(out[0], 1);
    EXPECT_FLOAT_EQ(out[1], 2);
    EXPECT_FLOAT_EQ(out[2], 3);
    EXPECT_FLOAT_EQ(out[3], 3);
}

}  // namespace
