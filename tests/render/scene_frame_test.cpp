// One view through RenderScene on the recording device: the refusals, the
// statistics, the device state it leaves, the frame constants, the user clip
// plane, the pass dispatch and the marks the passes see.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render/console/render_console_vars.h"
#include "render/effects/global_shader_params.h"
#include "render/scene/depth_bias.h"
#include "render/scene/render_stats.h"
#include "render/scene/saved_render_state.h"
#include "render/scene/scene_math.h"
#include "render/scene_support/scene_fixture.h"

namespace {

using scene_test::CameraDesc;
using scene_test::SceneFixture;

// Plain TEST with no fixture, so nothing here starts a device. The ASSERT guards that
// precondition: with a device left alive by another test, the refusals below would no longer show
// that the missing device is their cause.
TEST(SceneRefusals, NoDeviceRefusesEveryDescription) {
    ASSERT_FALSE(r_GetDevice().Exists());
    const CameraDesc camera;
    EXPECT_FALSE(RenderScene(&camera.desc));
    EXPECT_FALSE(RenderScene(nullptr));
}

TEST_F(SceneFixture, RefusesWithoutADescriptionOrOutsideAScene) {
    // Both refusals must come before the statistics are touched, so the count is taken ahead of
    // them and compared at the end.
    const std::uint32_t count = GetRenderStatsHolder().GetBuiltIn().count;
    EXPECT_FALSE(RenderScene(nullptr));
    EXPECT_TRUE(Calls().empty());
    // The description passed next is a good one, which leaves the ended scene as the sole ground
    // for refusal. ClearCalls drops whatever ending the scene recorded, so the empty log speaks
    // for RenderScene alone.
    ASSERT_TRUE(r_GetDevice().EndScene());
    ClearCalls();
    const CameraDesc camera;
    EXPECT_FALSE(RenderScene(&camera.desc));
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(GetRenderStatsHolder().GetBuiltIn().count, count);
    EXPECT_TRUE(Views().empty());
}

TEST_F(SceneFixture, StatisticsAreResetPerViewAndCarryTheTextureMemory) {
    RenderStatsHolder& holder = GetRenderStatsHolder();
    RenderStats& builtIn = holder.GetBuiltIn();
    const CameraDesc camera;
    const std::uint32_t before = builtIn.count;
    ASSERT_TRUE(RenderScene(&camera.desc));
    ASSERT_TRUE(RenderScene(&camera.desc));
    // With no target set, the built-in block is also the target. A view adds one to the target and
    // one to the built-in block, so here it counts twice: two views give 4.
    EXPECT_EQ(builtIn.count, before + 4);

    RenderStats game;
    game.count = 40;
    // Filled with a pattern so that a word the view fails to reset shows up as 0xAAAAAAAA instead
    // of passing as zero by luck.
    for (std::uint32_t& word : game.words) word = 0xAAAAAAAAu;
    holder.SetTarget(&game);
    const std::uint32_t builtInBefore = builtIn.count;
    ASSERT_TRUE(RenderScene(&camera.desc));
    // The holder was given the address of a local, so the target has to be taken back before this
    // function ends. Passing null selects the built-in block again instead of leaving no target.
    holder.SetTarget(nullptr);
    EXPECT_EQ(holder.GetTarget(), &builtIn);
    // With separate blocks each gets one: 40 becomes 41 here, and the built-in count rises by 1,
    // not by 2 as above. The reset clears the words but keeps the running count.
    EXPECT_EQ(game.count, 41u);
    EXPECT_EQ(builtIn.count, builtInBefore + 1);
    for (std::uint32_t i = 0; i < kRenderStatWordCount; ++i) {
        // 256u << 20 is 268435456, that is 256 MB in bytes. Every other word must have been reset
        // to 0.
        EXPECT_EQ(game.words[i], i == kStatTextureMemAvailable ? 256u << 20 : 0u) << "word " << i;
    }
    // Three views were drawn, so the device is asked once per view, even in the last one, where
    // two blocks are updated.
    EXPECT_EQ(CallsStartingWith("GetAvailableTextureMem()").size(), 3u);
}

TEST_F(SceneFixture, SavedStateRestoresWhatItReadOnce) {
    gfx::IDevice* const device = r_GetDevice().GetDevice();
    // Gives the state a known value of 2 for the saver to find. This write is also the first entry
    // of the list checked at the end.
    device->SetRenderState(gfx::RS_FILLMODE, 2);
    {
        SavedRenderState fill;
        fill.Set(device, gfx::RS_FILLMODE, 3);
        EXPECT_EQ(State(gfx::RS_FILLMODE), 3u);
        fill.Restore();
        EXPECT_EQ(State(gfx::RS_FILLMODE), 2u);
        // Changes the state behind the saver's back after its Restore. If the destructor at the
        // end of this block restored again, the value would go back to 2 and the list would gain a
        // fifth entry.
        device->SetRenderState(gfx::RS_FILLMODE, 1);
    }
    EXPECT_EQ(State(gfx::RS_FILLMODE), 1u) << "restored twice";
    EXPECT_EQ(StatesSet(gfx::RS_FILLMODE), (std::vector<std::uint32_t>{2, 3, 2, 1}));
}

TEST_F(SceneFixture, ViewDrawsSolidAndLeavesTheFillModeItFound) {
    const CameraDesc camera;
    ASSERT_TRUE(RenderScene(&camera.desc));
    const std::vector<std::uint32_t> fill = StatesSet(gfx::RS_FILLMODE);
    ASSERT_FALSE(fill.empty());
    // The list holds each write made during the view, including one that puts the old mode back,
    // so the value found beforehand has to be 3 as well.
    for (const std::uint32_t value : fill) EXPECT_EQ(value, 3u);
    EXPECT_EQ(State(gfx::RS_FILLMODE), 3u);
}

TEST_F(SceneFixture, ViewportAndTransformsComeFromTheDescription) {
    CameraDesc camera;
    camera.At({1, 2, 3});
    camera.desc.viewport[0] = 10;
    camera.desc.viewport[1] = 20;
    camera.desc.viewport[2] = 330;
    camera.desc.viewport[3] = 260;
    ASSERT_TRUE(RenderScene(&camera.desc));
    // The description holds left, top, right and bottom, while the device wants a position and a
    // size: 330 - 10 = 320 and 260 - 20 = 240. IndexOf gives the size of the log when no call
    // matches, so being below it means the call was made.
    EXPECT_LT(IndexOf("SetViewport(10, 20, 320, 240)"), Calls().size());

    ViewParams expected;
    // The expected matrices come from the same derivation the renderer uses. This test is
    // therefore about how they reach the device, not about the projection arithmetic itself.
    expected.FromSceneDesc(camera.desc);
    gfx::Matrix projection, view, world;
    gfx::IDevice* const device = r_GetDevice().GetDevice();
    device->GetTransform(gfx::TS_PROJECTION, &projection);
    device->GetTransform(gfx::TS_VIEW, &view);
    device->GetTransform(gfx::TS_WORLD, &world);
    const QVMatrix viewMatrix = r_Matrix4x4From3x4(expected.worldToView);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Indices are swapped because the device keeps the transpose of the renderer's
            // matrices. The world matrix is the identity, for which the order makes no difference.
            EXPECT_FLOAT_EQ(projection.m[c][r], expected.projection.At(r, c));
            EXPECT_FLOAT_EQ(view.m[c][r], viewMatrix.At(r, c));
            EXPECT_FLOAT_EQ(world.m[r][c], r == c ? 1.0f : 0.0f);
        }
    }
    // The eye's translation reaches the device transposed: the fourth row.
    EXPECT_FLOAT_EQ(view.m[3][2], -3.0f);
}

TEST_F(SceneFixture, ReversedRectangleGivesAnEmptyViewportNotAWrappedOne) {
    CameraDesc camera;
    camera.desc.viewport[0] = 100;
    camera.desc.viewport[1] = 50;
    camera.desc.viewport[2] = 20;
    camera.desc.viewport[3] = 10;
    ASSERT_TRUE(RenderScene(&camera.desc));
    // The differences are 20 - 100 = -80 and 10 - 50 = -40, and both are held at 0. Taken as an
    // unsigned 32-bit width, -80 would be 4294967216. The view itself still succeeds.
    EXPECT_LT(IndexOf("SetViewport(100, 50, 0, 0)"), Calls().size());
}

TEST_F(SceneFixture, FrameConstantsDescribeTheView) {
    CameraDesc camera;
    camera.Time(7260.5).At({0, 0, -5});
    ASSERT_TRUE(RenderScene(&camera.desc));
    // 7260.5 is 7200 + 60.5, and the expected value keeps the 60.5 alone: whole periods, such as
    // two hours of 3600, are dropped before the division by 60. The constant is about 1.0083,
    // where the full time would give about 121.0083. Dropping them keeps the float precise in long
    // sessions.
    EXPECT_FLOAT_EQ(sp::fTime.Get(), static_cast<float>(60.5 / 60.0));
    EXPECT_FLOAT_EQ(sp::fScene_NearZ.Get(), 7.0f);
    EXPECT_FLOAT_EQ(sp::fScene_FarZ.Get(), 10000.0f);
    EXPECT_EQ(sp::vScene_ScreenRes.Get(), (ShaderFloat2{640, 480}));
    ViewParams expected;
    expected.FromSceneDesc(camera.desc);
    for (int e = 0; e < 16; ++e) EXPECT_FLOAT_EQ(sp::mDrawPrimToClip.Get()[e], expected.worldToClip.m[e]);
}

TEST_F(SceneFixture, ClipPlaneIsSetInClipSpaceForThePassesOnly) {
    // The world plane z = 50, keeping what lies beyond it.
    const float plane[4] = {0, 0, 1, 50};
    CameraDesc camera;
    camera.ClipPlane(plane).At({3, 4, 0});
    ASSERT_TRUE(RenderScene(&camera.desc));
    ASSERT_EQ(Views().size(), 1u);
    // Views() holds what was in force while the passes ran, whereas State() reads the device after
    // the view. Bit 0 must be set in the first and clear in the second, or the plane would go on
    // cutting whatever is drawn next.
    EXPECT_EQ(Views()[0].clipPlaneEnable & 1u, 1u);
    EXPECT_EQ(State(gfx::RS_CLIPPLANEENABLE) & 1u, 0u);
    // 152 is the number of RS_CLIPPLANEENABLE. The plane is sent before its bit is switched on, so
    // no draw can meet an enabled plane with old coefficients. The next check also fails if the
    // enabling call is absent, since a missing call's index is the size of the log.
    EXPECT_LT(IndexOf("SetClipPlane(0)"), IndexOf("SetRenderState(152, 1)"));
    EXPECT_LT(IndexOf("SetRenderState(152, 1)"), IndexOf("SetRenderState(152, 0)"));

    float clip[4];
    r_GetDevice().GetDevice()->GetClipPlane(0, clip);
    ViewParams expected;
    expected.FromSceneDesc(camera.desc);
    // Takes a world point to clip space with the view's matrix and dots it with the plane read
    // back from the device. If the plane was carried over correctly, the result is the point's
    // signed distance to the world plane, so it can be checked without knowing the clip-space
    // coefficients.
    const auto distance = [&](const QVVector& p) {
        float c[4];
        for (int r = 0; r < 4; ++r) {
            const QVMatrix& m = expected.worldToClip;
            c[r] = m.At(r, 0) * p.x + m.At(r, 1) * p.y + m.At(r, 2) * p.z + m.At(r, 3);
        }
        return clip[0] * c[0] + clip[1] * c[1] + clip[2] * c[2] + clip[3] * c[3];
    };
    EXPECT_NEAR(distance({0, 0, 50}), 0.0f, 1e-3f);
    EXPECT_NEAR(distance({20, -7, 50}), 0.0f, 1e-3f);
    // 60 - 50 = 10. Points on the plane give 0 under any scaling, so this is the check that the
    // plane kept its length. At z = 20 the distance is 20 - 50 = -30, on the side that is cut
    // away.
    EXPECT_NEAR(distance({3, 4, 60}), 10.0f, 1e-2f);
    EXPECT_LT(distance({3, 4, 20}), 0.0f);
}

TEST_F(SceneFixture, SingularViewSetsNeitherPlaneNorEnableBit) {
    // With the near distance 0 the projection's last two rows are equal.
    Console("NearZ 0");
    const float plane[4] = {0, 0, 1, 50};
    CameraDesc camera;
    camera.ClipPlane(plane);
    // With two equal rows the world-to-clip matrix has no inverse, and the plane cannot be carried
    // into clip space. The view is still drawn, just without the plane.
    ASSERT_TRUE(RenderScene(&camera.desc));
    Console("NearZ 7");
    EXPECT_TRUE(CallsStartingWith("SetClipPlane(").empty());
    // An index equal to the size of the log means the enabling call was not made.
    EXPECT_EQ(IndexOf("SetRenderState(152, 1)"), Calls().size());
    ASSERT_EQ(Views().size(), 1u);
    EXPECT_EQ(Views()[0].clipPlaneEnable & 1u, 0u);
}

TEST_F(SceneFixture, ClipPlaneIndicesAboveFiveAreRefused) {
    const CameraDesc camera;
    ViewParams view;
    view.FromSceneDesc(camera.desc);
    const float plane[4] = {0, 0, 1, 50};
    // The valid indices are 0 to 5, so 6 is the first one out of range. A plane containing NaN is
    // refused as well, and neither refusal may send anything to the device.
    EXPECT_FALSE(GetSceneRenderer().SetUserClipPlane(6, view, plane));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float broken[4] = {0, nan, 1, 50};
    EXPECT_FALSE(GetSceneRenderer().SetUserClipPlane(0, view, broken));
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(GetSceneRenderer().SetUserClipPlane(5, view, plane));
    // Compares the whole state, so bit 5, value 32, must be the only one set. Called directly like
    // this, the renderer leaves the plane enabled for its caller.
    EXPECT_EQ(State(gfx::RS_CLIPPLANEENABLE), 1u << 5);
}

TEST_F(SceneFixture, FullLightingRunsFourPassesAndAnyOtherStyleOne) {
    struct Case {
        std::uint8_t style;
        std::vector<std::string> passes;
    };
    // A style other than full lighting goes through RenderTechniquePass, which may hand on to one
    // of the drawing passes: the ambient one for 0, the translucent one for 1, and none for 16.
    const Case cases[] = {
        {kRenderStyleFullLighting,
         {"RenderAmbientPass", "RenderLightPasses", "RenderTranslucentPass", "RenderBlackLightPass"}},
        {0, {"RenderTechniquePass", "RenderAmbientPass"}},
        {1, {"RenderTechniquePass", "RenderTranslucentPass"}},
        {16, {"RenderTechniquePass"}},
    };
    for (const Case& c : cases) {
        // steps_ gathers names across views and must be emptied for each case. Views() is left to
        // grow, which is why the check after the loop expects 4, one record per view however many
        // passes it ran.
        steps_.clear();
        CameraDesc camera;
        camera.Style(c.style);
        ASSERT_TRUE(RenderScene(&camera.desc));
        EXPECT_EQ(steps_, c.passes) << int(c.style);
    }
    EXPECT_EQ(Views().size(), 4u);
}

TEST_F(SceneFixture, ExplicitListIsFilteredMarkedAndUnmarked) {
    CQVObject plain(OBJTYPE_OBJECT), sky(OBJTYPE_OBJECT), skyOnly(OBJTYPE_OBJECT);
    CQVObject glass(OBJTYPE_WORLDMODEL), unlitGlass(OBJTYPE_WORLDMODEL), hidden(OBJTYPE_WORLDMODEL);
    CQVObject forced(OBJTYPE_CUSTOMRENDER), opaque(OBJTYPE_CUSTOMRENDER);
    sky.flags2 = kFlags2SkyObject;
    skyOnly.flags2 = kFlags2SkyOnly;
    // hidden is left out and stays without the visible flag. Being named in an explicit list still
    // gets it drawn.
    for (CQVObject* o : {&plain, &glass, &unlitGlass, &forced, &opaque}) o->flags = kFlagVisible;
    glass.colour[3] = unlitGlass.colour[3] = hidden.colour[3] = 128;
    unlitGlass.flags |= kFlagNoLight;
    forced.flags2 = kFlags2ForceTranslucent;
    // A light value of 9 makes a later clearing to 0 visible. The two sky objects are skipped
    // because they must not reach the passes at all.
    for (CQVObject* o : {&plain, &glass, &unlitGlass, &hidden, &forced, &opaque}) {
        o->renderExtras.lightRed = o->renderExtras.lightGreen = o->renderExtras.lightBlue = 9;
    }
    // Ten entries come down to six: sky, the null, skyOnly and the second plain are dropped, and
    // the rest keep their order.
    const std::vector<CQVObject*> list = {&plain, &sky, nullptr, &glass, &skyOnly, &unlitGlass,
                                          &hidden, &forced, &opaque, &plain};
    CameraDesc camera;
    camera.Only(list);
    ASSERT_TRUE(RenderScene(&camera.desc));
    ASSERT_EQ(Views().size(), 1u);

    struct Want {
        CQVObject* object;
        std::uint16_t marks;
        std::uint8_t light;
    };
    // An alpha of 128 is not enough for the translucent mark: unlitGlass lacks it because of
    // kFlagNoLight, and hidden because it has no visible flag. forced gets it from its flag with
    // no alpha set here. Objects marked translucent have their light cleared to 0, the others keep
    // 9.
    const Want want[] = {{&plain, kMarkVisible, 9},
                         {&glass, kMarkVisible | kMarkTranslucent, 0},
                         {&unlitGlass, kMarkVisible, 9},
                         {&hidden, kMarkVisible, 9},
                         {&forced, kMarkVisible | kMarkTranslucent, 0},
                         {&opaque, kMarkVisible, 9}};
    const std::vector<scene_test::SeenObject>& seen = Views()[0].objects;
    ASSERT_EQ(seen.size(), std::size(want));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].object, want[i].object) << i;
        EXPECT_EQ(seen[i].marks, want[i].marks) << i;
        EXPECT_EQ(seen[i].light[0], want[i].light) << i;
        EXPECT_EQ(seen[i].light[2], want[i].light) << i;
        // The marks last for one view. One left behind could make the object look already gathered
        // to the next view.
        EXPECT_EQ(want[i].object->renderExtras.renderMarks, 0u) << "left marked: " << i;
    }
    // The objects are locals of this test, so the renderer's list must not still refer to them
    // once the view is over.
    EXPECT_TRUE(GetSceneRenderer().GetVisible().objects.empty());
}

TEST(DepthBias, EntryZeroStaysUnbiased) {
    DepthBiasTable& table = GetDepthBiasTable();
    struct Case {
        std::uint32_t index;
        bool accepted;
    };
    // Entries 1 to 7 can be set. 0 is reserved as the unbiased entry, 8 is the first index past
    // the end, and 0xFFFFFFFF is what -1 becomes as an unsigned index.
    for (const Case c : {Case{0, false}, Case{1, true}, Case{7, true}, Case{8, false}, Case{0xFFFFFFFFu, false}}) {
        EXPECT_EQ(table.Set(c.index, 2.0f, 3.0f), c.accepted) << c.index;
    }
    EXPECT_EQ(table.Get(0).slopeScale, 0.0f);
    EXPECT_EQ(table.Get(0).bias, 0.0f);
    EXPECT_EQ(table.Get(7).bias, 3.0f);
    // Reading past the end gives an unbiased entry rather than whatever lies behind the table.
    EXPECT_EQ(table.Get(8).bias, 0.0f);
    // The table is shared by the whole program, so the two entries changed above are put back to
    // zero for the tests that follow.
    table.Set(1, 0, 0);
    table.Set(7, 0, 0);
}

}  // namespace
