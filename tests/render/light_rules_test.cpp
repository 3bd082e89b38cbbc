// The light rules and light volumes without a device: brightness,
// visibility, fill groups, the light bytes of translucent objects, the
// spot and directional transforms, and the fog depth decision.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "objects/kinds/light_object.h"
#include "render/console/render_console_vars.h"
#include "render/effects/global_shader_params.h"
#include "render/scene/lights/light_render.h"
#include "render/scene/lights/light_rules.h"
#include "render/scene/lights/light_transforms.h"
#include "render/scene/passes/fog_depth.h"
#include "render/scene/passes/pass_params.h"
#include "render/scene/scene_renderer.h"
#include "render/scene_support/scoped_value.h"

namespace {

using scene_test::ScopedValue;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Gives a light that passes the plain visibility rule: flag 0x1, white at full alpha and a usable
// radius. Specular colour, fade distances and detail settings keep their defaults, so a test that
// depends on those sets them itself.
CLightObject& PointLight(CLightObject& light, float radius = 100) {
    light.flags = 0x1;
    light.lightType = kLightPoint;
    light.lightRadius = radius;
    light.colour[0] = light.colour[1] = light.colour[2] = light.colour[3] = 255;
    return light;
}

TEST(LightRules, BrightnessFadesBetweenTheTwoDistances) {
    // Brightness is the alpha byte over 255, times the intensity scale, times the fade (end -
    // distance) / (end - start). At 175 between 100 and 200 the fade is 0.25, and an intensity of
    // 2 makes it 0.5; an alpha of 51 alone gives 0.2.
    const struct {
        float start, end, distance, alpha, intensity, want;
    } cases[] = {
        {0, 0, 500, 255, 1, 1},        // no fade end: never fades
        {10, -5, 500, 255, 1, 1},      // a negative end neither
        {100, 200, 50, 255, 1, 1},     // nearer than the start
        {100, 200, 200, 255, 1, 0},    // at the end: gone
        {100, 200, 300, 255, 1, 0},
        {100, 200, 150, 255, 1, 0.5f}, // half way
        {100, 200, 175, 255, 2, 0.5f},
        {0, 0, 0, 51, 1, 0.2f},
        {0, 0, 0, 255, kNaN, 0},       // a server value that is no number
        {0, 0, 0, 255, kInf, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.end << " " << c.distance);
        CLightObject light;
        PointLight(light);
        light.colour[3] = static_cast<std::uint8_t>(c.alpha);
        // An intensity that is not finite turns the light off. Infinity does not count as very
        // bright, so neither value can spread into the colours computed from the brightness.
        light.intensityScale = c.intensity;
        light.fadeDistances[0] = c.start;
        light.fadeDistances[1] = c.end;
        // The viewer stays at the origin, so the x coordinate is the distance.
        light.pos = {c.distance, 0, 0};
        EXPECT_NEAR(GetLightBrightness(light, {0, 0, 0}), c.want, 1e-5f);
    }
}

TEST(LightRules, ColoursScaleTheLightsBytesByBrightness) {
    CLightObject light;
    PointLight(light);
    light.colour[0] = 255;
    light.colour[1] = 51;
    light.colour[2] = 0;
    light.specularColour[0] = 255;
    light.specularColour[1] = 255;
    light.specularColour[2] = 255;
    light.translucentColour[0] = 51;
    light.translucentColour[1] = 255;
    light.translucentColour[2] = 255;
    // Green is 51 / 255 x 0.5 = 0.1.
    const LightColour colour = GetLightColor(light, 0.5f);
    EXPECT_NEAR(colour[0], 0.5f, 1e-6f);
    EXPECT_NEAR(colour[1], 0.1f, 1e-6f);
    EXPECT_EQ(colour[2], 0.0f);
    // The specular colour is multiplied by the light's own colour: although its green byte is 255,
    // the light's 51 holds the result at 0.1.
    const LightColour specular = GetLightSpecularColor(light, 0.5f);
    EXPECT_NEAR(specular[0], 0.5f, 1e-6f);
    EXPECT_NEAR(specular[1], 0.1f, 1e-6f);
    // The translucent colour is a product as well. Red is 1 x 0.2 and green 0.2 x 1, so both come
    // to 0.2, and blue stays 0 because the light has none.
    const LightColour translucent = GetLightTranslucentColor(light, 1.0f);
    EXPECT_NEAR(translucent[0], 0.2f, 1e-6f);
    EXPECT_NEAR(translucent[1], 0.2f, 1e-6f);
    EXPECT_EQ(translucent[2], 0.0f);
}

TEST(LightRules, VisibilityByFlagDetailColourRadiusAndShadowOnly) {
    struct Case {
        const char* what;
        // The detail byte must not exceed LODLights, and both are clamped to 0..2 first: a detail
        // of 9 counts as 2 and passes at 2, while LODLights -3 counts as 0 and refuses a detail of
        // 1.
        std::int32_t lodLights, shadowVolume, lodShadows;
        std::uint8_t detail, shadowA, shadowB;
        // Bit 0x1 makes the light visible at all. Bit 0x1000 marks it as shadow-only, so it shows
        // just when shadow volumes are on and one of its two shadow details is within LODShadows.
        std::uint32_t flags;
        std::uint8_t red;
        float brightness, radius;
        std::uint8_t type;
        bool visible;
    };
    const Case cases[] = {
        {"plain", 2, 1, 2, 0, 0, 0, 0x1, 255, 1, 100, kLightPoint, true},
        {"not flagged visible", 2, 1, 2, 0, 0, 0, 0x0, 255, 1, 100, kLightPoint, false},
        {"light detail above LODLights", 1, 1, 2, 2, 0, 0, 0x1, 255, 1, 100, kLightPoint, false},
        {"light detail clamped to 2", 2, 1, 2, 9, 0, 0, 0x1, 255, 1, 100, kLightPoint, true},
        {"LODLights clamped to 0", -3, 1, 2, 1, 0, 0, 0x1, 255, 1, 100, kLightPoint, false},
        {"colour below 1/255", 2, 1, 2, 0, 0, 0, 0x1, 255, 0.9f / 255.0f, 100, kLightPoint, false},
        {"colour at 1/255", 2, 1, 2, 0, 0, 0, 0x1, 255, 1.0f / 255.0f, 100, kLightPoint, true},
        {"radius below 0.01", 2, 1, 2, 0, 0, 0, 0x1, 255, 1, 0.005f, kLightPoint, false},
        {"radius not a number", 2, 1, 2, 0, 0, 0, 0x1, 255, 1, kNaN, kLightPoint, false},
        {"directional needs no radius", 2, 1, 2, 0, 0, 0, 0x1, 255, 1, 0, kLightDirectional, true},
        {"shadow-only with shadows", 2, 1, 2, 0, 2, 2, 0x1001, 255, 1, 100, kLightPoint, true},
        {"shadow-only, Light_ShadowVolume 0", 2, 0, 2, 0, 0, 0, 0x1001, 255, 1, 100, kLightPoint, false},
        {"shadow-only, detail too high", 2, 1, 0, 0, 1, 2, 0x1001, 255, 1, 100, kLightPoint, false},
        {"shadow-only, either shadow detail", 2, 1, 1, 0, 2, 1, 0x1001, 255, 1, 100, kLightPoint, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedValue<CRenderConsoleVarInt, std::int32_t> lodLights(g_CV_LODLights, c.lodLights);
        ScopedValue<CRenderConsoleVarInt, std::int32_t> shadowVolume(g_CV_Light_ShadowVolume, c.shadowVolume);
        ScopedValue<CRenderConsoleVarInt, std::int32_t> lodShadows(g_CV_LODShadows, c.lodShadows);
        CLightObject light;
        PointLight(light, c.radius);
        light.SetLightType(c.type);
        // Written again after SetLightType, so that the rule sees the case's radius whatever the
        // type change did to it.
        light.lightRadius = c.radius;
        light.flags = c.flags;
        // With green and blue at 0, red alone decides the colour threshold. Red 255 at brightness
        // 0.9 / 255 falls below 1 / 255 and hides the light, while exactly 1 / 255 still shows it.
        light.colour[1] = light.colour[2] = 0;
        light.colour[0] = c.red;
        light.detailSettings[0] = c.detail;
        light.detailSettings[1] = c.shadowA;
        // Either shadow detail is enough: 2 and 1 pass at LODShadows 1 through the second, while 1
        // and 2 both fail at LODShadows 0.
        light.detailSettings[2] = c.shadowB;
        EXPECT_EQ(IsLightVisible(light, c.brightness), c.visible);
    }
}

TEST(LightRules, OnlyPointLightsWithoutShadowsAndSpecularAreFillLights) {
    ScopedValue<CRenderConsoleVarInt, std::int32_t> shadowVolume(g_CV_Light_ShadowVolume, 1);
    ScopedValue<CRenderConsoleVarInt, std::int32_t> lodShadows(g_CV_LODShadows, 0);
    CLightObject light;
    PointLight(light);
    // Both shadow details lie above LODShadows 0, so the light casts no shadow and the specular
    // colour is left to decide.
    light.detailSettings[1] = light.detailSettings[2] = 1;
    EXPECT_FALSE(IsFillLight(light)) << "the default specular colour is white";
    light.specularColour[0] = light.specularColour[1] = light.specularColour[2] = 0;
    EXPECT_TRUE(IsFillLight(light));
    // One detail within LODShadows is enough to make it cast shadows, which takes it out of the
    // fill lights even with black specular.
    light.detailSettings[2] = 0;
    EXPECT_FALSE(IsFillLight(light)) << "casts shadows at this detail";
}

// A group starts with the earliest light not yet taken, then twice adds the light with the
// smallest average distance to the members so far. The remaining lights form the next groups, and
// the last one may be short.
TEST(LightRules, FillLightsGoInGroupsOfThreeNearestFirstEarlierOnATie) {
    struct Case {
        const char* what;
        std::vector<QVVector> positions;
        std::vector<std::vector<std::size_t>> groups;
    };
    // In the third case light 2 joins first at distance 9. Light 1 then averages (10 + 19) / 2 =
    // 14.5 and light 3 (18 + 27) / 2 = 22.5, so light 1 completes the group.
    const Case cases[] = {
        {"four: the first with its two nearest, then one",
         {{0, 0, 0}, {100, 0, 0}, {3, 0, 0}, {-2, 0, 0}},
         {{0, 3, 2}, {1}}},
        {"a tie goes to the earlier light",
         {{0, 0, 0}, {50, 0, 0}, {-5, 0, 0}, {5, 0, 0}},
         {{0, 2, 3}, {1}}},
        {"average distance to the whole group",
         {{0, 0, 0}, {10, 0, 0}, {-9, 0, 0}, {18, 0, 0}, {500, 0, 0}},
         {{0, 2, 1}, {3, 4}}},
        {"one", {{1, 2, 3}}, {{0}}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The comparison covers the order inside a group too, which is the order of joining and
        // not of index.
        EXPECT_EQ(r_GroupFillLights(c.positions), c.groups);
    }
}

TEST(LightRules, TranslucentObjectsGatherLightWithTheFallOffAndCapAt255) {
    CQVObject glass(OBJTYPE_OBJECT), opaque(OBJTYPE_OBJECT), far(OBJTYPE_OBJECT);
    // The opaque object stands at the same place as the glass but lacks the mark, so position
    // cannot explain why it gathers nothing.
    glass.renderExtras.renderMarks = far.renderExtras.renderMarks = kMarkTranslucent;
    glass.pos = {50, 0, 0};
    opaque.pos = {50, 0, 0};
    far.pos = {0, 200, 0};
    const std::vector<CQVObject*> objects = {&glass, &opaque, &far};
    const LightColour translucent = {1.0f, 0.5f, 0.0f};
    AccumulatePointLight(objects, {0, 0, 0}, 100, translucent);
    // d = 1 - 1/4, gaining 255 d^2 = 255 x 0.5625 of each channel.
    EXPECT_EQ(glass.renderExtras.lightRed, 143);
    // The share is truncated, not rounded: 143.4 x 0.5 = 71.7 is stored as 71.
    EXPECT_EQ(glass.renderExtras.lightGreen, 71);
    EXPECT_EQ(glass.renderExtras.lightBlue, 0);
    EXPECT_EQ(opaque.renderExtras.lightRed, 0) << "only translucent objects gather light";
    EXPECT_EQ(far.renderExtras.lightRed, 0) << "out of reach";
    // The second light is also 50 away and adds the same share to the stored bytes. Red would
    // reach 286 and stops at 255.
    AccumulatePointLight(objects, {100, 0, 0}, 100, translucent);
    EXPECT_EQ(glass.renderExtras.lightRed, 255) << "a second light caps";
    // The fraction is lost between lights: two shares of 71.7 would make 143, but the byte held 71
    // and ends at 142.
    EXPECT_EQ(glass.renderExtras.lightGreen, 142);
    // Neither radius may change a byte; with 0 the squared distance ratio would divide by zero,
    // and NaN would spread into the sum.
    AccumulatePointLight(objects, {0, 0, 0}, kNaN, translucent);
    AccumulatePointLight(objects, {0, 0, 0}, 0, translucent);
    EXPECT_EQ(glass.renderExtras.lightGreen, 142) << "a radius that reaches nothing adds nothing";

    // From 200 the three channels show adding, capping and no change: 200 + 25.5 is stored as 225,
    // 200 + 127.5 caps at 255, and blue gains 0.
    glass.renderExtras.lightRed = glass.renderExtras.lightGreen = glass.renderExtras.lightBlue = 200;
    AccumulateDirectionalLight(objects, {0.1f, 0.5f, 0.0f});
    EXPECT_EQ(glass.renderExtras.lightRed, 225) << "no fall-off";
    EXPECT_EQ(glass.renderExtras.lightGreen, 255);
    EXPECT_EQ(glass.renderExtras.lightBlue, 200);
    EXPECT_EQ(opaque.renderExtras.lightRed, 0);
}

void ExpectMatrix(const QVMatrix& m, const std::vector<float>& want) {
    // The elements run row by row, so element 11 is row 2, column 3, the same as At(2, 3).
    for (int e = 0; e < 16; ++e) EXPECT_NEAR(m.m[e], want[static_cast<std::size_t>(e)], 1e-5f) << "element " << e;
}

TEST(LightVolumes, SpotTransformAtTheOriginFacingZWithRightAngledCones) {
    // The angle is measured from the axis to the side. Its tangent is 1, so the x and y scales are
    // plainly 0.5, and the 0.5 in the third column moves the centre to the middle of the texture.
    const float quarter = 0.78539816f;
    QVMatrix m;
    // With near 1 and reach 11 the depth row is (z - 1) / 10, which gives the 0.1 and -0.1
    // expected below.
    ASSERT_TRUE(r_GetSpotLightTransform({0, 0, 0}, QVRotation(), quarter, quarter, 1, 11, m));
    ExpectMatrix(m, {0.5f, 0, 0.5f, 0,  //
                     0, -0.5f, 0.5f, 0,  //
                     0, 0, 0.1f, -0.1f,  //
                     0, 0, 1, 0});
    // The cone's edge at z = 1 lands on the texture's edge, the near plane at depth 0.
    const QVVector edge = m.Apply({1, -1, 1});
    // Apply returns no w, so it is taken from the bottom row. At(3, 2) alone is enough because the
    // point has z = 1; any other z would have to be multiplied in.
    const float w = m.At(3, 2);
    EXPECT_NEAR(edge.x / w, 1, 1e-5f);
    EXPECT_NEAR(edge.y / w, 1, 1e-5f);
    EXPECT_NEAR(edge.z, 0, 1e-5f);

    // The default right angles, any near distance below 0.01, and no reach.
    ASSERT_TRUE(r_GetSpotLightTransform({0, 0, 0}, QVRotation(), kLightDefaultSpotAngle, kLightDefaultSpotAngle, -4, 11,
                                        m));
    for (const float value : m.m) EXPECT_TRUE(std::isfinite(value));
    EXPECT_GT(m.At(0, 0), 0.0f) << "the clamped angle keeps a positive tangent";
    // A near distance of -4 is raised to 0.01, and the depth offset is -near / (reach - near).
    EXPECT_NEAR(m.At(2, 3), -0.01f / (11 - 0.01f), 1e-6f);
    // The reach must be finite and lie beyond the near distance of 1. A reach of exactly 1 would
    // divide by zero in the depth row.
    for (const float radius : {1.0f, 0.5f, kNaN, kInf}) {
        EXPECT_FALSE(r_GetSpotLightTransform({0, 0, 0}, QVRotation(), quarter, quarter, 1, radius, m)) << radius;
    }
}

TEST(LightVolumes, SpotPlanesFaceIntoThePyramid) {
    ClipPlane planes[4];
    GetSpotPlanes({1, 2, 3}, QVRotation(), 0.78539816f, 0.78539816f, planes);
    for (const ClipPlane& plane : planes) {
        EXPECT_NEAR(plane.normal.Dot(plane.normal), 1, 1e-5f);
        // The point is 10 ahead of the light along z, and positive distances count as inside.
        EXPECT_GT(PlaneDistance(plane, {1, 2, 13}), 0.0f) << "on the axis";
        EXPECT_NEAR(PlaneDistance(plane, {1, 2, 3}), 0, 1e-5f) << "through the light";
    }
    // Just past each side of the 45-degree pyramid.
    const QVVector outside[4] = {{1, 13.5f, 13}, {11.5f, 2, 13}, {1, -9.5f, 13}, {-9.5f, 2, 13}};
    for (int i = 0; i < 4; ++i) {
        int behind = 0;
        for (const ClipPlane& plane : planes) behind += PlaneDistance(plane, outside[i]) < 0 ? 1 : 0;
        // Exactly one plane may reject each point; two would mean that a plane is tilted or faces
        // the wrong way.
        EXPECT_EQ(behind, 1) << i;
    }
    // Angles that cannot be used must still leave finite normals, because this call reports no
    // failure.
    GetSpotPlanes({0, 0, 0}, QVRotation(), kNaN, 99, planes);
    for (const ClipPlane& plane : planes) EXPECT_TRUE(std::isfinite(plane.normal.x + plane.normal.y + plane.normal.z));
}

TEST(LightVolumes, DirectionalBoxMapsItsCornersOntoTheUnitCube) {
    const QVVector position{10, -20, 5};
    QVRotation rotation(0, 0.38268343f, 0, 0.92387953f);  // 45 degrees about y
    // The first two sizes are half extents, reaching 2 and 3 to either side of the light, while
    // the third is the full depth of 8 ahead of it.
    const QVVector dims{2, 3, 8};
    DirectionalBox box;
    GetDirectionalBoxPlanes(position, rotation, dims, box);
    const LightAxes a = r_GetLightAxes(rotation);
    for (int corner = 0; corner < 8; ++corner) {
        const float sx = (corner & 1) ? 1.0f : -1.0f;
        // A set bit means down along the up axis, because the texture's y grows downwards: the
        // lower corners must land on 1.
        const float sy = (corner & 2) ? -1.0f : 1.0f;
        // The box begins at the light's own position and extends only forward, so the near corners
        // are at 0 and not at -1.
        const float sz = (corner & 4) ? 1.0f : 0.0f;
        const QVVector p = position + a.right * (sx * dims.x) + a.up * (sy * dims.y) + a.forward * (sz * dims.z);
        const QVVector t = box.worldToTexture.Apply(p);
        EXPECT_NEAR(t.x, (corner & 1) ? 1 : 0, 1e-4f) << corner;
        EXPECT_NEAR(t.y, (corner & 2) ? 1 : 0, 1e-4f) << corner;
        EXPECT_NEAR(t.z, (corner & 4) ? 1 : 0, 1e-4f) << corner;
        // Corners lie on the planes themselves, so rounding may put them slightly behind; the
        // small tolerance allows for that.
        for (const ClipPlane& plane : box.planes) EXPECT_GT(PlaneDistance(plane, p), -1e-3f) << corner;
        for (int axis = 0; axis < 3; ++axis) {
            const float v[3] = {p.x, p.y, p.z};
            // The bounding box keeps its minimum in the first three elements and its maximum in
            // the last three.
            EXPECT_GE(v[axis], box.box[axis] - 1e-3f);
            EXPECT_LE(v[axis], box.box[axis + 3] + 1e-3f);
        }
    }
    // The far plane is measured along the forward axis from the world origin: the light's own
    // offset, the depth of 8 and a margin of 10.
    EXPECT_NEAR(box.farPlane, a.forward.Dot(position) + 8 + 10, 1e-4f);
    // Plane 5 closes the box at its depth of 8, without the margin of the far plane, so 9 ahead is
    // already outside.
    EXPECT_LT(PlaneDistance(box.planes[5], position + a.forward * 9), 0.0f) << "past the depth";

    EXPECT_TRUE(r_IsDirectionalBoxSound(box));
    // A zero or broken size still gives finite matrices; a broken placement is refused.
    GetDirectionalBoxPlanes(position, rotation, {0, kNaN, -5}, box);
    for (const float value : box.worldToTexture.m) EXPECT_TRUE(std::isfinite(value));
    // Sizes of zero, NaN and less than zero are replaced and leave the box sound, while a position
    // or rotation that is not finite has no usable substitute and makes it unsound.
    EXPECT_TRUE(r_IsDirectionalBoxSound(box));
    GetDirectionalBoxPlanes({kNaN, 0, 0}, rotation, dims, box);
    EXPECT_FALSE(r_IsDirectionalBoxSound(box));
    GetDirectionalBoxPlanes(position, QVRotation(kInf, 0, 0, 1), dims, box);
    EXPECT_FALSE(r_IsDirectionalBoxSound(box));
}

TEST(LightVolumes, CubeTransformUndoesPositionRotationAndScale) {
    const QVRotation rotation(0, 0.38268343f, 0, 0.92387953f);
    QVMatrix34 m;
    ASSERT_TRUE(GetCubeLightTransform({1, 2, 3}, rotation, 2, m));
    // The point is 4 ahead along the light's own z axis. Undoing position and rotation gives (0,
    // 0, 4), and the scale of 2 divides that to 2.
    const QVVector p = QVVector{1, 2, 3} + rotation.RotateVector({0, 0, 4});
    const QVVector local = m.Apply(p);
    EXPECT_NEAR(local.x, 0, 1e-5f);
    EXPECT_NEAR(local.y, 0, 1e-5f);
    EXPECT_NEAR(local.z, 2, 1e-5f);
    // A scale of zero has no inverse, and values that are not finite would spoil the whole matrix,
    // so each returns false.
    EXPECT_FALSE(GetCubeLightTransform({1, 2, 3}, rotation, 0, m));
    EXPECT_FALSE(GetCubeLightTransform({1, 2, 3}, rotation, kNaN, m));
    EXPECT_FALSE(GetCubeLightTransform({kInf, 2, 3}, rotation, 1, m));
    EXPECT_FALSE(GetCubeLightTransform({1, 2, 3}, QVRotation(kNaN, 0, 0, 1), 1, m));
}

TEST(FogDepth, RunsForFogTargetsWithABlendTechniqueOrSharedDepthWithADepthTexture) {
    // The pass runs when there is a depth texture and either bit 0x20 comes with a blend technique
    // or bit 0x100 is set. The flags 0x120 without a blend technique therefore run through 0x100
    // alone.
    const struct {
        std::uint32_t flags;
        bool blend, depthTexture, runs, fogFlag;
    } cases[] = {
        {0x20, true, true, true, true},    {0x20, false, true, false, false}, {0x20, true, false, false, true},
        {0x100, false, true, true, false}, {0x100, false, false, false, false}, {0x120, false, true, true, false},
        {0x0, true, true, false, false},   {0x178, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " " << c.blend << c.depthTexture);
        EXPECT_EQ(r_WantsFogDepth(c.flags, c.blend, c.depthTexture), c.runs);
        // The fog flag needs bit 0x20 and the blend technique but ignores the depth texture, so it
        // can be true where the pass does not run.
        EXPECT_EQ(r_FogFlag(c.flags, c.blend), c.fogFlag);
    }
}

TEST(PassParams, AmbientAndTranslucentLightColours) {
    AmbientParamData data;
    data.ambient[0] = 0.5f;
    data.ambient[1] = 0.25f;
    data.ambient[2] = 1.0f;
    CQVObject object(OBJTYPE_OBJECT);
    object.colour[0] = 255;
    object.colour[1] = 51;
    object.colour[2] = 0;
    object.colour[3] = 102;
    // Gathered light that the plain ambient call must ignore: its red stays 0.5, and only the
    // translucent call adds 51 / 255 = 0.2 to reach 0.7.
    object.renderExtras.lightRed = 51;
    const auto expect = [](float r, float g, float b, float a) {
        const ShaderFloat4 got = sp::vObjectLightColor.Get();
        EXPECT_NEAR(got[0], r, 1e-5f);
        EXPECT_NEAR(got[1], g, 1e-5f);
        EXPECT_NEAR(got[2], b, 1e-5f);
        EXPECT_NEAR(got[3], a, 1e-5f);
    };
    SetAmbientParams(0, &object, nullptr, nullptr, &data);
    // The object's colour scales the ambient: green is 0.25 x 51 / 255 = 0.05, and alpha is the
    // object's own 102 / 255 = 0.4.
    expect(0.5f, 0.05f, 0, 0.4f);
    // Without an object the ambient passes through unscaled and alpha is 1.
    SetAmbientParams(1, nullptr, nullptr, nullptr, &data);
    expect(0.5f, 0.25f, 1, 1);  // world geometry
    SetTranslucentAmbientParams(0, &object, nullptr, nullptr, &data);
    expect(0.7f, 0.05f, 0, 0.4f);
    object.flags = kFlagFullbright;
    SetTranslucentAmbientParams(0, &object, nullptr, nullptr, &data);
    // Fullbright puts 1 in place of the ambient, so the object's own colour is left. Red stays at
    // 1 despite the gathered light, and alpha is still the object's.
    expect(1, 0.2f, 0, 0.4f);
}

}  // namespace
