// The near-plane tests that choose between the depth-pass and depth-fail
// shadow methods, against hand-worked cases and against brute force.
#include "render/scene/shadows/shadow_caster_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "render/scene/shadows/shadow_box_tables.h"

namespace {

// Checks the point and directional shadow caster tests, where true says that a caster cannot
// shadow the near quad and false is the conservative answer. Views are built with SetFrustum
// before Build, because Build takes the frustum it fills in. Hand-worked cases pin the exact and
// the quick check, and further tests cover bad input and the caches that test objects share.
// Random scenes then hold true answers against independent calculations: segments to sampled
// near-quad points for the exact check, a separating-axis test for the quick one.
ViewParams MakeView(const QVVector& position, const QVRotation& rotation, float fov, float nearZ, float farZ,
                    const float* clipPlane = nullptr) {
    SceneDesc desc;
    desc.viewport[2] = 640;
    desc.viewport[3] = 480;
    desc.fov[0] = fov;
    desc.fov[1] = fov;
    desc.cameraPos = position;
    desc.cameraRotation = rotation;
    desc.clipPlane = clipPlane;
    ViewParams view;
    view.SetFrustum(nearZ, farZ, desc.fov, false);
    const float rect[4] = {0, 0, 640, 480};
    view.Build(desc, view.frustum, rect);
    return view;
}

// At the origin looking down +z; the near quad is x, y in [-1, 1] at z = 1.
ViewParams StraightView(const float* clipPlane = nullptr) {
    // The field of view is 90 degrees, and tan 45 degrees times the near distance 1 gives the
    // half-width of 1 that the worked cases rely on.
    return MakeView({0, 0, 0}, QVRotation::Identity(), 1.5707964f, 1.0f, 1000.0f, clipPlane);
}

// For a box, v is the minimum corner and then the maximum corner. For a sphere it is centre and
// radius, with the last two entries zero.
struct Bounds {
    float v[6];
    bool sphere;
};

Bounds Box(float x0, float y0, float z0, float x1, float y1, float z1) { return {{x0, y0, z0, x1, y1, z1}, false}; }
Bounds Sphere(float x, float y, float z, float r) { return {{x, y, z, r, 0, 0}, true}; }

// exact is the answer wanted from TestShadowVolume, quick the one from TestCasterVolume. A
// direction is the way the light travels, so {0, 0, -1} comes from far along +z and meets a caster
// at z = 4 before the near quad at z = 1.
struct Case {
    const char* name;
    QVVector light;  // a position, or the direction for the directional form
    Bounds caster;
    bool exact;
    bool quick;
};

TEST(ShadowCasterTest, PointFormCases) {
    const ViewParams view = StraightView();
    // With the light at {0, 8, 20}, the flat box at y = 5 throws its shadow on the near plane
    // between y = 3.6 and 4.2, clear of the quad that ends at 1. The checks give up in different
    // places: the exact one when the light lies in a flat box's plane, the quick one when it lies
    // in the near plane.
    const Case cases[] = {
        {"light inside the box", {0, 0, 10}, Box(-1, -1, 9, 1, 1, 11), false, false},
        {"near-quad centre inside the box", {0, 0, 10}, Box(-0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 1.5f), false, false},
        {"flat box with the light in its plane", {0, 5, 20}, Box(-1, 5, 5, 1, 5, 7), false, true},
        {"flat box, light off its plane, shadow beside", {0, 8, 20}, Box(-1, 5, 5, 1, 5, 7), true, true},
        {"between the light and the near plane", {0, 0, 10}, Box(-0.5f, -0.5f, 4, 0.5f, 0.5f, 5), false, false},
        {"behind the light", {0, 0, 10}, Box(-1, -1, 20, 1, 1, 22), true, true},
        {"beside the volume", {0, 0, 10}, Box(20, -1, 4, 22, 1, 6), true, true},
        {"light behind the camera, caster ahead", {0, 0, -10}, Box(-1, -1, 5, 1, 1, 6), true, true},
        {"light behind the camera, caster between", {0, 0, -10}, Box(-1, -1, -5, 1, 1, -4), false, false},
        {"light in the near plane", {5, 0, 1}, Box(20, -1, 4, 22, 1, 6), true, false},
        // The sphere's box holds the near-quad centre; the sphere does not.
        {"sphere tested as its box", {0, 0, 10}, Sphere(1.3f, 1.3f, 1, 1.35f), false, false},
        // A point has no faces to bound a volume with.
        {"zero-radius sphere behind the light", {0, 0, 10}, Sphere(3, 2, 30, 0), false, true},
    };
    for (const Case& c : cases) {
        PointShadowCasterTest test(view, c.light);
        EXPECT_EQ(test.TestShadowVolume(c.caster.v, c.caster.sphere), c.exact) << c.name;
        EXPECT_EQ(test.TestCasterVolume(c.caster.v, c.caster.sphere), c.quick) << c.name;
    }
}

TEST(ShadowCasterTest, QuickCheckTakesASphereAsASphere) {
    // Light at z = 2: the volume's side plane x + z = 2 is at 45 degrees, so
    // the sphere's box reaches it while the sphere keeps 0.21 clear.
    const ViewParams view = StraightView();
    // At the sphere's centre x + z is 4, so it lies 2 / sqrt 2 = 1.41 from the plane, more than
    // the radius of 1.2. The box corner at x = z = 0.8 sums to 1.6 and is past the plane.
    PointShadowCasterTest test(view, {0, 0, 2});
    const Bounds sphere = Sphere(2, 0, 2, 1.2f);
    const Bounds box = Box(0.8f, -1.2f, 0.8f, 3.2f, 1.2f, 3.2f);
    EXPECT_TRUE(test.TestCasterVolume(sphere.v, true));
    EXPECT_FALSE(test.TestCasterVolume(box.v, false));
}

TEST(ShadowCasterTest, DirectionalFormCases) {
    const ViewParams view = StraightView();
    // For the slanted light, going up to z = 4 shifts the near quad by -3 in x, so the volume
    // covers x from -4 to -2 there. The caster at -3.5 to -2.5 is in it, while the one at -0.5 to
    // 0.5 throws its shadow to x = 2.5 and beyond.
    const Case cases[] = {
        {"between the light and the near plane", {0, 0, -1}, Box(-0.5f, -0.5f, 4, 0.5f, 0.5f, 5), false, false},
        {"behind the camera", {0, 0, -1}, Box(-0.5f, -0.5f, -5, 0.5f, 0.5f, -4), true, true},
        {"beside the volume", {0, 0, -1}, Box(5, -1, 4, 6, 1, 5), true, true},
        {"slanted light, shadow falling aside", {1, 0, -1}, Box(-0.5f, -0.5f, 4, 0.5f, 0.5f, 5), true, true},
        {"slanted light, caster upstream", {1, 0, -1}, Box(-3.5f, -0.5f, 4, -2.5f, 0.5f, 5), false, false},
        {"near-quad centre inside the box", {0, 0, -1}, Box(-0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 1.5f), false, false},
        {"flat on an axis the light does not cross", {0, 0, -1}, Box(2, -1, 4, 2, 1, 5), false, true},
        {"light along the near plane", {1, 0, 0}, Box(5, -1, 4, 6, 1, 5), true, false},
        {"sphere tested as its box", {0, 0, -1}, Sphere(1.3f, 1.3f, 1, 1.35f), false, false},
    };
    for (const Case& c : cases) {
        DirectionalShadowCasterTest test(view, c.light);
        EXPECT_EQ(test.TestShadowVolume(c.caster.v, c.caster.sphere), c.exact) << c.name;
        EXPECT_EQ(test.TestCasterVolume(c.caster.v, c.caster.sphere), c.quick) << c.name;
    }
}

TEST(ShadowCasterTest, AUserClipPlaneMakesBothChecksFalse) {
    const float clip[4] = {0, 0, 1, 0};
    const ViewParams view = StraightView(clip);
    // Both lights would get true for this caster without the clip plane: it is behind the point
    // light at z = 10, and the directional light travels toward +z, away from the near quad. So
    // the false answers can only come from the plane.
    const Bounds behind = Box(-1, -1, 20, 1, 1, 22);
    PointShadowCasterTest point(view, {0, 0, 10});
    EXPECT_FALSE(point.TestShadowVolume(behind.v, false));
    EXPECT_FALSE(point.TestCasterVolume(behind.v, false));
    DirectionalShadowCasterTest directional(view, {0, 0, 1});
    EXPECT_FALSE(directional.TestShadowVolume(behind.v, false));
    EXPECT_FALSE(directional.TestCasterVolume(behind.v, false));
}

TEST(ShadowCasterTest, BadNumbersGetTheRobustAnswer) {
    const ViewParams view = StraightView();
    const float nan = std::nanf("");
    // In turn: a NaN, minimum and maximum swapped in x, a negative radius and an infinite centre.
    // NaN fails every ordered comparison, so a check that rejects only when a comparison is true
    // would let it pass.
    const Bounds cases[] = {Box(nan, -1, 20, 1, 1, 22), Box(1, -1, 20, -1, 1, 22), Sphere(0, 0, 20, -1),
                            Sphere(0, 0, INFINITY, 1)};
    for (const Bounds& b : cases) {
        PointShadowCasterTest point(view, {0, 0, 10});
        EXPECT_FALSE(point.TestShadowVolume(b.v, b.sphere));
        EXPECT_FALSE(point.TestCasterVolume(b.v, b.sphere));
    }
    const Bounds fine = Box(-1, -1, 20, 1, 1, 22);
    PointShadowCasterTest nanLight(view, {nan, 0, 10});
    EXPECT_FALSE(nanLight.TestShadowVolume(fine.v, false));
    EXPECT_FALSE(nanLight.TestCasterVolume(fine.v, false));
    DirectionalShadowCasterTest zeroDirection(view, {0, 0, 0});
    EXPECT_FALSE(zeroDirection.TestShadowVolume(fine.v, false));
    EXPECT_FALSE(zeroDirection.TestCasterVolume(fine.v, false));
}

// Worked out apart from the engine's derivation, bit r for light region r.
TEST(ShadowCasterTest, EdgeAndFaceMasksFollowTheRegions) {
    const std::uint32_t faces[6] = {0x70381c0, 0x1c0e07, 0x4924924, 0x1249249, 0x7fc0000, 0x1ff};
    const std::uint32_t edges[12] = {0x1389c4e, 0x7e00e07, 0x48e4723, 0x1c0ff8, 0x6271389, 0xff81c0,
                                     0x391c8e4, 0x703803f, 0x12493b6, 0x6d89249, 0x49248db, 0x36e4924};
    for (int f = 0; f < 6; ++f) EXPECT_EQ(kShadowFaceMasks[f], faces[f]) << "face " << f;
    for (int e = 0; e < 12; ++e) EXPECT_EQ(kShadowEdgeMasks[e], edges[e]) << "edge " << e;
}

TEST(ShadowCasterTest, EachTestObjectBuildsTheCachesOnce) {
    const ViewParams view = StraightView();
    const ShadowCasterCacheBuilds before = GetShadowCasterCacheBuilds();
    {
        PointShadowCasterTest test(view, {0, 0, 10});
        for (int i = 0; i < 5; ++i) {
            const Bounds b = Box(i * 3.0f, -1, 4, i * 3.0f + 1, 1, 5);
            test.TestShadowVolume(b.v, false);
            test.TestCasterVolume(b.v, false);
        }
        PointShadowCasterTest second(view, {0, 0, 10});
        const Bounds b = Box(0, 0, 20, 1, 1, 21);
        second.TestShadowVolume(b.v, false);
        second.TestCasterVolume(b.v, false);
        // Back to the first: the second object owns the caches now.
        test.TestCasterVolume(b.v, false);
    }
    const ShadowCasterCacheBuilds after = GetShadowCasterCacheBuilds();
    // Three builds: one for the first object over its five casters, one for the second, and one
    // when the first is used again. That last use calls only TestCasterVolume, yet the near quad
    // is counted too, so that check needs it as well.
    EXPECT_EQ(after.nearQuad - before.nearQuad, 3u);
    EXPECT_EQ(after.casterVolume - before.casterVolume, 3u);
}

TEST(ShadowCasterTest, ADestroyedTestLeavesNoCacheForTheNext) {
    // Objects made one after another in one scope tend to share an address;
    // each must still see its own light's volume.
    const ViewParams view = StraightView();
    const Bounds caster = Box(-0.5f, -0.5f, 4, 0.5f, 0.5f, 5);
    // The caster spans z = 4 to 5: behind a light at 3, which gives true, but in front of one at
    // 10, which gives false. A volume left over from the previous object would show up as a repeat
    // of its result.
    const QVVector lights[3] = {{0, 0, 3}, {0, 0, 10}, {0, 0, 3}};
    const bool expected[3] = {true, false, true};
    for (int i = 0; i < 3; ++i) {
        PointShadowCasterTest test(view, lights[i]);
        EXPECT_EQ(test.TestCasterVolume(caster.v, false), expected[i]) << i;
    }
}

// --- Brute force -----------------------------------------------------------

// Whether the segment from a to b (or the ray, when unbounded) meets the box
// shrunk by margin.
bool SegmentHitsBox(const QVVector& a, const QVVector& b, const float box[6], float margin, bool unbounded) {
    // Clips the line against one axis at a time and keeps the range [t0, t1] that is still inside
    // the box on the axes done so far. From a light at z = 10 to a point at z = 1, a box from z =
    // 4 to 5 gives about 0.56 to 0.67, a hit.
    const float origin[3] = {a.x, a.y, a.z};
    const float dir[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    float t0 = 0.0f, t1 = unbounded ? 1e30f : 1.0f;
    for (int i = 0; i < 3; ++i) {
        // The margin keeps grazing contact from counting as a hit. A box thinner than twice the
        // margin, such as a flat one, turns inside out and is reported as missed.
        const float lo = box[i] + margin, hi = box[i + 3] - margin;
        if (lo > hi) return false;
        if (std::fabs(dir[i]) < 1e-12f) {
            if (origin[i] < lo || origin[i] > hi) return false;
            continue;
        }
        float ta = (lo - origin[i]) / dir[i], tb = (hi - origin[i]) / dir[i];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    return true;
}

std::vector<QVVector> NearQuadSamples(const ViewParams& view) {
    std::vector<QVVector> points;
    const QVVector& c0 = view.corners[0];
    const QVVector& c1 = view.corners[1];
    const QVVector& c3 = view.corners[3];
    for (int i = 0; i <= 8; ++i) {
        // Both ends are included, so the 81 points cover the quad's edges and corners. From corner
        // 3, i steps toward corner 0 and j runs along the side from corner 0 to corner 1.
        for (int j = 0; j <= 8; ++j) points.push_back(c3 + (c0 - c3) * (i / 8.0f) + (c1 - c0) * (j / 8.0f));
    }
    return points;
}

// Separating axis test of a box and a convex point set, with a tolerance in
// favour of separation.
bool HullMissesBox(const std::vector<QVVector>& hull, const std::vector<QVVector>& hullEdges,
                   const std::vector<QVVector>& hullNormals, const float box[6]) {
    // One axis with a gap between the two projections proves the shapes apart. For convex shapes
    // the face normals of both and the cross products of their edges are enough to try.
    std::vector<QVVector> axes = hullNormals;
    const QVVector boxAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const QVVector& a : boxAxes) {
        axes.push_back(a);
        for (const QVVector& e : hullEdges) axes.push_back(a.Cross(e));
    }
    for (QVVector axis : axes) {
        const float length = axis.Mag();
        // Parallel edges have a cross product near zero, which gives no direction to project on.
        if (length < 1e-6f) continue;
        axis *= 1.0f / length;
        float hullMin = 1e30f, hullMax = -1e30f, boxMin = 1e30f, boxMax = -1e30f;
        for (const QVVector& p : hull) {
            hullMin = std::min(hullMin, axis.Dot(p));
            hullMax = std::max(hullMax, axis.Dot(p));
        }
        for (std::uint32_t k = 0; k < 8; ++k) {
            const float d = axis.Dot(ShadowBoxCorner(box, k));
            boxMin = std::min(boxMin, d);
            boxMax = std::max(boxMax, d);
        }
        // Overlap smaller than the tolerance still counts as separate, so rounding does not fail a
        // quick answer on a touching box. It grows with the coordinates: with hullMax 1 and boxMax
        // 5 it is 0.007.
        const float tolerance = 1e-3f * (1.0f + std::fabs(hullMax) + std::fabs(boxMax));
        if (hullMax < boxMin + tolerance || boxMax < hullMin + tolerance) return true;
    }
    return false;
}

// The faces of the hull of an apex and the near quad (or of the quad swept
// far along a direction), for the separating axes.
void HullOf(const ViewParams& view, const QVVector& apexOrDirection, bool directional, std::vector<QVVector>& hull,
            std::vector<QVVector>& edges, std::vector<QVVector>& normals) {
    const QVVector quad[4] = {view.corners[3], view.corners[0], view.corners[1], view.corners[2]};
    hull.assign(quad, quad + 4);
    edges.clear();
    normals.clear();
    normals.push_back(view.forward);
    for (int i = 0; i < 4; ++i) {
        const QVVector edge = quad[(i + 1) % 4] - quad[i];
        const QVVector side = directional ? -apexOrDirection : apexOrDirection - quad[i];
        edges.push_back(edge);
        edges.push_back(side);
        normals.push_back(edge.Cross(side));
        // The directional volume has no end. With a unit direction, 1000 units is far past the
        // random boxes, whose coordinates stay within about 33.
        if (directional) hull.push_back(quad[i] - apexOrDirection * 1000.0f);
    }
    if (!directional) hull.push_back(apexOrDirection);
}

// Draws depend only on the state of rng, but how the bits become floats is left to the standard
// library, so the exact scenes can differ between platforms.
float Uniform(std::mt19937& rng, float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }

// Half of the boxes sit near the line from the camera toward the light,
// where both answers are common.
Bounds RandomBox(std::mt19937& rng, const QVVector& camera, const QVVector& towardLight) {
    const QVVector onLine = camera + towardLight * Uniform(rng, 0, 1);
    const bool nearLine = Uniform(rng, 0, 1) < 0.5f;
    const float along[3] = {onLine.x, onLine.y, onLine.z};
    Bounds b{{}, false};
    for (int a = 0; a < 3; ++a) {
        const float centre = nearLine ? along[a] + Uniform(rng, -3, 3) : Uniform(rng, -15, 15);
        const float half = Uniform(rng, 0, 1) < 0.1f ? 0.0f : Uniform(rng, 0.05f, 5);
        b.v[a] = centre - half;
        b.v[a + 3] = centre + half;
    }
    return b;
}

QVRotation RandomRotation(std::mt19937& rng) {
    QVRotation q(Uniform(rng, -1, 1), Uniform(rng, -1, 1), Uniform(rng, -1, 1), Uniform(rng, -1, 1));
    q.Normalize();
    return q;
}

TEST(ShadowCasterTest, AgreesWithBruteForceOverRandomScenes) {
    std::mt19937 rng(4711);
    int exactTrue[2] = {0, 0}, quickTrue[2] = {0, 0}, total = 0;
    std::vector<QVVector> hull, edges, normals;
    for (int scene = 0; scene < 300; ++scene) {
        const ViewParams view = MakeView({Uniform(rng, -5, 5), Uniform(rng, -5, 5), Uniform(rng, -5, 5)},
                                         RandomRotation(rng), Uniform(rng, 0.5f, 2.2f), Uniform(rng, 0.1f, 2.0f),
                                         1000.0f);
        const std::vector<QVVector> samples = NearQuadSamples(view);
        for (int form = 0; form < 2; ++form) {
            const bool directional = form == 1;
            QVVector light{Uniform(rng, -20, 20), Uniform(rng, -20, 20), Uniform(rng, -20, 20)};
            if (directional) light.Normalize();
            HullOf(view, light, directional, hull, edges, normals);
            PointShadowCasterTest point(view, light);
            DirectionalShadowCasterTest along(view, light);
            ShadowCasterTest& test = directional ? static_cast<ShadowCasterTest&>(along) : point;
            for (int k = 0; k < 20; ++k) {
                const QVVector towardLight = directional ? light * -20.0f : light - view.position;
                const Bounds b = RandomBox(rng, view.position, towardLight);
                ++total;
                // Only true is checked, since false merely selects the robust method and is
                // allowed even when no shadow falls.
                if (test.TestShadowVolume(b.v, false)) {
                    ++exactTrue[form];
                    for (const QVVector& p : samples) {
                        // p - light is one step upstream, so the unbounded ray runs from the near
                        // quad back toward the source.
                        const bool shadowed = directional ? SegmentHitsBox(p, p - light, b.v, 1e-3f, true)
                                                          : SegmentHitsBox(light, p, b.v, 1e-3f, false);
                        ASSERT_FALSE(shadowed) << "scene " << scene << " form " << form << " caster " << k;
                    }
                }
                if (test.TestCasterVolume(b.v, false)) {
                    ++quickTrue[form];
                    ASSERT_TRUE(HullMissesBox(hull, edges, normals, b.v))
                        << "scene " << scene << " form " << form << " caster " << k;
                }
            }
        }
    }
    // Neither check may pass by always answering false.
    for (int form = 0; form < 2; ++form) {
        // total counts both forms, 300 * 2 * 20 = 12000, so each must answer true more than 1200
        // times in its own 6000.
        EXPECT_GT(exactTrue[form], total / 10) << form;
        EXPECT_GT(quickTrue[form], total / 10) << form;
    }
}

TEST(ShadowCasterTest, LightsOnTheCasterStayRobust) {
    // On a face, an edge and a corner, and boxes flat on one or two axes:
    // every answer, where true, must hold up against brute force.
    const ViewParams view = StraightView();
    const std::vector<QVVector> samples = NearQuadSamples(view);
    const Bounds casters[] = {Box(-1, -1, 4, 1, 1, 6), Box(-1, 2, 4, 1, 2, 6), Box(2, 2, 4, 2, 2, 6)};
    const QVVector lights[] = {{0, 0, 6}, {1, 1, 7}, {1, 1, 6}, {0, 2, 5}, {2, 2, 8}, {2, 2, 5}, {0, 0, 20}};
    for (const Bounds& b : casters) {
        for (const QVVector& light : lights) {
            PointShadowCasterTest test(view, light);
            // Giving up is acceptable for such lights, so only a true answer is held to the
            // samples.
            if (!test.TestShadowVolume(b.v, false)) continue;
            for (const QVVector& p : samples) EXPECT_FALSE(SegmentHitsBox(light, p, b.v, 1e-3f, false));
        }
    }
}

}  // namespace
