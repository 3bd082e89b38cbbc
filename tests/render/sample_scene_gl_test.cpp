// The sample world, model, hat, fog box and light drawn by the whole
// renderer on the headless GL device: each view matches its golden image,
// and what can be worked out by hand about it holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "objects/instances/model_instance.h"
#include "objects/kinds/light_object.h"
#include "platform/gfx/gl/gl_shell.h"
#include "render/interface/renderer_interface.h"
#include "render/scene/lights/light_rules.h"
#include "render/targets/render_target.h"
#include "render/support/gl_test_util.h"
#include "render/support/golden_image.h"
#include "render/support/sample_scene.h"
#include "render/world/render_world_data.h"
#include "world/parts/world_client_bsp.h"
#include "world/sectors/world_sectors.h"

namespace {

using sample_scene::Camera;
using sample_scene::Pixels;

constexpr int kTolerance = 3;
constexpr float kAmbient = 0.25f;
// The tints of the sample's materials.
constexpr float kFloorTint[3] = {0.55f, 0.45f, 0.35f};
constexpr float kHatTint[4] = {0.9f, 0.2f, 0.1f, 0.5f};
// The model's "hat" piece.
constexpr std::uint64_t kHatPiece = 1u << 1;
// The fog box's translucent piece.
constexpr std::uint64_t kFogPiece = 1u << 1;

int Channel(std::uint32_t pixel, int c) { return static_cast<int>((pixel >> (16 - 8 * c)) & 0xFF); }
int Brightness(std::uint32_t pixel) { return Channel(pixel, 0) + Channel(pixel, 1) + Channel(pixel, 2); }

golden::Image Opaque(const Pixels& pixels) {
    golden::Image image{pixels.width, pixels.height, pixels.pixels};
    // Blending leaves alpha to the passes; only colour is compared.
    for (std::uint32_t& p : image.pixels) p |= 0xFF000000u;
    return image;
}

::testing::AssertionResult NearColour(std::uint32_t pixel, const float expected[3], const char* what) {
    for (int c = 0; c < 3; ++c) {
        const float want = expected[c] * 255.0f;
        if (std::fabs(static_cast<float>(Channel(pixel, c)) - want) > kTolerance) {
            return ::testing::AssertionFailure() << what << ": channel " << c << " is " << Channel(pixel, c) << ", worked out "
                                                 << want;
        }
    }
    return ::testing::AssertionSuccess();
}

class SampleScenes : public sample_scene::SampleSceneTest {
protected:
    std::uint32_t PixelAt(const Pixels& pixels, const Camera& camera, const QVVector& world) {
        const QVVector at = scene_.Project(camera, world);
        EXPECT_GT(at.z, 0.0f) << "in front of the camera";
        EXPECT_TRUE(at.x >= 0 && at.x < sample_scene::kWidth && at.y >= 0 && at.y < sample_scene::kHeight)
            << "in view: " << at.x << ", " << at.y;
        const auto x = static_cast<std::uint32_t>(std::clamp(at.x, 0.0f, sample_scene::kWidth - 1.0f));
        const auto y = static_cast<std::uint32_t>(std::clamp(at.y, 0.0f, sample_scene::kHeight - 1.0f));
        return pixels.At(x, y);
    }

    std::uint64_t DrawsOf(const Camera& camera) {
        const std::uint64_t before = gfx::gl::GetDrawCounters(scene_.Device()).draws;
        EXPECT_TRUE(scene_.Render(camera));
        return gfx::gl::GetDrawCounters(scene_.Device()).draws - before;
    }

    // The north room's render node, whose blocks a test may take away.
    static RenderSectorNode& NorthNode() {
        WorldSectorData& sectors = *world_GetClientBSP().GetSectorData();
        for (std::uint32_t i = 0; i < sectors.sectorCount; ++i) {
            if (std::string(sectors.sectors[i].name) == "North") {
                return r_GetRenderWorldData().GetMainBsp()->nodes[sectors.sectors[i].renderNodeIndex];
            }
        }
        ADD_FAILURE() << "no North sector";
        return r_GetRenderWorldData().GetMainBsp()->nodes[0];
    }
};

// The light's lit draws, each wrapped in an occlusion query while the
// scissor test is on.
struct ScissoredDraws {
    gfx::IQuery* query = nullptr;
    std::uint64_t samples = 0;
    std::uint64_t rectangleArea = 0;
    int draws = 0;

    static void Hook(gfx::IDevice* device, bool after, void* user) {
        auto& self = *static_cast<ScissoredDraws*>(user);
        std::uint32_t scissor = 0;
        device->GetRenderState(gfx::RS_SCISSORTESTENABLE, &scissor);
        if (!scissor) return;
        if (!after) {
            gfx::Rect rect{};
            device->GetScissorRect(&rect);
            self.rectangleArea += static_cast<std::uint64_t>(std::max(rect.right - rect.left, 0)) *
                                  static_cast<std::uint64_t>(std::max(rect.bottom - rect.top, 0));
            self.query->Issue(gfx::issue::BEGIN);
            return;
        }
        self.query->Issue(gfx::issue::END);
        std::uint32_t passed = 0;
        while (self.query->GetData(&passed, sizeof(passed), gfx::GETDATA_FLUSH) == gfx::S_NOTDONE) {
        }
        self.samples += passed;
        ++self.draws;
    }
};

struct SceneRow {
    const char* golden;
    Camera camera;
};

// From the side of the model's shadow, with the steps and theirs beyond.
const Camera kSteps{{150, 150, -300}, -1.2f, 0.41f};
const Camera kDoorway{{0, 64, -100}, 0.0f, 0.0f};
const Camera kBesideTheDoorway{{0, 64, -100}, 1.2f, 0.0f};
const Camera kHat{{-120, 91, -75}, 3.14159265f, 0.0f};
const Camera kFog{{300, 100, 230}, 0.0f, 0.0f};
// Behind the model's body as the light sees it, so inside its shadow
// volume, looking on along the shadow.
const Camera kInsideTheShadow{{-64, 26, -50}, 0.675f, 0.2f};
// Floor points in shadow, each on a ray from the light: through the model's
// body at its middle, through the top step's front face, and through the
// ledge's top.
const QVVector kModelsShadow{-27, 0, -3};
const QVVector kStepsShadow{-300, 0, -330};
const QVVector kLedgesShadow{-130, 0, -400};
// Floor the light reaches unshadowed: beside the model's shadow, and in
// front of the steps' shadow (over the top step, past the ledge).
const QVVector kLitBesideTheModel{-40, 0, -100};
const QVVector kLitBeforeTheSteps{-200, 0, -250};
const QVVector kLitBeforeTheLedge{-130, 0, -340};
// Looking at the wall behind the light from outside a small light's sphere.
const Camera kTowardTheLight{{-200, 100, -250}, -2.4f, -0.13f};

const SceneRow kScenes[] = {
    {"sample_steps_under_the_light", kSteps},
    {"sample_through_the_doorway", kDoorway},
    {"sample_wall_beside_the_doorway", kBesideTheDoorway},
    {"sample_hat_before_a_wall", kHat},
    {"sample_through_the_fog", kFog},
    {"sample_inside_the_shadow", kInsideTheShadow},
};

TEST_F(SampleScenes, EachViewMatchesItsGolden) {
    for (const SceneRow& row : kScenes) {
        SCOPED_TRACE(row.golden);
        ASSERT_TRUE(scene_.Render(row.camera));
        const Pixels pixels = scene_.ReadBack();
        ASSERT_EQ(pixels.width, sample_scene::kWidth);
        ASSERT_EQ(pixels.height, sample_scene::kHeight);
        EXPECT_TRUE(golden::MatchesGolden(row.golden, Opaque(pixels), kTolerance));
    }
}

// Beyond the light's radius the floor has only the ambient; under the light
// it has more.
TEST_F(SampleScenes, TheLightAddsOnlyInsideItsReach) {
    EXPECT_TRUE(LightHasShadows(*scene_.Light())) << "the world's light casts shadows";
    ASSERT_TRUE(scene_.Render(kBesideTheDoorway));
    const std::uint32_t outOfReach = PixelAt(scene_.ReadBack(), kBesideTheDoorway, {500, 0, 150});
    ASSERT_TRUE(scene_.Render(kSteps));
    const std::uint32_t underTheLight = PixelAt(scene_.ReadBack(), kSteps, kLitBeforeTheSteps);

    const float ambientFloor[3] = {kFloorTint[0] * kAmbient, kFloorTint[1] * kAmbient, kFloorTint[2] * kAmbient};
    // 1102 from the light, which reaches 1000.
    EXPECT_TRUE(NearColour(outOfReach, ambientFloor, "the floor out of reach"));
    EXPECT_GT(Brightness(underTheLight), Brightness(outOfReach) + 30);
}

// The light made small enough that the camera is outside its sphere: its
// lit draws pass no more samples than their scissor rectangles hold, and
// the rectangles are less than the view.
TEST_F(SampleScenes, TheLitDrawsStayInsideTheLightsScissor) {
    ScissoredDraws lit;
    ASSERT_EQ(scene_.Device()->CreateQuery(gfx::QUERYTYPE_OCCLUSION, &lit.query), gfx::OK);
    scene_.Light()->SetLightRadius(60);
    scene_.Relink(*scene_.Light());
    gfx::gl::SetDrawHook(scene_.Device(), &ScissoredDraws::Hook, &lit);
    const bool drawn = scene_.Render(kTowardTheLight);
    gfx::gl::SetDrawHook(scene_.Device(), nullptr, nullptr);
    scene_.Light()->SetLightRadius(sample_scene::kLightRadius);
    scene_.Relink(*scene_.Light());
    lit.query->Release();
    ASSERT_TRUE(drawn);
    EXPECT_GT(lit.draws, 0) << "the light drew with the scissor on";
    EXPECT_GT(lit.samples, 0u);
    EXPECT_LE(lit.samples, lit.rectangleArea);
    EXPECT_LT(lit.rectangleArea, static_cast<std::uint64_t>(lit.draws) * sample_scene::kWidth * sample_scene::kHeight)
        << "the rectangle is smaller than the view";
}

// Through the doorway the north room is drawn; turned to the wall beside
// it, the portal leaves the view and the north room's draws go, while the
// pixels are those of the view with the north room taken away.
TEST_F(SampleScenes, ThePortalCullsTheFarRoomWithoutChangingTheNearOne) {
    RenderSectorNode& north = NorthNode();
    const std::uint32_t blocks = north.blockCount;
    ASSERT_GT(blocks, 0u);

    const std::uint64_t doorway = DrawsOf(kDoorway);
    const std::uint64_t turned = DrawsOf(kBesideTheDoorway);
    const Pixels turnedPixels = scene_.ReadBack();

    north.blockCount = 0;
    const std::uint64_t doorwayWithoutNorth = DrawsOf(kDoorway);
    const std::uint64_t turnedWithoutNorth = DrawsOf(kBesideTheDoorway);
    const Pixels withoutNorth = scene_.ReadBack();
    north.blockCount = blocks;

    EXPECT_LT(doorwayWithoutNorth, doorway) << "through the doorway the north room is drawn";
    EXPECT_EQ(turnedWithoutNorth, turned) << "turned away, nothing of the north room is drawn";
    EXPECT_LT(turned, doorway);
    EXPECT_EQ(turnedPixels.pixels, withoutNorth.pixels);
}

// The hat is half see-through: its pixel is half the hat's colour under the
// light it gathered and half the wall drawn without it.
TEST_F(SampleScenes, TheHatBlendsItsColourWithTheWallBehindIt) {
    CModelInstance& model = *scene_.Model();
    const QVVector hat = model.pos + QVVector(0, 91, 0);
    ASSERT_TRUE(scene_.Render(kHat));
    const std::uint32_t withHat = PixelAt(scene_.ReadBack(), kHat, hat);
    const float light[3] = {kAmbient + model.renderExtras.lightRed / 255.0f, kAmbient + model.renderExtras.lightGreen / 255.0f,
                            kAmbient + model.renderExtras.lightBlue / 255.0f};

    model.hiddenPieces |= kHatPiece;
    const bool drawn = scene_.Render(kHat);
    model.hiddenPieces &= ~kHatPiece;
    ASSERT_TRUE(drawn);
    const std::uint32_t behind = PixelAt(scene_.ReadBack(), kHat, hat);
    float blend[3];
    for (int c = 0; c < 3; ++c) {
        const float hatColour = std::min(kHatTint[c] * light[c], 1.0f);
        blend[c] = kHatTint[3] * hatColour + (1.0f - kHatTint[3]) * Channel(behind, c) / 255.0f;
    }
    EXPECT_TRUE(NearColour(withHat, blend, "the hat over the wall"));
    EXPECT_NE(withHat, behind);
}

// Looking straight at the fog box's front face, its depth is the same over
// the face; below the horizon the floor behind it recedes going up the
// view, so the fog thickens and the pixels darken, row by row.
TEST_F(SampleScenes, TheFogDarkensAsTheDepthBehindItGrows) {
    ASSERT_TRUE(scene_.Render(kFog));
    const Pixels fogged = scene_.ReadBack();
    const Pixels depth = scene_.ReadDepthTexture();
    ASSERT_EQ(depth.width, sample_scene::kWidth);
    CModelInstance& fog = *scene_.FogBox();
    fog.hiddenPieces |= kFogPiece;
    const bool drawn = scene_.Render(kFog);
    fog.hiddenPieces &= ~kFogPiece;
    ASSERT_TRUE(drawn);
    const Pixels clear = scene_.ReadBack();

    const std::uint32_t column = sample_scene::kWidth / 2;
    const auto behind = [&](std::uint32_t y) {
        const std::uint32_t texel = depth.At(column, y);
        return Channel(texel, 0) * 256 + Channel(texel, 1);
    };
    // From the bottom of the view up, the rays through the box meet the
    // floor further and further away, until they meet the north wall.
    std::uint32_t top = sample_scene::kHeight - 1;
    while (top > 0 && behind(top - 1) > behind(top)) --top;
    ASSERT_GE(sample_scene::kHeight - top, 10u) << "rows of floor behind the fog";
    for (std::uint32_t y = sample_scene::kHeight - 1; y > top + 1; --y) {
        SCOPED_TRACE(y);
        EXPECT_LT(Brightness(fogged.At(column, y)), Brightness(clear.At(column, y))) << "the fog darkens";
        EXPECT_LE(Brightness(fogged.At(column, y - 1)), Brightness(fogged.At(column, y)) + 1) << "and more so further up";
    }
    EXPECT_LT(Brightness(fogged.At(column, top + 1)) + 10, Brightness(fogged.At(column, sample_scene::kHeight - 1)));
    // The wall behind stands at one depth, and the fog over it is even.
    EXPECT_EQ(behind(top - 5), behind(top - 25));
    EXPECT_EQ(fogged.At(column, top - 5), fogged.At(column, top - 25));
}

// The first view drawn into 160 x 100 pixels of the default target and
// saved through the renderer's screenshot is the image the target gave.
TEST_F(SampleScenes, TheScreenshotOfTheDefaultTargetMatchesTheGolden) {
    ASSERT_TRUE(scene_.Render(kSteps, nullptr, true));
    ASSERT_EQ(r_GetRendererInterface().FlipScreen(), QV_OK);
    const std::string path = std::string(QV_TEST_BINARY_DIR) + "/golden_out/sample_screenshot.dds";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::remove(path);
    ASSERT_EQ(r_GetRendererInterface().MakeScreenShot(path.c_str()), QV_OK);
    golden::Image screen;
    ASSERT_TRUE(golden::ReadImage(path, screen)) << path;
    ASSERT_GE(screen.width, sample_scene::kWidth);
    ASSERT_GE(screen.height, sample_scene::kHeight);
    golden::Image view{sample_scene::kWidth, sample_scene::kHeight, {}};
    for (std::uint32_t y = 0; y < view.height; ++y) {
        for (std::uint32_t x = 0; x < view.width; ++x) view.pixels.push_back(screen.pixels[y * screen.width + x] | 0xFF000000u);
    }
    EXPECT_TRUE(golden::MatchesGolden("sample_steps_under_the_light", view, kTolerance));
}

// The floor in the model's, the steps' and the ledge's shadows has the
// ambient alone, and the stencil the volumes left there is not zero while
// it is zero on the lit floor beside each.
TEST_F(SampleScenes, TheShadowsOnTheFloorAreTheAmbientAlone) {
    struct Shadow {
        const char* caster;
        QVVector shadowed;
        QVVector lit;
    };
    const Shadow shadows[] = {
        {"the model", kModelsShadow, kLitBesideTheModel},
        {"the steps", kStepsShadow, kLitBeforeTheSteps},
        {"the ledge", kLedgesShadow, kLitBeforeTheLedge},
    };
    ASSERT_TRUE(scene_.Render(kSteps));
    const Pixels pixels = scene_.ReadBack();
    const float ambientFloor[3] = {kFloorTint[0] * kAmbient, kFloorTint[1] * kAmbient, kFloorTint[2] * kAmbient};
    for (const Shadow& shadow : shadows) {
        SCOPED_TRACE(shadow.caster);
        EXPECT_TRUE(NearColour(PixelAt(pixels, kSteps, shadow.shadowed), ambientFloor, "the shadowed floor"));
        EXPECT_GT(Brightness(PixelAt(pixels, kSteps, shadow.lit)), Brightness(PixelAt(pixels, kSteps, shadow.shadowed)) + 30);
    }

    // The stencil as the light's volumes left it, painted red where it is
    // not zero.
    gfx::IDevice* const device = scene_.Device();
    gfx::ISurface* colour = nullptr;
    ASSERT_TRUE(scene_.Target()->GetSurface(0, &colour));
    ASSERT_EQ(device->SetRenderTarget(0, colour), gfx::OK);
    colour->Release();
    ASSERT_EQ(device->SetDepthStencilSurface(scene_.Target()->GetDepthSurface()), gfx::OK);
    ASSERT_EQ(device->BeginScene(), gfx::OK);
    gl_test::PaintNonZeroStencil(device, sample_scene::kWidth, sample_scene::kHeight, 0xFFFF0000u);
    ASSERT_EQ(device->EndScene(), gfx::OK);
    const Pixels stencil = scene_.ReadBack();
    for (const Shadow& shadow : shadows) {
        SCOPED_TRACE(shadow.caster);
        EXPECT_EQ(PixelAt(stencil, kSteps, shadow.shadowed), 0xFFFF0000u) << "stencil set over the shadow";
        EXPECT_NE(PixelAt(stencil, kSteps, shadow.lit), 0xFFFF0000u) << "stencil clear over the lit floor";
    }
}

// Every "Light_ShadowVolumeZPass" draws the same picture while the camera
// is outside every volume. Inside the model's volume the robust (0) and the
// routed (1, 2) settings still draw it, but all-fast (3) counts the volume
// wrongly and lights the shadow.
TEST_F(SampleScenes, ZPassAndZFailAgreeOutsideTheVolumesAndOnlyTheRoutedOnesInside) {
    struct Setting {
        const char* value;
        bool rightInside;
    };
    const Setting settings[] = {{"0", true}, {"1", true}, {"2", true}, {"3", false}};
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.value);
        scene_.Console((std::string("Light_ShadowVolumeZPass ") + setting.value).c_str());
        ASSERT_TRUE(scene_.Render(kSteps));
        EXPECT_TRUE(golden::MatchesGolden("sample_steps_under_the_light", Opaque(scene_.ReadBack()), kTolerance));
        ASSERT_TRUE(scene_.Render(kInsideTheShadow));
        const ::testing::AssertionResult inside =
            golden::MatchesGolden("sample_inside_the_shadow", Opaque(scene_.ReadBack()), kTolerance);
        if (setting.rightInside) {
            EXPECT_TRUE(inside);
        } else {
            EXPECT_FALSE(inside) << "the fast method is wrong inside a volume";
        }
    }
    scene_.Console("Light_ShadowVolumeZPass 1");
}

}  // namespace
