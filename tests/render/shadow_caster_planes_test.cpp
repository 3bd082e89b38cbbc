// The region shadow casters are gathered from, and which volume list each
// caster goes to.
#include "render/scene/shadows/shadow_caster_planes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// At the origin looking down +z, a right angle each way, near 1, far 100:
// the near quad is x, y in [-1, 1] at z = 1.
ViewParams StraightView() {
    SceneDesc desc;
    desc.viewport[2] = 640;
    desc.viewport[3] = 480;
    desc.fov[0] = desc.fov[1] = 1.5707964f;
    ViewParams view;
    view.SetFrustum(1.0f, 100.0f, desc.fov, false);
    const float rect[4] = {0, 0, 640, 480};
    view.Build(desc, view.frustum, rect);
    return view;
}

void ExpectPlane(const ClipPlane& got, float nx, float ny, float nz, float dist, const char* name) {
    EXPECT_NEAR(got.normal.x, nx, 1e-5f) << name;
    EXPECT_NEAR(got.normal.y, ny, 1e-5f) << name;
    EXPECT_NEAR(got.normal.z, nz, 1e-5f) << name;
    EXPECT_NEAR(got.dist, dist, 1e-4f) << name;
}

TEST(ShadowCasterPlanes, ALightInsideTheFrustumKeepsTheSixPlanes) {
    const ViewParams view = StraightView();
    ClipPlane planes[kMaxShadowCasterPlanes];
    ASSERT_EQ(BuildShadowCasterPlanes(view, {0.5f, -0.5f, 10}, planes), 6u);
    for (std::uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(planes[i].normal, view.planes[i].normal) << i;
        EXPECT_EQ(planes[i].dist, view.planes[i].dist) << i;
    }
}

TEST(ShadowCasterPlanes, ALightBehindTheNearPlaneClosesItOffByTheNearEdges) {
    // Light at z 0.5, in front of the side planes: each new plane runs
    // through it and one near-quad edge, normal (0, -0.5, 1) / sqrt 1.25 for
    // the top edge and so on round.
    const ViewParams view = StraightView();
    const QVVector light{0, 0, 0.5f};
    ClipPlane planes[kMaxShadowCasterPlanes];
    ASSERT_EQ(BuildShadowCasterPlanes(view, light, planes), 9u);
    for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(planes[i].normal, view.planes[i + 1].normal) << i;
    const float s = 1.0f / std::sqrt(1.25f);
    ExpectPlane(planes[5], 0, -0.5f * s, s, 0.5f * s, "edge 0, top");
    ExpectPlane(planes[6], 0, 0.5f * s, s, 0.5f * s, "edge 1, bottom");
    ExpectPlane(planes[7], -0.5f * s, 0, s, 0.5f * s, "edge 2, right");
    ExpectPlane(planes[8], 0.5f * s, 0, s, 0.5f * s, "edge 3, left");
}

TEST(ShadowCasterPlanes, ALightBehindTheEyeUsesTheFarEdges) {
    // Behind the near plane and all four sides: their shared edges drop out,
    // the far plane's four edges close the region.
    const ViewParams view = StraightView();
    ClipPlane planes[kMaxShadowCasterPlanes];
    ASSERT_EQ(BuildShadowCasterPlanes(view, {0, 0, -5}, planes), 5u);
    EXPECT_EQ(planes[0].normal, view.planes[kPlaneFar].normal);
}

TEST(ShadowCasterPlanes, EdgePlanesFaceTheFrustumFromEverySide) {
    // Behind one or two planes at a time: every added plane passes through
    // the light and keeps the inside of the frustum.
    const ViewParams view = StraightView();
    const QVVector inside{0.1f, 0.2f, 30};
    const QVVector lights[] = {{0, 0, -5}, {0, 80, 50}, {0, -80, 50}, {80, 0, 50}, {-80, 0, 50},
                               {0, 0, 300}, {50, 60, -20}, {-300, 0, 250}};
    for (const QVVector& light : lights) {
        ClipPlane planes[kMaxShadowCasterPlanes];
        std::uint32_t kept = 0;
        for (const ViewPlane& p : view.planes) kept += PlaneDistance(p, light) >= 0.0f ? 1 : 0;
        const std::uint32_t count = BuildShadowCasterPlanes(view, light, planes);
        EXPECT_GT(count, kept) << light.x << " " << light.y << " " << light.z;
        for (std::uint32_t i = 0; i < count; ++i) {
            EXPECT_GT(PlaneDistance(planes[i], inside), 0.0f) << i;
            EXPECT_NEAR(planes[i].normal.Mag(), 1.0f, 1e-5f) << i;
            if (i >= kept) {
                EXPECT_NEAR(PlaneDistance(planes[i], light), 0.0f, 1e-3f) << i;
            }
        }
    }
}

// Answers what it is told, counting the questions.
class ScriptedCasterTest final : public ShadowCasterTest {
public:
    ScriptedCasterTest(const ViewParams& view, bool exact, bool quick)
        : ShadowCasterTest(view), exact_(exact), quick_(quick) {}
    bool TestShadowVolume(const float*, bool) override { return ++exactAsked, exact_; }
    bool TestCasterVolume(const float*, bool) override { return ++quickAsked, quick_; }
    int exactAsked = 0, quickAsked = 0;

private:
    void BuildCasterVolume(CasterVolume&) override {}
    bool exact_, quick_;
};

TEST(ShadowCasterPlanes, TheZPassModeChoosesTheList) {
    const ViewParams view = StraightView();
    const float bounds[6] = {0, 0, 5, 1, 1, 6};
    struct Case {
        std::int32_t mode;
        bool exact, quick;
        ShadowList want;
        int exactAsked, quickAsked;
    };
    const Case cases[] = {
        {0, true, true, ShadowList::kRobust, 0, 0},  {3, false, false, ShadowList::kFast, 0, 0},
        {1, true, false, ShadowList::kFast, 1, 0},   {1, false, true, ShadowList::kRobust, 1, 0},
        {2, false, true, ShadowList::kFast, 0, 1},   {2, true, false, ShadowList::kRobust, 0, 1},
        {-1, true, true, ShadowList::kRobust, 0, 0}, {7, true, true, ShadowList::kRobust, 0, 0},
    };
    for (const Case& c : cases) {
        ScriptedCasterTest test(view, c.exact, c.quick);
        EXPECT_EQ(ChooseShadowList(c.mode, test, bounds, false), c.want) << c.mode;
        EXPECT_EQ(test.exactAsked, c.exactAsked) << c.mode;
        EXPECT_EQ(test.quickAsked, c.quickAsked) << c.mode;
    }
}

}  // namespace
