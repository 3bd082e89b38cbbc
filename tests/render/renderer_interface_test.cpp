// The renderer interface on the recording device: frames, views, targets,
// materials, decals and the coordinate conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/errors/error_report.h"
#include "objects/kinds/camera_object.h"
#include "render/console/render_console_vars.h"
#include "render/effects/technique_table.h"
#include "render/interface/model_decal_calls.h"
#include "render/interface/renderer_interface.h"
#include "render/interface/view_coords.h"
#include "render/scene/gamma.h"
#include "render/scene/render_stats.h"
#include "render/support/material_fixture.h"
#include "render/targets/render_target.h"
#include "render/textures/render_target_texture.h"
#include "support/print_capture.h"

namespace {

// Plays the game's sky callback. The array is static, so the pointer it hands out outlives the
// call and a test can compare it with the one in the scene description.
struct SkyScript {
    static inline CQVObject* objects[2] = {};
    static void Get(CQVObject*** out, std::int32_t* count, float* transform) {
        *out = objects;
        *count = 2;
        // Position x, y, z comes first and the rotation quaternion x, y, z, w after it: word 1
        // returns as skyPos.y = 2, words 5 and 6 as skyRotation.z = 0.6 and skyRotation.w = 0.8.
        const float sky[kSkyTransformWords] = {1, 2, 3, 0, 0, 0.6f, 0.8f};
        std::copy(sky, sky + kSkyTransformWords, transform);
    }
};

// Fixture for tests on the started renderer. Device calls are read back as text through Calls(),
// and views end in Collect, which stores their descriptions in scenes_, so a test can check what a
// view asks for without drawing it.
class RendererInterface : public material_test::Materials {
protected:
    void SetUp() override {
        Materials::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the lines below would run on a renderer that did not start.
        if (HasFatalFailure()) return;
        R().Reset();
        g_RenderBridge.RendererUp = 1;
        R().SetSceneSink(&RendererInterface::Collect, this);
        // Calls made while starting up are dropped, so the tests count from zero. The target count
        // is taken at this point for the same reason: targets that already exist are part of the
        // baseline, and leaks show as a difference from it.
        ClearCalls();
        targetsBefore_ = CRenderTargetMgr::Get().Count();
    }

    void TearDown() override {
        // Several tests end with a frame still open, and a failed ASSERT can leave one too. The
        // scene is ended on the device itself, whatever the nesting level, before the interface is
        // reset.
        if (r_GetDevice().IsInScene()) r_GetDevice().EndScene();
        R().Reset();
        g_RenderBridge.RendererUp = 0;
        // The debug level is a global that the nesting test raises, so it is put back for the
        // tests that follow.
        cv::DebugLevel = 0;
        Materials::TearDown();
    }

    static CQVRenderer& R() { return r_GetRendererInterface(); }

    std::size_t Count(const std::string& call) const { return CallsStartingWith(call).size(); }
    // Finds the first call that begins with the given text. A missing call gives Calls().size(),
    // which is larger than every real index, so an order check also has to show that the later
    // call exists.
    std::size_t IndexOf(const std::string& call) const {
        const std::vector<std::string>& calls = Calls();
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].rfind(call, 0) == 0) return i;
        }
        return calls.size();
    }

    // The sink is a plain function with a user pointer, hence static with the fixture passed as
    // user. The description is stored before the nested render starts. reenter_ stays set during
    // that render, so it is the renderer's refusal that stops the two from calling each other
    // without end.
    static void Collect(const SceneDesc& desc, void* user) {
        auto* const self = static_cast<RendererInterface*>(user);
        self->scenes_.push_back(desc);
        if (self->reenter_) self->reentered_ = R().RenderCameraDefault(&self->camera_);
    }

    CCameraObject camera_;
    std::vector<SceneDesc> scenes_;
    std::size_t targetsBefore_ = 0;
    bool reenter_ = false;
    QVResult reentered_ = QV_OK;
};

// The level goes 1, 2, 1, 0. The device sees BeginScene on the first step and EndScene on the
// last, while the inner pair changes the counter alone. The third End3D finds level 0, reports the
// error and leaves the device alone.
TEST_F(RendererInterface, NestedLevelsOpenAndCloseTheSceneOnceAndAThirdEndIsReported) {
    cv::DebugLevel = 1;
    PrintCapture prints;
    EXPECT_EQ(R().Start3D(), QV_OK);
    EXPECT_EQ(R().Start3D(), QV_OK);
    EXPECT_EQ(Count("BeginScene()"), 1u);
    EXPECT_EQ(R().End3D(), QV_OK);
    EXPECT_EQ(Count("EndScene()"), 0u);
    EXPECT_TRUE(R().IsIn3D());
    EXPECT_EQ(R().End3D(), QV_OK);
    EXPECT_EQ(Count("EndScene()"), 1u);
    EXPECT_FALSE(R().IsIn3D());
    EXPECT_EQ(R().End3D(), QV_NOTIN3D);
    EXPECT_TRUE(prints.Contains("QV ERROR: End3D returned QV_NOTIN3D ( )"));
    EXPECT_EQ(Count("EndScene()"), 1u);
}

// The console values are set before the frame and read through the getters after Start3D, which is
// where they take effect. Each must differ from the value in force, or fewer than three ramps
// would be sent.
TEST_F(RendererInterface, StartHandsTheScreenSurfacesOverAndAppliesTheConsoleRamp) {
    Console("Brightness 0.25");
    Console("Contrast 1.5");
    Console("Gamma 2");
    ASSERT_EQ(R().Start3D(), QV_OK);
    const CRenderTarget* const screen = r_GetDevice().GetDefaultTarget();
    ASSERT_NE(screen, nullptr);
    EXPECT_NE(screen->GetScreenColour(), nullptr);
    EXPECT_NE(screen->GetScreenDepth(), nullptr);
    EXPECT_FLOAT_EQ(GetBrightness(), 0.25f);
    EXPECT_FLOAT_EQ(GetContrast(), 1.5f);
    EXPECT_FLOAT_EQ(GetGamma(), 2.0f);
    // One ramp per changed value.
    EXPECT_EQ(Count("SetGammaRamp("), 3u);
    ASSERT_EQ(R().End3D(), QV_OK);
    // Outside a frame the screen surfaces are let go by the next unmatched end.
    EXPECT_EQ(R().End3D(), QV_NOTIN3D);
    // The target object stays and is still readable here; what has gone is its surface pointer.
    EXPECT_EQ(screen->GetScreenColour(), nullptr);
}

TEST_F(RendererInterface, FlipClosesEveryLevelThenPresentsWaitsAndStartsTheRings) {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(R().Start3D(), QV_OK);
    // Steps noted during start-up and by the three Start3D calls are dropped, so the list compared
    // below holds what FlipScreen did.
    steps_.clear();
    EXPECT_EQ(R().FlipScreen(), QV_OK);
    EXPECT_FALSE(R().IsIn3D());
    EXPECT_EQ(R().GetNesting(), 0);
    EXPECT_EQ(Count("EndScene()"), 1u);
    EXPECT_LT(IndexOf("EndScene()"), IndexOf("Present("));
    // Needed beside the order check above: if Present were missing, IndexOf would return
    // Calls().size() and EndScene would still seem to come first.
    EXPECT_LT(IndexOf("Present("), Calls().size());
    EXPECT_EQ(steps_, std::vector<std::string>{"r_NewCustomRenderFrame"});
}

// The scene is begun on the device and not through Start3D, so no level was opened for it. Flip
// therefore has to go by the device's scene state as well as by its own count of levels.
TEST_F(RendererInterface, ASceneBegunElsewhereStillEndsAtFlip) {
    ASSERT_TRUE(r_GetDevice().BeginScene());
    EXPECT_EQ(R().FlipScreen(), QV_OK);
    EXPECT_FALSE(R().IsIn3D());
}

// The arguments are otherwise usable and no frame is open. The expected code thus also fixes the
// order of the checks: a renderer that is down answers QV_NOTINITIALIZED before the missing frame
// could give QV_NOTIN3D.
TEST_F(RendererInterface, SlotsThatNeedTheRendererRefuseWhileItIsDown) {
    g_RenderBridge.RendererUp = 0;
    const QVRigidTransform at;
    const float fov[2] = {1, 1};
    const float rect[4] = {0, 0, 1, 1};
    CQVObject* const list[1] = {&camera_};
    // A braced list is evaluated from first to last, so the index in a failure message is the
    // position here, counted from 0: call 6 is RenderCameraDefault.
    const std::vector<QVResult> results = {
        R().ClearRenderTarget(kClearColour, 0),
        R().Start3D(),
        R().End3D(),
        R().FlipScreen(),
        R().RenderView(at, at.pos, fov, rect, nullptr, 0),
        R().RenderViewNoStyle(at, at.pos, fov, rect, nullptr),
        R().RenderCameraDefault(&camera_),
        R().RenderViewStyle(at, at.pos, fov, true, rect, nullptr, "x"),
        R().RenderCameraStyle(&camera_, "x"),
        R().RenderCameraObjects(&camera_, list, 1),
        R().RenderCameraObjectsStyle(&camera_, list, 1, nullptr),
        R().MakeCubicEnvMap(at.pos, 64, "cube.dds"),
        R().MakeScreenShot("shot.bmp"),
    };
    for (std::size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], QV_NOTINITIALIZED) << "call " << i;
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(scenes_.empty());
}

TEST_F(RendererInterface, ViewportIsTheRectangleInPixelsRoundedAndKeptInsideTheTarget) {
    struct Case {
        float rect[4];
        std::int32_t viewport[4];
    };
    // A viewport holds left, top, right and bottom, not a size. In the third case 0.001 * 640 =
    // 0.64 rounds to 1 but 0.001 * 480 = 0.48 to 0, while 639.36 gives 639 and 479.52 gives 480.
    // In the fourth the edges at -320 and 960 are pulled in to 0 and 640. A NaN left edge becomes
    // 0 and an infinite bottom edge the full height.
    const Case cases[] = {
        {{0, 0, 1, 1}, {0, 0, 640, 480}},
        {{0.25f, 0.25f, 0.75f, 0.75f}, {160, 120, 480, 360}},
        {{0.001f, 0.001f, 0.999f, 0.999f}, {1, 0, 639, 480}},
        {{-0.5f, -1.0f, 1.5f, 2.0f}, {0, 0, 640, 480}},
        {{NAN, 0, 1, INFINITY}, {0, 0, 640, 480}},
    };
    ASSERT_EQ(R().Start3D(), QV_OK);
    const QVRigidTransform at;
    const float fov[2] = {1, 1};
    for (const Case& c : cases) {
        // Emptied for each case, so that entry 0 below belongs to this rectangle.
        scenes_.clear();
        ASSERT_EQ(R().RenderView(at, at.pos, fov, c.rect, nullptr, 0), QV_OK);
        ASSERT_EQ(scenes_.size(), 1u);
        EXPECT_EQ(std::vector<std::int32_t>(scenes_[0].viewport, scenes_[0].viewport + 4),
                  std::vector<std::int32_t>(c.viewport, c.viewport + 4))
            << c.rect[0] << " " << c.rect[1] << " " << c.rect[2] << " " << c.rect[3];
    }
}

TEST_F(RendererInterface, TheDescriptionCarriesTheCameraAmbientStyleSkyAndTarget) {
    // One value above the range, one below and one inside: the description gets 2 as 1, -1 as 0
    // and 0.5 unchanged.
    Console("Light_AmbientR 2");
    Console("Light_AmbientG -1");
    Console("Light_AmbientB 0.5");
    g_RenderBridge.GetSkyDef = &SkyScript::Get;
    camera_.pos = QVVector(5, 6, 7);
    camera_.rotation = QVRotation(0, 0.6f, 0, 0.8f);
    camera_.fovX = 1.2f;
    camera_.fovY = 0.9f;
    // Half of the 640-pixel screen, which puts the viewport's right edge at 320 below.
    camera_.SetRect(0, 0, 0.5f, 0.5f);
    ASSERT_EQ(R().Start3D(), QV_OK);
    ASSERT_EQ(R().RenderCameraDefault(&camera_), QV_OK);
    // The same camera with a named style. The default call must report full lighting, this one the
    // id that the technique table gives for the name.
    ASSERT_EQ(R().RenderCameraStyle(&camera_, "Unlit"), QV_OK);
    ASSERT_EQ(scenes_.size(), 2u);
    const SceneDesc& desc = scenes_[0];
    EXPECT_EQ(desc.ambient[0], 1.0f);
    EXPECT_EQ(desc.ambient[1], 0.0f);
    EXPECT_EQ(desc.ambient[2], 0.5f);
    EXPECT_EQ(desc.renderStyle, kRenderStyleFullLighting);
    EXPECT_EQ(scenes_[1].renderStyle, r_GetTechniqueId("Unlit"));
    EXPECT_EQ(desc.cameraPos.z, 7.0f);
    // The camera calls take no separate visibility point, so the camera's own position has to
    // serve for it.
    EXPECT_EQ(desc.visibilityPoint.x, 5.0f);
    EXPECT_EQ(desc.cameraRotation.w, 0.8f);
    EXPECT_EQ(desc.fov[0], 1.2f);
    EXPECT_EQ(desc.fov[1], 0.9f);
    EXPECT_EQ(desc.orthographic, 0);
    EXPECT_EQ(desc.clipPlane, nullptr);
    EXPECT_EQ(desc.explicitList, 0);
    EXPECT_EQ(desc.viewport[2], 320);
    EXPECT_EQ(desc.renderTarget, r_GetDevice().GetDefaultTarget());
    // Pointers are compared, not contents: the description refers to the callback's own array,
    // which must therefore outlive the render.
    EXPECT_EQ(desc.skyObjects, SkyScript::objects);
    EXPECT_EQ(desc.skyObjectCount, 2);
    EXPECT_EQ(desc.skyPos.y, 2.0f);
    EXPECT_EQ(desc.skyRotation.z, 0.6f);
    EXPECT_EQ(desc.skyRotation.w, 0.8f);
}

// A missing or empty list counts as nothing to draw: the call returns QV_OK and no description
// reaches the sink. The second half starts a render from within the sink to try the guard against
// nesting.
TEST_F(RendererInterface, ExplicitListsNeedObjectsAndARenderInsideARenderIsRefused) {
    ASSERT_EQ(R().Start3D(), QV_OK);
    // The same object twice on purpose: the list is passed on as given, with a count of 2 and
    // duplicates kept.
    CQVObject* const list[2] = {&camera_, &camera_};
    EXPECT_EQ(R().RenderCameraObjects(&camera_, nullptr, 2), QV_OK);
    EXPECT_EQ(R().RenderCameraObjectsStyle(&camera_, list, 0, nullptr), QV_OK);
    EXPECT_TRUE(scenes_.empty());
    EXPECT_EQ(R().RenderCameraObjects(&camera_, list, 2), QV_OK);
    ASSERT_EQ(scenes_.size(), 1u);
    EXPECT_EQ(scenes_[0].explicitList, 1);
    // The description points at the caller's array, so the array has to live until the render
    // returns.
    EXPECT_EQ(scenes_[0].explicitObjects, list);
    EXPECT_EQ(scenes_[0].explicitObjectCount, 2);

    reenter_ = true;
    EXPECT_EQ(R().RenderCameraDefault(&camera_), QV_OK);
    EXPECT_EQ(reentered_, QV_ERROR);
    // One scene from before plus the outer render. The refused inner call adds none, and the outer
    // one still returns QV_OK.
    EXPECT_EQ(scenes_.size(), 2u);
    reenter_ = false;
    // The guard is cleared again afterwards.
    EXPECT_EQ(R().RenderCameraDefault(&camera_), QV_OK);
    EXPECT_EQ(scenes_.size(), 3u);
}

TEST_F(RendererInterface, ViewsNeedAFrameAndCameraSlotsACamera) {
    // An object of another type. The camera calls must look at the type before they read camera
    // fields from it.
    CQVObject notCamera(OBJTYPE_MODEL);
    // The camera itself is valid, so the missing frame is the sole reason for the refusal.
    EXPECT_EQ(R().RenderCameraDefault(&camera_), QV_NOTIN3D);
    ASSERT_EQ(R().Start3D(), QV_OK);
    EXPECT_EQ(R().RenderCameraDefault(&notCamera), QV_INVALIDPARAMS);
    EXPECT_EQ(R().RenderCameraStyle(nullptr, nullptr), QV_INVALIDPARAMS);
    EXPECT_TRUE(scenes_.empty());

    // The nines show whether the output is written. Both conversions set it to zero even when they
    // refuse the camera, so a caller that ignores the result reads zeros and not leftovers.
    QVVector out(9, 9, 9);
    EXPECT_EQ(R().WorldPosToScreen(&notCamera, QVVector(0, 0, 1), &out), QV_INVALIDPARAMS);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.z, 0.0f);
    out = QVVector(9, 9, 9);
    const float screen[2] = {0.5f, 0.5f};
    EXPECT_EQ(R().ScreenPosToWorld(nullptr, screen, 1, &out), QV_INVALIDPARAMS);
    EXPECT_EQ(out.y, 0.0f);
}

// Without a sink, views go on to the scene renderer. The calls are cleared after Start3D, so the
// SetViewport counted below comes from the view and not from opening the frame.
TEST_F(RendererInterface, RealViewsReachTheSceneRenderer) {
    R().SetSceneSink(nullptr, nullptr);
    ASSERT_EQ(R().Start3D(), QV_OK);
    ClearCalls();
    ASSERT_EQ(R().RenderCameraDefault(&camera_), QV_OK);
    EXPECT_GT(Count("SetViewport("), 0u);
    EXPECT_EQ(R().End3D(), QV_OK);
}

// Runs each mix of field of view, rotation and point through both conversions. The z of the screen
// position carries the depth, and the way back needs it to place the point along its ray.
TEST(ViewCoords, ScreenToWorldUndoesWorldToScreenInFrontOfTheCamera) {
    const float fovs[] = {0.3f, 1.0f, 1.5707964f, 2.5f};
    // Rotations are unit quaternions. In the last one w is the square root of 1 - 0.04 - 0.09 -
    // 0.01 = 0.86, about 0.92736.
    const QVRotation rotations[] = {QVRotation(), QVRotation(0, 0.7071068f, 0, 0.7071068f),
                                    QVRotation(0.2f, 0.3f, -0.1f, 0.9273618f)};
    const QVVector points[] = {QVVector(0.1f, -0.2f, 3.0f), QVVector(-1.0f, 0.5f, 0.8f), QVVector(0, 0, 10)};
    for (const float fov : fovs) {
        for (const QVRotation& rotation : rotations) {
            const CameraView camera{QVVector(4, -2, 1), rotation, fov, fov * 0.75f};
            for (const QVVector& local : points) {
                // The points are given in camera space with positive z and turned into the world
                // here, so they lie in front of the camera for every rotation. The assertion on
                // screen.z relies on that.
                const QVVector world = camera.pos + rotation.RotateVector(local);
                const QVVector screen = r_WorldToScreen(camera, world);
                ASSERT_GT(screen.z, 0.0f);
                const QVVector back = r_ScreenToWorld(camera, screen.x, screen.y, screen.z);
                EXPECT_NEAR(back.x, world.x, 1e-3f) << fov;
                EXPECT_NEAR(back.y, world.y, 1e-3f) << fov;
                EXPECT_NEAR(back.z, world.z, 1e-3f) << fov;
            }
        }
    }
}

TEST(ViewCoords, CornersPlaneAndBehind) {
    // A field of view of a quarter turn has a half angle whose tangent is 1, so at depth 1 the
    // view reaches from -1 to 1. The point (-1, 1, 1) is then the top left corner, screen (0, 0),
    // with y growing downwards.
    const CameraView camera{QVVector(), QVRotation(), 1.5707964f, 1.5707964f};
    const QVVector topLeft = r_WorldToScreen(camera, QVVector(-1, 1, 1));
    EXPECT_NEAR(topLeft.x, 0.0f, 1e-6f);
    EXPECT_NEAR(topLeft.y, 0.0f, 1e-6f);
    // Depth 0 leaves nothing to divide by. The result is the middle of the screen with z = 0, not
    // an infinity.
    const QVVector inPlane = r_WorldToScreen(camera, QVVector(3, 4, 0));
    EXPECT_EQ(inPlane.x, 0.5f);
    EXPECT_EQ(inPlane.y, 0.5f);
    EXPECT_EQ(inPlane.z, 0.0f);
    // Behind the camera the point mirrors.
    const QVVector behind = r_WorldToScreen(camera, QVVector(-1, 1, -1));
    // With z = -1 both ratios change sign, so the top left corner turns into the bottom right one.
    // The position looks like a visible one; the negative z is what tells a caller that the point
    // is behind.
    EXPECT_NEAR(behind.x, 1.0f, 1e-6f);
    EXPECT_NEAR(behind.y, 1.0f, 1e-6f);
    EXPECT_EQ(behind.z, -1.0f);
}

// Rectangles are fractions of each target and reach the device in pixels: 0.25 and 0.75 of 256 x
// 128 give (64,32,192,96). Edges in the wrong order are swapped. An edge outside 0 to 1, an empty
// width, a NaN, or a copy within one target is refused.
TEST_F(RendererInterface, CopyRenderTargetChecksRectanglesAndChoosesTheFilterFromTheCaps) {
    CRenderTarget* a = nullptr;
    CRenderTarget* b = nullptr;
    ASSERT_EQ(R().CreateRenderTarget(256, 128, 0, &a), QV_OK);
    ASSERT_EQ(R().CreateRenderTarget(128, 64, 0, &b), QV_OK);
    struct Case {
        float from[4];
        float to[4];
        bool sameTarget;
        QVResult result;
        const char* stretch;  // null: nothing reaches the device
    };
    // The last case copies between two quarters that do not overlap, so it is the shared target
    // that gets it refused and not the rectangles.
    const Case cases[] = {
        {{0.25f, 0.25f, 0.75f, 0.75f}, {0, 0, 1, 1}, false, QV_OK, "StretchRect((64,32,192,96), (0,0,128,64), 1)"},
        {{0.75f, 0.75f, 0.25f, 0.25f}, {0, 0, 1, 1}, false, QV_OK, "StretchRect((64,32,192,96), (0,0,128,64), 1)"},
        {{0, 0, 1.0001f, 1}, {0, 0, 1, 1}, false, QV_INVALIDPARAMS, nullptr},
        {{0, 0, 1, 1}, {0, -0.1f, 1, 1}, false, QV_INVALIDPARAMS, nullptr},
        {{0.5f, 0, 0.5f, 1}, {0, 0, 1, 1}, false, QV_INVALIDPARAMS, nullptr},
        {{0, 0, 1, NAN}, {0, 0, 1, 1}, false, QV_INVALIDPARAMS, nullptr},
        {{0, 0, 0.5f, 0.5f}, {0.5f, 0.5f, 1, 1}, true, QV_INVALIDPARAMS, nullptr},
    };
    for (const Case& c : cases) {
        ClearCalls();
        EXPECT_EQ(R().CopyRenderTarget(a, c.from, c.sameTarget ? a : b, c.to), c.result);
        const std::vector<std::string> stretches = CallsStartingWith("StretchRect(");
        if (c.stretch) {
            ASSERT_EQ(stretches.size(), 1u);
            // Compared as a prefix, since the recorded call may go on after the filter.
            EXPECT_EQ(stretches[0].rfind(c.stretch, 0), 0u) << stretches[0];
        } else {
            // Stronger than finding no stretch: a refused copy must not make any device call at
            // all.
            EXPECT_TRUE(Calls().empty()) << Calls().front();
        }
    }
    R().ReleaseRenderTarget(a);
    R().ReleaseRenderTarget(b);
}

// The source is always 64 x 64 pixels. A 32 x 32 destination needs the cap for point shrinking,
// 128 x 128 the one for point enlarging, and 128 x 32 both, since it grows in one direction and
// shrinks in the other. If a needed cap is missing, the filter is TEXF_NONE.
TEST_F(RendererInterface, CopyFilterIsPointOnlyWithEveryNeededCap) {
    struct Case {
        std::uint32_t caps;
        float to[4];
        gfx::TextureFilterType filter;
    };
    const Case cases[] = {
        {gfx::caps::PTFILTER_MINFPOINT, {0, 0, 0.25f, 0.25f}, gfx::TEXF_POINT},          // smaller
        {gfx::caps::PTFILTER_MAGFPOINT, {0, 0, 0.25f, 0.25f}, gfx::TEXF_NONE},
        {gfx::caps::PTFILTER_MAGFPOINT, {0, 0, 1, 1}, gfx::TEXF_POINT},                  // larger
        {gfx::caps::PTFILTER_MINFPOINT, {0, 0, 1, 0.25f}, gfx::TEXF_NONE},               // wider, lower
        {gfx::caps::PTFILTER_MINFPOINT | gfx::caps::PTFILTER_MAGFPOINT, {0, 0, 1, 0.25f}, gfx::TEXF_POINT},
    };
    CRenderTarget* a = nullptr;
    CRenderTarget* b = nullptr;
    ASSERT_EQ(R().CreateRenderTarget(128, 128, 0, &a), QV_OK);
    ASSERT_EQ(R().CreateRenderTarget(128, 128, 0, &b), QV_OK);
    const float half[4] = {0, 0, 0.5f, 0.5f};
    // A copy by value, because the cases below overwrite the device's own record; the copy goes
    // back at the end.
    const gfx::Caps saved = r_GetDevice().GetCaps();
    for (const Case& c : cases) {
        // GetCaps returns a reference to the record the device uses, so writing through it changes
        // what the next copy sees.
        const_cast<gfx::Caps&>(r_GetDevice().GetCaps()).stretchRectFilterCaps = c.caps;
        ClearCalls();
        EXPECT_EQ(R().CopyRenderTarget(a, half, b, c.to), QV_OK);
        const std::vector<std::string> stretches = CallsStartingWith("StretchRect(");
        ASSERT_EQ(stretches.size(), 1u);
        // The filter is the last argument, so the comma before it and the closing bracket after it
        // keep a rectangle's number from matching.
        const std::string suffix = ", " + std::to_string(c.filter) + ")";
        EXPECT_NE(stretches[0].find(suffix), std::string::npos) << stretches[0];
    }
    const_cast<gfx::Caps&>(r_GetDevice().GetCaps()) = saved;
    R().ReleaseRenderTarget(a);
    R().ReleaseRenderTarget(b);
}

TEST_F(RendererInterface, SetRenderTargetBindsKeepsAndFallsBackToTheScreen) {
    CRenderTarget* target = nullptr;
    // The caller may not ask for the screen flag. On refusal the output stays null, so there is
    // nothing to release.
    EXPECT_EQ(R().CreateRenderTarget(64, 64, kRenderTargetScreenFlag, &target), QV_INVALIDPARAMS);
    EXPECT_EQ(target, nullptr);
    ASSERT_EQ(R().CreateRenderTarget(64, 64, 0, &target), QV_OK);

    EXPECT_EQ(R().SetRenderTarget(target, 0), QV_NOTIN3D);
    EXPECT_EQ(R().SetRenderTargetScreen(), QV_NOTIN3D);
    ASSERT_EQ(R().Start3D(), QV_OK);
    ClearCalls();
    EXPECT_EQ(R().SetRenderTarget(target, 0), QV_OK);
    EXPECT_EQ(Count("SetRenderTarget(0, 64x64)"), 1u);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    EXPECT_EQ(R().GetRenderTargetDims(&width, &height), QV_OK);
    EXPECT_EQ(width, 64u);
    ClearCalls();
    EXPECT_EQ(R().SetRenderTarget(target, 0), QV_OK);
    // Binding the target that is already current sends nothing to the device.
    EXPECT_TRUE(Calls().empty());
    CRenderTarget* const current = R().GetRenderTarget();
    EXPECT_EQ(current, target);
    // GetRenderTarget hands out a reference of its own, which the caller must give back; otherwise
    // the count at the end of the test would not return to its start.
    R().ReleaseRenderTarget(current);

    // A null target is an error, and it also unbinds the current one. GetRenderTarget returns null
    // while the screen is bound.
    EXPECT_EQ(R().SetRenderTarget(nullptr, 0), QV_INVALIDPARAMS);
    EXPECT_EQ(R().GetRenderTarget(), nullptr);
    // The frame's last end returns to the screen.
    EXPECT_EQ(R().SetRenderTarget(target, 0), QV_OK);
    EXPECT_EQ(R().End3D(), QV_OK);
    EXPECT_EQ(R().GetRenderTarget(), nullptr);

    // A target without its surfaces cannot be bound: the screen comes back.
    ASSERT_EQ(R().Start3D(), QV_OK);
    CRenderTarget* other = nullptr;
    ASSERT_EQ(R().CreateRenderTarget(32, 32, 0, &other), QV_OK);
    EXPECT_EQ(R().SetRenderTarget(target, 0), QV_OK);
    // Drops the surfaces but keeps the object, so binding gets as far as the device targets and
    // fails there. The target bound before does not stay either: the dimensions below are the
    // screen's.
    other->Clear();
    EXPECT_EQ(R().SetRenderTarget(other, 0), QV_ERROR);
    EXPECT_EQ(R().GetRenderTarget(), nullptr);
    EXPECT_EQ(R().GetRenderTargetDims(&width, &height), QV_OK);
    EXPECT_EQ(width, 640u);
    R().ReleaseRenderTarget(other);
    R().ReleaseRenderTarget(target);
    // Equal counts show that the renderer kept no reference from the binds, the fallback or the
    // end of the frame.
    EXPECT_EQ(CRenderTargetMgr::Get().Count(), targetsBefore_);
}

TEST_F(RendererInterface, ShutdownInsideAFrameLetsTheCurrentTargetGo) {
    CRenderTarget* target = nullptr;
    ASSERT_EQ(R().CreateRenderTarget(64, 64, 0, &target), QV_OK);
    ASSERT_EQ(R().Start3D(), QV_OK);
    ASSERT_EQ(R().SetRenderTarget(target, 0), QV_OK);
    // The test's own reference goes while the target is bound. The count stays one higher, so the
    // renderer holds a reference itself, and shutting down in the middle of the frame has to
    // release it.
    R().ReleaseRenderTarget(target);
    EXPECT_EQ(CRenderTargetMgr::Get().Count(), targetsBefore_ + 1);
    r_ShutdownRenderer();
    // The default target goes with the device; nothing else is left.
    EXPECT_EQ(CRenderTargetMgr::Get().Count(), 0u);
    EXPECT_EQ(R().GetRenderTarget(), nullptr);
}

// Two lifetimes are followed here: the handle's, by its reference count, and the target's, which
// the handle keeps alive until its target is replaced or the handle goes.
TEST_F(RendererInterface, TargetTextureHandlesHoldTheirTargetAndReportUse) {
    CRenderTarget* target = nullptr;
    ASSERT_EQ(R().CreateRenderTarget(32, 32, 0, &target), QV_OK);
    EXPECT_EQ(R().CreateRenderTargetTexture(nullptr), nullptr);
    CRenderTargetTexture* const handle = R().CreateRenderTargetTexture(target);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->target, target);
    // Starts at 7 so that a written 0 can be told from an untouched value. The call with a null
    // handle must write 0 too, although it fails.
    std::uint8_t used = 7;
    EXPECT_EQ(R().GetRenderTargetTextureUsed(handle, &used), QV_OK);
    EXPECT_EQ(used, 0);
    used = 7;
    EXPECT_EQ(R().GetRenderTargetTextureUsed(nullptr, &used), QV_INVALIDPARAMS);
    EXPECT_EQ(used, 0);
    handle->used = 1;
    EXPECT_EQ(R().ClearRenderTargetTextureUsed(handle), QV_OK);
    EXPECT_EQ(handle->used, 0);
    // The game's reference goes; the handle's keeps the target alive.
    R().ReleaseRenderTarget(target);
    EXPECT_EQ(CRenderTargetMgr::Get().Count(), targetsBefore_ + 1);
    EXPECT_EQ(R().AddRefRenderTargetTexture(handle), QV_OK);
    // Undoes the reference added on the line before. The first one is left, so the handle and its
    // target stay.
    EXPECT_EQ(R().ReleaseRenderTargetTexture(handle), QV_OK);
    EXPECT_EQ(CRenderTargetMgr::Get().Count(), targetsBefore_ + 1);
    // Taking the target out releases it at once, while the handle lives on without one until its
    // last release.
    EXPECT_EQ(R().SetRenderTargetTextureTarget(handle, nullptr), QV_OK);
    EXPECT_EQ(CRenderTargetMgr::Get().Count(), targetsBefore_);
    EXPECT_EQ(R().ReleaseRenderTargetTexture(handle), QV_OK);
}

TEST_F(RendererInterface, AHandleAMaterialHoldsGoesWithTheMaterialsLastUse) {
    CMaterial* const material = R().CreateMaterial(Write("wall", material_test::WallMaterial()).c_str());
    ASSERT_NE(material, nullptr);
    CRenderTarget* target = nullptr;
    ASSERT_EQ(R().CreateRenderTarget(32, 32, 0, &target), QV_OK);
    CRenderTargetTexture* const handle = R().CreateRenderTargetTexture(target);
    ASSERT_NE(handle, nullptr);
    // From here on the target is kept alive through the handle alone.
    R().ReleaseRenderTarget(target);
    EXPECT_EQ(R().SetMaterialTextureRenderTargetTexture(material, "tDiffuse", handle), QV_OK);
    CRenderTargetTexture* back = nullptr;
    EXPECT_EQ(R().GetMaterialTextureRenderTargetTexture(material, "tDiffuse", &back), QV_OK);
    EXPECT_EQ(back, handle);
    // One reference from creating the handle, one held by the material and one given out by the
    // getter. The next two releases leave the material's.
    EXPECT_EQ(handle->references, 3);
    R().ReleaseRenderTargetTexture(back);
    R().ReleaseRenderTargetTexture(handle);
    EXPECT_EQ(CRenderTargetMgr::Get().Count(), targetsBefore_ + 1);
    // Back to the file's value: the material's reference was the last.
    EXPECT_EQ(R().ResetMaterialParam(material, "tDiffuse"), QV_OK);
    EXPECT_EQ(CRenderTargetMgr::Get().Count(), targetsBefore_);
    R().ReleaseMaterial(material);
    CMaterialMgr::Instance().FreeUnused();
}

// Alpha is the top byte, then red, green and blue. Components are clamped to 0 to 1 and scaled by
// 255 with the fraction dropped: 0.5 gives 127.5 and so 0x7F, 0.2 gives 51 = 0x33. NaN packs as 0.
TEST(DecalColour, PackingClampsEachComponent) {
    struct Case {
        float r, g, b, a;
        std::uint32_t packed;
    };
    const Case cases[] = {
        {1, 0, 0, 1, 0xFFFF0000u},
        {2, -1, 0.5f, 1, 0xFFFF007Fu},
        {0, 0, 0, 0, 0},
        {NAN, 1, 1, 1, 0xFF00FFFFu},
        {0.2f, 0.4f, 0.6f, 0.8f, 0xCC336699u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(r_PackDecalColour(c.r, c.g, c.b, c.a), c.packed) << c.r << " " << c.g << " " << c.b << " " << c.a;
    }
    float r = 0, g = 0, b = 0, a = 0;
    r_UnpackDecalColour(0xFFFF0000u, &r, &g, &b, &a);
    // Exact comparison works because a byte of 255 must unpack to exactly 1 and a byte of 0 to
    // exactly 0.
    EXPECT_EQ(r, 1.0f);
    EXPECT_EQ(g, 0.0f);
    EXPECT_EQ(b, 0.0f);
    EXPECT_EQ(a, 1.0f);
}

// Goes through the parameter calls kind by kind. A setter or getter must match the kind that the
// material declares for the name; it does not convert, and a mismatch gives QV_INVALIDPARAMS.
TEST_F(RendererInterface, MaterialSlotsByKind) {
    CMaterial* const material = R().CreateMaterial(Write("wall", material_test::WallMaterial()).c_str());
    ASSERT_NE(material, nullptr);
    float f = 0;
    EXPECT_EQ(R().SetMaterialFloat(material, "fShine", 2.5f), QV_OK);
    EXPECT_EQ(R().GetMaterialFloat(material, "fShine", &f), QV_OK);
    EXPECT_EQ(f, 2.5f);
    // iCount is an integer parameter, so the float setter refuses it. The value read further down
    // is still the file's -7.
    EXPECT_EQ(R().SetMaterialFloat(material, "iCount", 1), QV_INVALIDPARAMS);
    EXPECT_EQ(R().SetMaterialFloat(nullptr, "fShine", 1), QV_INVALIDPARAMS);
    // Bools are taken from the low byte: 0x100 has a low byte of 0, so the flag reads back as
    // false.
    EXPECT_EQ(R().SetMaterialBool(material, "bLit", 0x100), QV_OK);
    std::uint8_t flag = 9;
    EXPECT_EQ(R().GetMaterialBool(material, "bLit", &flag), QV_OK);
    EXPECT_EQ(flag, 0);
    std::int32_t i = 0;
    EXPECT_EQ(R().GetMaterialInt(material, "iCount", &i), QV_OK);
    EXPECT_EQ(i, -7);
    float v4[4] = {};
    EXPECT_EQ(R().GetMaterialVector4(material, "vColour", v4), QV_OK);
    EXPECT_EQ(v4[3], 0.4f);
    // The same parameter that the four-component getter has just read; the shorter vector is a
    // kind of its own.
    EXPECT_EQ(R().GetMaterialVector(material, "vColour", v4), QV_INVALIDPARAMS);
    float m[16] = {};
    EXPECT_EQ(R().SetMaterialMatrix(material, "vTint", m), QV_INVALIDPARAMS);
    EXPECT_EQ(R().SetMaterialTextureFile(material, "vTint", "a.dds"), QV_INVALIDPARAMS);
    CRenderTarget* target = nullptr;
    ASSERT_EQ(R().CreateRenderTarget(32, 32, 0, &target), QV_OK);
    EXPECT_EQ(R().SetMaterialTextureRenderTarget(material, "tDiffuse", target), QV_OK);
    CRenderTarget* back = nullptr;
    EXPECT_EQ(R().GetMaterialTextureRenderTarget(material, "tDiffuse", &back), QV_OK);
    EXPECT_EQ(back, target);
    R().ReleaseRenderTarget(back);
    CRenderTargetTexture* handle = nullptr;
    // The parameter holds a plain target and no handle. That is not an error: the call succeeds
    // and returns null.
    EXPECT_EQ(R().GetMaterialTextureRenderTargetTexture(material, "tDiffuse", &handle), QV_OK);
    EXPECT_EQ(handle, nullptr);
    char anim[16] = "x";
    EXPECT_EQ(R().GetMaterialTextureAnimName(material, "tDiffuse", anim, sizeof(anim)), QV_INVALIDPARAMS);
    EXPECT_EQ(R().ResetMaterialParam(material, "tDiffuse"), QV_OK);
    EXPECT_EQ(R().ResetMaterialParam(material, "nothing"), QV_INVALIDPARAMS);
    R().ReleaseRenderTarget(target);

    struct NameCase {
        std::uint32_t length;
        std::string name;
    };
    const std::string full = "materials\\wall.Mat00";
    // The length includes the terminator: 64 holds the whole name, 5 leaves room for four
    // characters, and 1 for the terminator alone.
    const NameCase names[] = {{64, full}, {5, full.substr(0, 4)}, {1, ""}};
    for (const NameCase& c : names) {
        char buffer[64];
        // Filled with a visible character, so a name cut short without its terminator would run on
        // into the z's and fail the comparison.
        std::fill(buffer, buffer + sizeof(buffer), 'z');
        EXPECT_EQ(R().GetMaterialName(material, buffer, c.length), QV_OK);
        EXPECT_EQ(std::string(buffer), c.name);
    }
    char buffer[8] = "keep";
    EXPECT_EQ(R().GetMaterialName(nullptr, buffer, sizeof(buffer)), QV_INVALIDPARAMS);
    // A refused material still leaves an empty string, so the old text cannot be taken for a name.
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(R().GetMaterialName(material, nullptr, 8), QV_INVALIDPARAMS);

    const std::uint32_t uses = material->GetUseCount();
    R().AddRefMaterial(material);
    EXPECT_EQ(material->GetUseCount(), uses + 1);
    R().ReleaseMaterial(material);
    // The first release undoes the AddRef above, this one gives up the reference from
    // CreateMaterial. The object is still read on the next line, so it must outlast this call
    // until FreeUnused.
    R().ReleaseMaterial(material);
    EXPECT_EQ(material->GetUseCount(), uses - 1);
    CMaterialMgr::Instance().FreeUnused();
}

TEST_F(RendererInterface, EverySlotRefusesNullArgumentsWithoutTouchingTheDevice) {
    // A frame is open, so the calls that need one cannot fail for lack of it and must reject their
    // arguments instead.
    ASSERT_EQ(R().Start3D(), QV_OK);
    ClearCalls();
    CQVObject model(OBJTYPE_MODEL);
    CQVObject plain(OBJTYPE_OBJECT);
    const float m[16] = {};
    float out[16] = {};
    std::uint8_t byte = 0;
    std::int32_t i = 0;
    std::uint32_t count = 4;
    // Not a real decal, just a pointer that is not null. The check further down for null shows
    // that a refused CreateModelDecal clears its output.
    ModelDecal* decal = reinterpret_cast<ModelDecal*>(&count);
    ModelDecal* decals[4] = {};
    CMaterial* material = reinterpret_cast<CMaterial*>(&count);
    // Beside null arguments, the table tries a depth bias index of 8, which is out of range, and
    // an object that is not a model for the decal calls. The calls run in the order listed, while
    // the table is built.
    const std::vector<std::pair<const char*, QVResult>> results = {
        {"GetRenderStats", R().GetRenderStats(nullptr)},
        {"SetObjectDepthBiasIndex", R().SetObjectDepthBiasIndex(nullptr, 1)},
        {"SetObjectDepthBiasIndex 8", R().SetObjectDepthBiasIndex(&model, 8)},
        {"WorldPosToScreen", R().WorldPosToScreen(nullptr, QVVector(), nullptr)},
        {"ScreenPosToWorld", R().ScreenPosToWorld(&camera_, nullptr, 1, nullptr)},
        {"RenderView", R().RenderView(QVRigidTransform(), QVVector(), nullptr, nullptr, nullptr, 0)},
        {"CreateRenderTarget", R().CreateRenderTarget(8, 8, 0, nullptr)},
        {"AddRefRenderTarget", R().AddRefRenderTarget(nullptr)},
        {"ReleaseRenderTarget", R().ReleaseRenderTarget(nullptr)},
        {"CopyRenderTarget", R().CopyRenderTarget(nullptr, nullptr, nullptr, nullptr)},
        {"AddRefRenderTargetTexture", R().AddRefRenderTargetTexture(nullptr)},
        {"ReleaseRenderTargetTexture", R().ReleaseRenderTargetTexture(nullptr)},
        {"ClearRenderTargetTextureUsed", R().ClearRenderTargetTextureUsed(nullptr)},
        {"SetRenderTargetTextureTarget", R().SetRenderTargetTextureTarget(nullptr, nullptr)},
        {"GetMaterialName", R().GetMaterialName(nullptr, nullptr, 0)},
        {"SetMaterialVector", R().SetMaterialVector(nullptr, "v", m)},
        {"SetMaterialVector4", R().SetMaterialVector4(nullptr, "v", m)},
        {"SetMaterialTexture", R().SetMaterialTexture(nullptr, "t", nullptr)},
        {"SetMaterialTextureFile", R().SetMaterialTextureFile(nullptr, "t", "a.dds")},
        {"SetMaterialTextureRenderTarget", R().SetMaterialTextureRenderTarget(nullptr, "t", nullptr)},
        {"SetMaterialTextureRenderTargetTexture", R().SetMaterialTextureRenderTargetTexture(nullptr, "t", nullptr)},
        {"SetMaterialTextureVideo", R().SetMaterialTextureVideo(nullptr, "t", nullptr)},
        {"SetMaterialInt", R().SetMaterialInt(nullptr, "i", 1)},
        {"GetMaterialMatrix", R().GetMaterialMatrix(nullptr, "m", out)},
        {"GetMaterialTexture", R().GetMaterialTexture(nullptr, "t", nullptr)},
        {"GetMaterialTextureAnimName", R().GetMaterialTextureAnimName(nullptr, "t", nullptr, 0)},
        {"GetMaterialTextureRenderTarget", R().GetMaterialTextureRenderTarget(nullptr, "t", nullptr)},
        {"GetMaterialTextureRenderTargetTexture", R().GetMaterialTextureRenderTargetTexture(nullptr, "t", nullptr)},
        {"GetMaterialTextureVideo", R().GetMaterialTextureVideo(nullptr, "t", nullptr)},
        {"GetMaterialInt", R().GetMaterialInt(nullptr, "i", &i)},
        {"ResetMaterialParam", R().ResetMaterialParam(nullptr, "x")},
        {"CreateModelDecal object", R().CreateModelDecal(&plain, m, material, false, 0, &decal)},
        {"CreateModelDecal material", R().CreateModelDecal(&model, m, nullptr, false, 0, &decal)},
        {"RemoveModelDecal", R().RemoveModelDecal(nullptr)},
        {"GetModelDecals", R().GetModelDecals(&plain, decals, &count)},
        {"GetModelDecalModel", R().GetModelDecalModel(nullptr, nullptr)},
        {"AttachModelDecal", R().AttachModelDecal(nullptr, &model)},
        {"GetModelDecalTransform", R().GetModelDecalTransform(nullptr, out)},
        {"SetModelDecalTransform", R().SetModelDecalTransform(nullptr, m)},
        {"GetModelDecalMaterial", R().GetModelDecalMaterial(nullptr, nullptr)},
        {"SetModelDecalMaterial", R().SetModelDecalMaterial(nullptr, nullptr)},
        {"GetModelDecalUseColour", R().GetModelDecalUseColour(nullptr, &byte)},
        {"SetModelDecalUseColour", R().SetModelDecalUseColour(nullptr, 1)},
        {"GetModelDecalColour", R().GetModelDecalColour(nullptr, nullptr, nullptr, nullptr, nullptr)},
        {"SetModelDecalColour", R().SetModelDecalColour(nullptr, 1, 1, 1, 1)},
    };
    for (const auto& [name, result] : results) EXPECT_EQ(result, QV_INVALIDPARAMS) << name;
    EXPECT_EQ(decal, nullptr);
    EXPECT_EQ(R().CreateRenderTargetTexture(nullptr), nullptr);
    EXPECT_EQ(R().CreateMaterial(nullptr), nullptr);
    EXPECT_EQ(R().CloneMaterial(nullptr), nullptr);
    // Materials differ from targets here: adding or releasing a reference on null is accepted and
    // does nothing.
    EXPECT_EQ(R().ReleaseMaterial(nullptr), QV_OK);
    EXPECT_EQ(R().AddRefMaterial(nullptr), QV_OK);
    // A model without render data lists none.
    count = 4;
    // No render data is an ordinary state and not an error. The count goes in as the array's
    // capacity, 4, and comes back as the number listed, 0.
    EXPECT_EQ(R().GetModelDecals(&model, decals, &count), QV_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(Calls().empty()) << Calls().front();
    EXPECT_TRUE(scenes_.empty());
    // None of the refused calls may open or close a level, so the single Start3D from above still
    // stands.
    EXPECT_EQ(R().GetNesting(), 1);
    EXPECT_EQ(R().GetRenderTarget(), nullptr);
}

TEST_F(RendererInterface, StatisticsAndDepthBiasSlots) {
    RenderStats mine;
    RenderStats* current = nullptr;
    EXPECT_EQ(R().SetRenderStats(&mine), QV_OK);
    EXPECT_EQ(R().GetRenderStats(&current), QV_OK);
    EXPECT_EQ(current, &mine);
    // The interface keeps the address of the caller's object, so it has to be taken back before
    // that object goes out of scope. Null selects the built-in statistics.
    EXPECT_EQ(R().SetRenderStats(nullptr), QV_OK);
    EXPECT_EQ(R().GetRenderStats(&current), QV_OK);
    EXPECT_EQ(current, &GetRenderStatsHolder().GetBuiltIn());
    EXPECT_EQ(R().SetDepthBias(7, 1, 2), QV_OK);
    // Index 7 is accepted while 0 and 8 are refused, which marks both ends of the range. The
    // refusal is QV_ERROR here, whereas the object call in the previous test gives
    // QV_INVALIDPARAMS for 8.
    EXPECT_EQ(R().SetDepthBias(0, 1, 2), QV_ERROR);
    EXPECT_EQ(R().SetDepthBias(8, 1, 2), QV_ERROR);
    CQVObject model(OBJTYPE_MODEL);
    EXPECT_EQ(R().SetObjectDepthBiasIndex(&model, 7), QV_OK);
    EXPECT_EQ(model.renderExtras.depthBiasIndex, 7);
}

TEST_F(RendererInterface, CubeMapsAndScreenshotsAnswerOkWhateverTheyDid) {
    steps_.clear();
    EXPECT_EQ(R().MakeScreenShot("shot.bmp"), QV_OK);
    EXPECT_EQ(R().MakeCubicEnvMap(QVVector(), 64, "cube.dds"), QV_OK);
    ASSERT_EQ(R().Start3D(), QV_OK);
    // Inside a frame the cube map is refused before any work starts, so its step appears once in
    // the list below although it was asked for twice.
    EXPECT_EQ(R().MakeCubicEnvMap(QVVector(), 64, "cube.dds"), QV_ALREADYIN3D);
    EXPECT_EQ(steps_, (std::vector<std::string>{"r_ScreenShot", "r_MakeCubicEnvMap"}));
    EXPECT_EQ(R().StoreRenderTargetFrame(0), QV_OK);
}

// Has no device set-up of its own: the test changes the adapter script first and then asks for the
// modes without starting the renderer.
class RendererModes : public render_test::Renderer {};

TEST_F(RendererModes, ListIsInReverseEnumerationOrder) {
    gfx::recording::Script& script = render_test::FactoryScript();
    script.adapters.resize(1);
    gfx::recording::Adapter& adapter = script.adapters[0];
    adapter.modes.clear();
    // Ascending widths, so the reversed order is easy to see. The heights come out as 480, 600 and
    // 768.
    for (const std::uint32_t width : {640u, 800u, 1024u}) {
        gfx::DisplayMode mode;
        mode.width = width;
        mode.height = width * 3 / 4;
        mode.refreshRate = 60;
        mode.format = gfx::FMT_X8R8G8B8;
        adapter.modes.push_back(mode);
    }
    RenderMode* const list = r_GetRendererInterface().GetRenderModes();
    ASSERT_NE(list, nullptr);
    std::vector<std::uint32_t> widths;
    for (const RenderMode* mode = list; mode; mode = mode->next) {
        widths.push_back(mode->ScreenWidth);
        EXPECT_EQ(mode->BitDepth, 32u);
        // The last byte of the name must be zero, so even a name that fills the array ends inside
        // it.
        EXPECT_EQ(mode->DeviceName[sizeof(mode->DeviceName) - 1], '\0');
    }
    EXPECT_EQ(widths, (std::vector<std::uint32_t>{1024, 800, 640}));
    // Returns null, so a caller can assign the result back to its list pointer. The widths were
    // copied out beforehand because the entries are gone after this.
    EXPECT_EQ(r_GetRendererInterface().FreeRenderModes(list), nullptr);
    // The modes were read without a Start, so the test takes the shell down itself.
    r_GetShell().Term();
}

}  // namespace
