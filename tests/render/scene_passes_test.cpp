// The passes of a full-lighting view on the recording device: what each
// pass draws, the states the additive passes set and put back, the light
// parameters, sector relinking and the fill groups' marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "objects/kinds/light_object.h"
#include "render/console/render_console_vars.h"
#include "render/effects/global_shader_params.h"
#include "render/scene/lights/light_render.h"
#include "render/scene/lights/light_rules.h"
#include "render/scene/render_scene.h"
#include "render/scene/scene_renderer.h"
#include "render/scene/view_params.h"
#include "render/scene_support/batch_fixture.h"
#include "render/scene_support/scene_world.h"
#include "render/scene_support/scoped_value.h"
#include "world/sectors/sector_links.h"
#include "world/sectors/world_sectors.h"

namespace {

using scene_test::SceneBlock;
using scene_test::SceneWorld;
using scene_test::ScopedConsoleValue;

// This text ties the effect to its file. The recording effect carries it as its source and SetUp
// writes the same text to lights.fx, so the two uses must stay equal.
constexpr char kLightsSource[] = "lights effect source";

// Every light pass type, reading the light parameters.
gfx::recording::Effect LightsEffect() {
    using batch_test::Global;
    gfx::recording::Effect effect;
    effect.source = kLightsSource;
    // The last number of the fill light entry makes it an array of three positions, one for each
    // light a fill group can hold.
    effect.parameters = {Global("vObjectLightColor", gfx::PC_VECTOR, 1, 4),
                         Global("vObjectSpaceLightPos", gfx::PC_VECTOR, 1, 3),
                         Global("fInvLightRadius", gfx::PC_SCALAR, 1, 1),
                         Global("vObjectSpaceFillLightPos", gfx::PC_VECTOR, 1, 3, 3)};
    const std::vector<std::string> used = {"vObjectLightColor", "vObjectSpaceLightPos", "fInvLightRadius",
                                           "vObjectSpaceFillLightPos"};
    for (const char* name : {"Ambient", "Translucent", "Point", "PointFill", "SpotProjector", "CubeProjector",
                             "Directional", "BlackLight", "ShadowVolume"}) {
        effect.techniques.push_back(material_test::Technique(name, used));
    }
    return effect;
}

// Camera in the west room looking east through the portal; one ordinary
// block in each room.
class LitScene : public batch_test::BatchFixture {
protected:
    void SetUp() override {
        // Set before the base SetUp, which needs the extra effects when it builds the recording
        // device.
        extraEffects_ = {LightsEffect()};
        BatchFixture::SetUp();
        // A failed ASSERT in the base SetUp leaves that function alone, not this one. Without this
        // check the setup would carry on with a half-built fixture.
        if (HasFatalFailure()) return;
        content_.WriteFile("effects/lights.fx", kLightsSource);
        MaterialDesc material;
        material.effect = "effects\\lights.fx";
        ClientWorldDesc desc =
            scene_test::TwoRoomWorld({{-400, 0, -400}, {400, 200, 400}}, 0, Write("lights", material));
        // One block per room, each in its own node, so the number of draws tells which rooms a
        // pass touched: the ambient pass gives 2, and a light adds 1 for each block it reaches.
        desc.render.bsps[0].nodes[0].blocks = {SceneBlock({-300, 0, 0}, {-200, 10, 10}, 1, 0)};
        desc.render.bsps[0].nodes[1].blocks = {SceneBlock({200, 0, 0}, {300, 10, 10}, 1, 0)};
        ASSERT_TRUE(world_.Load(desc));
        noShadows_ = std::make_unique<ScopedConsoleValue<CRenderConsoleVarInt>>(g_CV_LODShadows, 0.0f);
        // The rotation is a quarter turn about y (0.7071 is the sine and cosine of 45 degrees),
        // taking the forward direction from +z to +x. Set before view_ is derived from it.
        camera_.At({-390, 50, 5}).Turned({0, 0.70710678f, 0, 0.70710678f});
        view_.FromSceneDesc(camera_.desc);
        // Loading the world may have recorded calls, which must not count towards a test.
        ClearCalls();
    }
    // The order matters: the console value is put back and the world unloaded before the base
    // class takes down what both were set up on.
    void TearDown() override {
        noShadows_.reset();
        world_.Unload();
        BatchFixture::TearDown();
    }

    CLightObject& Light(const QVVector& pos, float radius, std::uint8_t type = kLightPoint) {
        // The world owns the light and keeps it until Unload. A test that is done with a light
        // sets its flags to 0 instead of deleting it.
        CLightObject& light = world_.AddLight(pos, radius);
        light.SetLightType(type);
        light.colour[0] = light.colour[1] = light.colour[2] = light.colour[3] = 255;
        light.detailSettings[1] = light.detailSettings[2] = 2;
        return light;
    }
    bool Render() {
        ClearCalls();
        return RenderScene(&camera_.desc);
    }
    // The draws made after the call, up to the next one.
    std::size_t DrawsBetween(std::size_t from, std::size_t to) const {
        std::size_t count = 0;
        // The range takes in from and leaves out to. The second bound lets the index of a missing
        // call, which equals the size of the log, count no draws instead of reading past the end.
        for (std::size_t i = from; i < to && i < Calls().size(); ++i) {
            count += Calls()[i].rfind("DrawIndexedPrimitive(", 0) == 0 ? 1 : 0;
        }
        return count;
    }

    // Lights cast no shadows unless a test says so.
    std::unique_ptr<ScopedConsoleValue<CRenderConsoleVarInt>> noShadows_;
    SceneWorld world_;
    scene_test::CameraDesc camera_;
};

TEST_F(LitScene, APointLightAddsOneDrawOfWhatItReachesUnderTheAdditiveStates) {
    const gfx::RenderState states[] = {gfx::RS_ZWRITEENABLE, gfx::RS_ZFUNC,    gfx::RS_COLORWRITEENABLE,
                                       gfx::RS_ALPHABLENDENABLE, gfx::RS_SRCBLEND, gfx::RS_DESTBLEND};
    std::vector<std::uint32_t> before;
    // Taken before the first view, so the final comparison shows that the whole frame, not just
    // the light pass, leaves these states as it found them.
    for (const gfx::RenderState state : states) before.push_back(State(state));
    ASSERT_TRUE(Render());
    EXPECT_EQ(Draws().size(), 2u) << "the ambient pass alone draws both rooms";

    CLightObject& light = Light({-250, 5, 5}, 100);
    ASSERT_TRUE(Render());
    ASSERT_EQ(Draws().size(), 3u) << "the light reaches only the west room's block";
    // The light draw comes after the additive states are set and before the first is put back.
    const std::size_t equal = IndexOf("SetRenderState(23, 3)");
    ASSERT_LT(equal, Calls().size());
    const std::string putBack = "SetRenderState(23, " + std::to_string(before[1]) + ")";
    // The search starts at the additive call because the same write may appear earlier, when the
    // frame sets its defaults.
    std::size_t restored = equal;
    while (restored < Calls().size() && Calls()[restored].rfind(putBack, 0) != 0) ++restored;
    EXPECT_EQ(DrawsBetween(0, equal), 2u);
    EXPECT_EQ(DrawsBetween(equal, Calls().size()), 1u);
    ASSERT_LT(restored, Calls().size());
    // Together with the check above, which finds one draw in the rest of the log, this places the
    // light's draw while the additive states hold and leaves none after them.
    EXPECT_EQ(DrawsBetween(equal, restored), 1u);
    EXPECT_EQ(StatesSet(gfx::RS_ZWRITEENABLE).front(), 1u) << "the ambient pass writes depth";
    // In the order of states: no depth writes, equal depth, all four colour channels, blending on,
    // source alpha and one. Equal depth confines the light to surfaces the ambient pass already
    // drew, and a destination factor of one adds to their colour instead of replacing it.
    const std::vector<std::uint32_t> additive = {0, gfx::CMP_EQUAL, 15, 1, gfx::BLEND_SRCALPHA, gfx::BLEND_ONE};
    for (std::size_t i = 0; i < std::size(states); ++i) {
        SCOPED_TRACE(states[i]);
        const std::vector<std::uint32_t> set = StatesSet(states[i]);
        EXPECT_NE(std::find(set.begin(), set.end(), additive[i]), set.end());
        EXPECT_EQ(State(states[i]), before[i]) << "put back";
    }
    // World geometry is drawn in world space: the light's own position and 1/radius.
    EXPECT_EQ(sp::vObjectSpaceLightPos.Get(), (ShaderFloat3{-250, 5, 5}));
    EXPECT_FLOAT_EQ(sp::fInvLightRadius.Get(), 0.01f);
    EXPECT_EQ(sp::vObjectLightColor.Get(), (ShaderFloat4{1, 1, 1, 1}));
    EXPECT_EQ(sp::vSpecularColor.Get(), (ShaderFloat3{1, 1, 1}));
    EXPECT_TRUE(IsObjectLinkedToSector(light, *SceneWorld::Sector("West")));
}

TEST_F(LitScene, LightsThatReachNothingOrAreNotVisibleDrawNothing) {
    struct Case {
        const char* what;
        QVVector pos;
        float radius;
        std::uint8_t type;
        float fadeEnd;
        std::uint32_t flags;
        std::int32_t shadowVolume;
    };
    // The first light is 140 above its block and 300 away in z, with a radius of 50. The second is
    // 140 along x and 45 along y from the camera, about 147.05 in all, which lies past its fade
    // end of 140.1422. The spot light's radius of 0.5 is below the 1 given to spotThird.
    const Case cases[] = {
        {"reaching no block", {-250, 150, -300}, 50, kLightPoint, 0, 0x1, 1},
        {"faded out at the camera's distance", {-250, 5, 5}, 100, kLightPoint, 140.1422f, 0x1, 1},
        {"shadow-only without shadow volumes", {-250, 5, 5}, 100, kLightPoint, 0, 0x1001, 0},
        {"a spot light no longer than its near distance", {-350, 5, 5}, 0.5f, kLightSpotProjector, 0, 0x1, 1},
        {"a black light outside the black-light pass's types", {-250, 5, 5}, 100, 9, 0, 0x1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedConsoleValue<CRenderConsoleVarInt> shadowVolume(g_CV_Light_ShadowVolume, static_cast<float>(c.shadowVolume));
        CLightObject& light = Light(c.pos, c.radius, c.type);
        light.fadeDistances[1] = c.fadeEnd;
        light.flags = c.flags;
        light.spotThird = 1;
        ASSERT_TRUE(Render());
        EXPECT_EQ(Draws().size(), 2u);
        // The lights stay in the world for the whole test. One left on would add its draw to the
        // next case.
        light.flags = 0;
    }
}

TEST_F(LitScene, EveryLightTypeDrawsItsPassOverTheBlockItReaches) {
    const struct {
        std::uint8_t type;
        const char* technique;
    } cases[] = {{kLightPoint, "Point"},
                 {kLightSpotProjector, "SpotProjector"},
                 {kLightCubeProjector, "CubeProjector"},
                 {kLightDirectional, "Directional"},
                 {kLightBlack, "BlackLight"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.technique);
        // Facing +x from the west wall, the block well inside every volume.
        CLightObject& light = Light({-390, 5, 5}, 300, c.type);
        light.SetRotation({0, 0.70710678f, 0, 0.70710678f});
        // Set for all types so that one setup serves the whole table. The light stands at x = -390
        // with a radius of 300, and the block spans 90 to 190 ahead of it.
        light.SetDirectionalDims({50, 50, 300});
        light.spotThird = 1;
        ASSERT_TRUE(Render());
        EXPECT_EQ(Draws().size(), 3u);
        EXPECT_LT(IndexOf("Effect::SetTechnique(" + std::string(c.technique)), Calls().size());
        light.flags = 0;
        // Clearing the flags turns the light off, and unlinking takes it out of its sectors as
        // well, so the next type starts without it.
        UnlinkObjectFromSectors(light);
    }
}

TEST_F(LitScene, FourFillLightsDrawTwoGroupsAndASpecularPointLightAlone) {
    std::vector<CLightObject*> lights;
    // The radius of 120 lets even the light at -100 reach the block, whose near edge at x = -200
    // is 100 away. All four therefore have something to light.
    for (const float x : {-250.0f, -100.0f, -245.0f, -240.0f}) {
        CLightObject& light = Light({x, 5, 5}, 120, kLightPointFill);
        lights.push_back(&light);
    }
    ASSERT_TRUE(Render());
    // Two ambient draws plus two groups. A group holds up to three lights, so the fourth starts
    // another.
    EXPECT_EQ(Draws().size(), 4u) << "two fill groups over the west block";
    // Unused entries of a group: position 0 and inverse radius 1.
    const auto& radii = sp::fInvFillLightRadius.Get();
    // A real light here has an inverse radius of 1 / 120, so each 1.0 is an unused entry. Two of
    // them out of three leave one light in the last group, and the parameters still hold that
    // group's values.
    EXPECT_EQ(std::count(radii.begin(), radii.end(), 1.0f), 2) << "the last group drawn holds one light";
    EXPECT_EQ(sp::vObjectSpaceFillLightPos.Get()[2], (ShaderFloat3{0, 0, 0}));
    for (CLightObject* light : lights) light->flags = 0;
    CLightObject& point = Light({-250, 5, 5}, 100);
    ASSERT_TRUE(Render());
    EXPECT_EQ(Draws().size(), 3u);
    EXPECT_LT(IndexOf("Effect::SetTechnique(Point)"), Calls().size()) << "a specular colour keeps it out of the fill queue";
    // The type stays kLightPoint; taking away the specular colour is what moves the light to the
    // fill queue, as the technique names below show.
    point.specularColour[0] = point.specularColour[1] = point.specularColour[2] = 0;
    ASSERT_TRUE(Render());
    EXPECT_EQ(IndexOf("Effect::SetTechnique(Point)"), Calls().size());
    EXPECT_LT(IndexOf("Effect::SetTechnique(PointFill)"), Calls().size());
}

TEST_F(LitScene, ALightMovedIntoAnotherSetOfTheSameSizeIsRelinked) {
    CLightObject& light = Light({-250, 5, 5}, 100);
    WorldSector& west = *SceneWorld::Sector("West");
    WorldSector& east = *SceneWorld::Sector("East");
    ASSERT_TRUE(IsObjectLinkedToSector(light, west));
    ASSERT_FALSE(IsObjectLinkedToSector(light, east));
    // Written straight to the field, which relinks nothing by itself. The light goes from one
    // sector to one other sector, so comparing the number of sectors would miss the move; the view
    // has to compare which ones they are.
    light.pos = {250, 5, 5};
    ASSERT_TRUE(Render());
    EXPECT_TRUE(IsObjectLinkedToSector(light, east));
    EXPECT_FALSE(IsObjectLinkedToSector(light, west));
    // Two ambient draws and one for the east block, which now lies around the light. A stale link
    // would have lit the west block instead.
    EXPECT_EQ(Draws().size(), 3u);
}

TEST_F(LitScene, AFillGroupThatReachesNoSeenSectorLeavesNoMarks) {
    // Placed at the light's own position, so the model is a natural candidate for the group. Only
    // the unseen sector keeps it out.
    CModelInstance& model = world_.AddModel({-250, 5, 5}, 5);
    CLightObject& light = Light({-250, 5, 5}, 100, kLightPointFill);
    CLightObject* lights[] = {&light};
    // No view has marked the west room seen.
    EXPECT_FALSE(RenderPointFillLight(view_, lights, 1, 0));
    // Marks exist to keep an object or sector from being gathered twice. If they survived this
    // early return, the next group would pass over both as already listed.
    EXPECT_EQ(model.renderExtras.renderMarks & kMarkInList, 0);
    EXPECT_EQ(SceneWorld::Sector("West")->inList, 0);
    EXPECT_TRUE(Draws().empty());
}

TEST_F(LitScene, OtherStylesRunOnePassOverEveryVisibleObject) {
    const struct {
        std::uint8_t style;
        std::size_t draws;
        std::vector<std::uint32_t> zWrite, zFunc;
    } cases[] = {
        {8, 2, {}, {gfx::CMP_EQUAL}},
        {14, 0, {1}, {gfx::CMP_LESSEQUAL}},
    };
    // A light that would add a draw in a full-lighting view. The draw counts below show that other
    // styles ignore it.
    CLightObject& light = Light({-250, 5, 5}, 100);
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.style));
        // Read before the view, as this is the value the pass must put back, and so the last one
        // written.
        const std::uint32_t zWrite = State(gfx::RS_ZWRITEENABLE);
        const std::uint32_t zFunc = State(gfx::RS_ZFUNC);
        camera_.Style(c.style);
        ASSERT_TRUE(Render());
        EXPECT_EQ(Draws().size(), c.draws) << "no light pass";
        std::vector<std::uint32_t> wantWrite = c.zWrite, wantFunc = c.zFunc;
        // Style 8 is not expected to touch depth writes, so no put-back value is added for it. The
        // depth function is changed by both styles and gets one each time.
        if (!wantWrite.empty()) wantWrite.push_back(zWrite);
        wantFunc.push_back(zFunc);
        // The frame's own defaults come first.
        const auto tail = [](std::vector<std::uint32_t> set, std::size_t n) {
            // Takes the last n writes. The min keeps the iterator from going before the start when
            // fewer were made, so a missing write shows as a failed comparison.
            return std::vector<std::uint32_t>(set.end() - static_cast<std::ptrdiff_t>(std::min(n, set.size())), set.end());
        };
        EXPECT_EQ(tail(StatesSet(gfx::RS_ZWRITEENABLE), wantWrite.size()), wantWrite);
        EXPECT_EQ(tail(StatesSet(gfx::RS_ZFUNC), wantFunc.size()), wantFunc);
    }
    light.flags = 0;
}

}  // namespace

namespace {

TEST_F(LitScene, EachLightDrawIsHeldToItsScissorAndOnlyWhenItDrawsAnything) {
    Light({-250, 5, 5}, 100);
    ASSERT_TRUE(Render());
    ASSERT_EQ(Draws().size(), 3u);
    const std::vector<std::uint32_t> scissorStates = StatesSet(gfx::RS_SCISSORTESTENABLE);
    ASSERT_GE(scissorStates.size(), 2u);
    // The size check above makes end - 2 valid. The last two writes switch the test on and off
    // again, and the count below allows a single switching on, so the ambient draws are not cut by
    // the rectangle.
    EXPECT_EQ((std::vector<std::uint32_t>(scissorStates.end() - 2, scissorStates.end())), (std::vector<std::uint32_t>{1, 0}));
    EXPECT_EQ(std::count(scissorStates.begin(), scissorStates.end(), 1u), 1);
    const std::vector<std::string> rects = CallsStartingWith("SetScissorRect(");
    ASSERT_EQ(rects.size(), 1u);
    // Inside the viewport. The light's own reach counts as lit geometry, so
    // here the rectangle is the whole view.
    int left = 0, top = 0, right = 0, bottom = 0;
    // sscanf returns the number of fields it read. Fewer than 4 means the rectangle's text could
    // not be parsed, and the bounds below would be checking the zeros set above.
    ASSERT_EQ(std::sscanf(rects[0].c_str(), "SetScissorRect(%d, %d, %d, %d)", &left, &top, &right, &bottom), 4);
    EXPECT_GE(left, 0);
    EXPECT_GE(top, 0);
    EXPECT_LE(right, 640);
    EXPECT_LE(bottom, 480);
    EXPECT_LT(left, right);
    EXPECT_LT(top, bottom);
    const std::size_t draw = IndexOf("SetScissorRect(");
    // The ambient draws come before the rectangle, which leaves the light's draw as the one after
    // it.
    EXPECT_EQ(DrawsBetween(draw, Calls().size()), 1u) << "the light's draw comes after its rectangle";
}

TEST_F(LitScene, ALightThatReachesNoGeometrySetsNoScissor) {
    Light({-250, 150, -300}, 50);
    ASSERT_TRUE(Render());
    EXPECT_EQ(Draws().size(), 2u);
    const std::vector<std::uint32_t> scissorStates = StatesSet(gfx::RS_SCISSORTESTENABLE);
    // Writes of 0 are allowed, since the frame may switch the test off as a default. What must not
    // appear is a 1 for a light with nothing to draw.
    EXPECT_EQ(std::count(scissorStates.begin(), scissorStates.end(), 1u), 0);
    EXPECT_TRUE(CallsStartingWith("SetScissorRect(").empty());
}

}  // namespace

namespace {

// The default target shares its depth texture (flag 0x100): full lighting
// draws the opaque list into it first, then clears the depth it used.
TEST_F(LitScene, TheFogDepthPassFillsTheDepthTextureBeforeTheAmbientPass) {
    ASSERT_TRUE(Render());
    std::vector<std::string> sequence;
    for (const std::string& call : Calls()) {
        // Listing the calls that change depth surfaces as well means that an unexpected one
        // between the steps breaks the sequence, instead of being filtered out unnoticed.
        for (const char* prefix : {"SetRenderTarget(", "Clear(", "SetViewport(", "DrawIndexedPrimitive(",
                                   "SetDepthStencilSurface("}) {
            // Cuts off the result that follows " = ", so that just the call and its arguments are
            // compared.
            if (call.rfind(prefix, 0) == 0) sequence.push_back(call.substr(0, call.find(" = ")));
        }
    }
    const std::vector<std::string> want = {
        "SetRenderTarget(0, 640x480)",           // level 0 of the depth texture
        "Clear(0, 1, 0xffffffff, 1, 0)",         // its colour: the far value
        "SetRenderTarget(0, 640x480)",           // the screen again
        "SetViewport(0, 0, 640, 480)",
        "Clear(0, 6, 0x00000000, 1, 0)",         // the depth and stencil the depth pass wrote
        "DrawIndexedPrimitive(4, 4, 0, 4, 6, 2)", // the ambient pass
        "DrawIndexedPrimitive(4, 4, 0, 4, 6, 2)",
    };
    // The comparison starts at the first target change that matches and needs the seven calls in a
    // row; what comes before or after is ignored. If none matches, first is the end, the distance
    // is 0, and the ASSERT stops the test before a range past the end is built.
    const auto first = std::find(sequence.begin(), sequence.end(), want[0]);
    ASSERT_GE(sequence.end() - first, static_cast<std::ptrdiff_t>(want.size()));
    EXPECT_EQ(std::vector<std::string>(first, first + static_cast<std::ptrdiff_t>(want.size())), want);
}

}  // namespace
