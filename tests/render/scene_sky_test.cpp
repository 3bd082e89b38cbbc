// The sky views of a view in a two-room world whose west sector sees a sky
// polygon over the right half of the screen.
#include <gtest/gtest.h>

#include <cstdlib>

#include "render/console/render_console_vars.h"
#include "render/scene/portal_walk.h"
#include "render/scene/scene_renderer.h"
#include "render/scene/view_params.h"
#include "render/scene_support/scene_fixture.h"
#include "render/scene_support/scene_world.h"

namespace {

using scene_test::CameraDesc;
using scene_test::SceneWorld;

// The camera looks +z from x = -200; the polygon at z = 0 starts straight
// ahead and runs past the right edge of a 90 degree view.
constexpr QVVector kEye{-200, 100, -300};

// Builds the two-room world afresh for each test, with the polygon hung on the first node of the
// first render BSP, and offers one object for each way a sky object can be flagged. Tests take a
// CameraDesc from Camera(), render it, then read the views seen by the pass observer and the calls
// logged by the recording device.
class SkyView : public scene_test::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before the world is built on it.
        if (HasFatalFailure()) return;
        ClientWorldDesc desc =
            scene_test::TwoRoomWorld({{-400, 0, -400}, {400, 200, 400}}, 0, Write("wall", material_test::WallMaterial()));
        // Seen from kEye the polygon starts on the view axis and its right end lies at a slope of
        // (1000 + 200) / 300 = 4, well past the view's edge at 1. Its height of -1000 to 1000
        // covers the screen from top to bottom.
        desc.render.bsps[0].nodes[0].skyPolygons = {SkyPolygon(-200, 1000)};
        ASSERT_TRUE(world_.Load(desc));
        // plain_ keeps its default flags and is expected in neither sky view.
        sky_.flags2 = kFlags2SkyObject;
        skyOnly_.flags2 = kFlags2SkyOnly;
        // Loading leaves calls in the log, and the tests count clears and search for the first
        // viewport.
        ClearCalls();
    }
    void TearDown() override {
        // The world goes before the base ends the scene and takes its own setup down.
        world_.Unload();
        SceneFixture::TearDown();
    }

    static std::vector<QVVector> SkyPolygon(float fromX, float toX) {
        return {{fromX, -1000, 0}, {toX, -1000, 0}, {toX, 1000, 0}, {fromX, 1000, 0}};
    }

    CameraDesc Camera() {
        CameraDesc camera;
        camera.At(kEye);
        // The description points into the fixture's array, so it must not outlive the fixture.
        camera.desc.skyObjects = skyObjects_;
        camera.desc.skyObjectCount = 3;
        camera.desc.skyPos = {5000, 0, 0};
        return camera;
    }

    // The flags of every whole-target clear, in call order.
    std::vector<std::uint32_t> WholeClears() const {
        std::vector<std::uint32_t> flags;
        // The first argument is the number of rectangles; zero means that the whole target is
        // cleared. The prefix is 9 characters long, which is where the flags start, and strtoul
        // stops at the comma after them.
        for (const std::string& call : CallsStartingWith("Clear(0, ")) {
            flags.push_back(static_cast<std::uint32_t>(std::strtoul(call.c_str() + 9, nullptr, 10)));
        }
        return flags;
    }

    SceneWorld world_;
    CQVObject plain_{OBJTYPE_OBJECT}, sky_{OBJTYPE_OBJECT}, skyOnly_{OBJTYPE_OBJECT};
    CQVObject* skyObjects_[3] = {&plain_, &sky_, &skyOnly_};
};

TEST_F(SkyView, TheRightHalfOfTheScreenGetsTheSkyViewsAroundTheScene) {
    CameraDesc camera = Camera();
    ViewParams view;
    view.FromSceneDesc(camera.desc);
    float rect[4];
    // The rectangle holds edges in pixels, left, top, right and bottom, not a width and a height.
    GetSkyScreenRect(view, {SceneWorld::Sector("West")}, rect);
    EXPECT_NEAR(rect[0], 320, 0.5f);
    EXPECT_NEAR(rect[1], 0, 0.5f);
    EXPECT_NEAR(rect[2], 640, 0.5f);
    EXPECT_NEAR(rect[3], 480, 0.5f);
    const ViewFrustum sky = view.GetSubRectFrustum(0.01f, 10000, rect);
    const float hx = view.frustum.halfX;
    // The right half covers the slopes from 0 to hx, so its centre is at hx / 2 and it reaches hx
    // / 2 to each side. The full height is kept, so the vertical values don't change.
    EXPECT_NEAR(sky.offsetX, hx / 2, 1e-3f);
    EXPECT_NEAR(sky.halfX, hx / 2, 1e-3f);
    EXPECT_NEAR(sky.offsetY, 0, 1e-3f);
    EXPECT_NEAR(sky.halfY, view.frustum.halfY, 1e-3f);

    // One pass type: full lighting's fog depth pass clears the depth texture in every view.
    camera.Style(16);
    ASSERT_TRUE(RenderScene(&camera.desc));
    // Pre-view, the scene, post-view: each sky view lists only its own objects.
    ASSERT_EQ(Views().size(), 3u);
    ASSERT_EQ(Views()[0].objects.size(), 1u);
    EXPECT_EQ(Views()[0].objects[0].object, &sky_);
    EXPECT_TRUE(Views()[0].sectors.empty());
    EXPECT_FALSE(Views()[1].sectors.empty());
    ASSERT_EQ(Views()[2].objects.size(), 1u);
    EXPECT_EQ(Views()[2].objects[0].object, &skyOnly_);
    // The sky's viewport is the right half; the main one comes back after.
    const std::size_t skyViewport = IndexOf("SetViewport(320, 0, 320, 480)");
    // IndexOf returns the size of the log when nothing matches, so an index below the size means
    // that the call was made.
    ASSERT_LT(skyViewport, Calls().size());
    const std::size_t restored = IndexOf("SetViewport(0, 0, 640, 480)");
    EXPECT_LT(restored, Calls().size());
    // Depth cleared once, between the two sky views, never the colour.
    const std::vector<std::uint32_t> clears = WholeClears();
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_NE(clears[0] & gfx::clear::ZBUFFER, 0u);
    EXPECT_EQ(clears[0] & gfx::clear::TARGET, 0u);
    EXPECT_GT(IndexOf("Clear(0, "), skyViewport);
    // No marks or listed objects may be left over once the frame is done.
    for (CQVObject* object : skyObjects_) EXPECT_EQ(object->renderExtras.renderMarks, 0u);
    EXPECT_TRUE(GetSceneRenderer().GetSkyVisible().objects.empty());
}

TEST_F(SkyView, NoSkyUnderOnePixelOrWithoutSkyObjectsOrOutOfSight) {
    struct Case {
        const char* what;
        QVVector eye;
        QVRotation rotation;
        std::int32_t skyObjects;
    };
    const Case cases[] = {
        // 0.5 wide at 300 ahead: well under a pixel.
        {"under a pixel", {-200.5f, 100, -300}, QVRotation(), 3},
        {"no sky objects", kEye, QVRotation(), 0},
        {"behind the camera", kEye, QVRotation(0, 1, 0, 0), 3},
    };
    for (const Case& c : cases) {
        world_.Unload();
        ClientWorldDesc desc = scene_test::TwoRoomWorld({{-400, 0, -400}, {400, 200, 400}}, 0,
                                                        Write("wall", material_test::WallMaterial()));
        // The case is picked by the first letter of its name, so a new or renamed case must mind
        // the 'u'. That polygon is 0.1 wide, which at 300 ahead is 0.1 / 300 * 320, about 0.11
        // pixels.
        desc.render.bsps[0].nodes[0].skyPolygons = {SkyPolygon(-200, c.what[0] == 'u' ? -199.9f : 1000)};
        ASSERT_TRUE(world_.Load(desc));
        CameraDesc camera = Camera();
        camera.At(c.eye).Turned(c.rotation);
        camera.desc.skyObjectCount = c.skyObjects;
        camera.Style(16);
        // Views add up over the whole test, so each case is measured against the count before it;
        // one more means the main scene alone.
        const std::size_t before = Views().size();
        ASSERT_TRUE(RenderScene(&camera.desc));
        EXPECT_EQ(Views().size(), before + 1) << c.what;
    }
    // The log isn't cleared between the cases, so this covers all three frames.
    EXPECT_TRUE(WholeClears().empty());
}

TEST(SkyDesc, TheSkyCameraTurnsWithTheMainOneAndTakesTheSkyAmbient) {
    SceneDesc main;
    main.cameraPos = {1, 2, 3};
    main.skyPos = {7, 8, 9};
    main.cameraRotation = QVRotation(0, 0.70710678f, 0, 0.70710678f);
    main.skyRotation = QVRotation(0.70710678f, 0, 0, 0.70710678f);
    const float plane[4] = {0, 1, 0, 0};
    main.clipPlane = plane;
    // The three values lie above, inside and below the range 0 to 1, and come back as 1, 0.25 and
    // 0.
    g_CV_Light_SkyAmbientR.value = 2.0f;
    g_CV_Light_SkyAmbientG.value = 0.25f;
    g_CV_Light_SkyAmbientB.value = -1.0f;
    CQVObject object(OBJTYPE_OBJECT);
    CQVObject* objects[] = {&object};
    const SceneDesc sky = BuildSkyDesc(main, objects, 1);
    // The console values are globals shared with other tests, so they go back to zero as soon as
    // the description is built.
    g_CV_Light_SkyAmbientR.value = g_CV_Light_SkyAmbientG.value = g_CV_Light_SkyAmbientB.value = 0.0f;
    const QVRotation turned = QVRotation::Multiply(main.skyRotation, main.cameraRotation);
    EXPECT_FLOAT_EQ(sky.cameraRotation.x, turned.x);
    EXPECT_FLOAT_EQ(sky.cameraRotation.w, turned.w);
    EXPECT_EQ(sky.cameraPos.x, 7.0f);
    EXPECT_EQ(sky.visibilityPoint.z, 9.0f);
    EXPECT_EQ(sky.clipPlane, nullptr);
    // With no sky objects of its own, the sky view can't ask for another sky view; its objects
    // come in as the explicit list instead.
    EXPECT_EQ(sky.skyObjectCount, 0);
    EXPECT_EQ(sky.explicitList, 1);
    EXPECT_EQ(sky.explicitObjects, objects);
    EXPECT_EQ(sky.ambient[0], 1.0f);
    EXPECT_EQ(sky.ambient[1], 0.25f);
    EXPECT_EQ(sky.ambient[2], 0.0f);
}

}  // namespace
