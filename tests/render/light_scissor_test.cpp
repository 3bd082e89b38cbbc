// A light's screen box from its volume, and how it reaches the device as a
// scissor rectangle and depth bounds.
#include "render/scene/lights/light_scissor.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "render/console/render_console_vars.h"
#include "render/device/d3d_device.h"
#include "render/support/renderer_fixture.h"

namespace {

// At the origin looking down +z over 640 x 480, a right angle each way, near
// 1: a point (x, y, z) lands at 320 + 319.9999 x / z, 240 - 239.9999 y / z
// with depth 1 - 1 / z.
ViewParams MakeView(const QVVector& position = {0, 0, 0}, const std::int32_t viewport[4] = nullptr) {
    SceneDesc desc;
    // Left, top, right and bottom edges, used when the caller passes no viewport.
    const std::int32_t full[4] = {0, 0, 640, 480};
    const std::int32_t* const port = viewport ? viewport : full;
    for (int i = 0; i < 4; ++i) desc.viewport[i] = port[i];
    desc.fov[0] = desc.fov[1] = 1.5707964f;
    desc.cameraPos = position;
    ViewParams view;
    view.SetFrustum(1.0f, 1000.0f, desc.fov, false);
    const float rect[4] = {float(port[0]), float(port[1]), float(port[2]), float(port[3])};
    view.Build(desc, view.frustum, rect);
    return view;
}

// A non-empty box from its screen corners. A default-constructed box counts as empty, so the flag
// is cleared as well. The default depths are well inside the range, so tests that give corners
// alone still carry depth bounds that could be set.
ScissorBox Box2D(float x0, float y0, float x1, float y1, float z0 = 0.2f, float z1 = 0.8f) {
    ScissorBox box;
    box.minX = x0, box.minY = y0, box.minZ = z0;
    box.maxX = x1, box.maxY = y1, box.maxZ = z1;
    box.empty = false;
    return box;
}

void ExpectBox(const ScissorBox& got, const ScissorBox& want, const char* name) {
    EXPECT_EQ(got.empty, want.empty) << name;
    // The corners of an empty box are not compared; if just one of the two is empty, the check
    // above has already failed.
    if (got.empty || want.empty) return;
    const float gotValues[6] = {got.minX, got.minY, got.minZ, got.maxX, got.maxY, got.maxZ};
    const float wantValues[6] = {want.minX, want.minY, want.minZ, want.maxX, want.maxY, want.maxZ};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(gotValues[i], wantValues[i], 2e-3f) << name << " value " << i;
}

TEST(ScissorBox, FromTheLightVolumes) {
    const ViewParams view = MakeView();
    const ScissorBox full = Box2D(0, 0, 640, 480, 0, kScissorMaxDepth);
    // A cube of half-size 1 at z 10: x/z = 1/9 at the near face.
    const ScissorBox cube = Box2D(320 - 319.9999f / 9, 240 - 239.9999f / 9, 320 + 319.9999f / 9,
                                  240 + 239.9999f / 9, 1 - 1.0f / 9, 1 - 1.0f / 11);
    // Minimum corner, then maximum. The near face at z 9 sets the screen edges: 319.9999 / 9 is
    // 35.6, so x runs from 284.4 to 355.6.
    const float boxInFront[6] = {-1, -1, 9, 1, 1, 11};
    const float boxAroundEye[6] = {-1, -1, -1, 1, 1, 1};
    // A spot at z 5 facing +z at 45 degrees from 1 to 5: x/z from 1/6 to 1/2.
    const ScissorBox spot = Box2D(320 - 319.9999f / 2, 240 - 239.9999f / 2, 320 + 319.9999f / 2,
                                  240 + 239.9999f / 2, 1 - 1.0f / 6, 1 - 1.0f / 10);
    // With no rotation the spot faces +z. Its half-width is 1 at z 6 and 5 at z 10, so the far end
    // sets the screen edges, 160 to 480 in x.
    const QVRotation ahead = QVRotation::Identity();
    struct Case {
        const char* name;
        ScissorBox got;
        ScissorBox want;
    };
    // The sphere in front expects the cube's box: it is bounded by its enclosing cube, not by its
    // slightly smaller outline. The whole screen is expected with the eye in or on the volume, and
    // also with the eye outside when the volume spans its depth: the sphere at x 4 with radius 3
    // covers z -3 to 3, where dividing by z gives no usable edges.
    const Case cases[] = {
        {"sphere in front", ScissorFromSphere(view, {0, 0, 10}, 1), cube},
        {"eye inside the sphere", ScissorFromSphere(view, {0, 0, 2}, 3), full},
        {"eye on the sphere", ScissorFromSphere(view, {0, 0, 3}, 3), full},
        {"sphere reaching behind the eye", ScissorFromSphere(view, {4, 0, 0}, 3), full},
        {"box in front", ScissorFromBox(view, boxInFront), cube},
        {"eye inside the box", ScissorFromBox(view, boxAroundEye), full},
        {"spot in front", ScissorFromSpot(view, {0, 0, 5}, ahead, 1, 1, 1, 5), spot},
        {"eye inside the spot", ScissorFromSpot(view, {0, 0, -3}, ahead, 1, 1, 1, 10), full},
        {"spot reaching behind the eye", ScissorFromSpot(view, {5, 0, -5}, ahead, 0.1f, 0.1f, 1, 20), full},
        {"spot with a slope that is not a number", ScissorFromSpot(view, {0, 0, 5}, ahead, NAN, 1, 1, 5), full},
    };
    for (const Case& c : cases) ExpectBox(c.got, c.want, c.name);
}

TEST(ScissorBox, Intersect) {
    ScissorBox empty;
    struct Case {
        const char* name;
        ScissorBox a, b, want;
    };
    // Edges are compared before rounding: 10.2 and 10.4 share pixel 10, yet the result is empty.
    // Depths that do not meet leave the box non-empty: the minimum becomes 0.5, and the maximum,
    // which would be 0.2, is raised to 0.5.
    const Case cases[] = {
        {"overlap", Box2D(0, 0, 100, 100, 0.1f, 0.5f), Box2D(50, 20, 200, 80, 0.3f, 0.9f),
         Box2D(50, 20, 100, 80, 0.3f, 0.5f)},
        {"empty first", empty, Box2D(0, 0, 10, 10), empty},
        {"empty second", Box2D(0, 0, 10, 10), empty, empty},
        {"side by side", Box2D(0, 0, 10.2f, 10), Box2D(10.4f, 0, 20, 10), empty},
        {"one above the other", Box2D(0, 0, 10, 10), Box2D(0, 11, 10, 20), empty},
        {"depths apart stay non-inverted", Box2D(0, 0, 10, 10, 0.1f, 0.2f), Box2D(0, 0, 10, 10, 0.5f, 0.6f),
         Box2D(0, 0, 10, 10, 0.5f, 0.5f)},
    };
    for (const Case& c : cases) {
        ScissorBox got = c.a;
        got.Intersect(c.b);
        ExpectBox(got, c.want, c.name);
    }
}

TEST(ScissorBox, RectangleRoundsAndClampsIntoTheViewport) {
    const std::int32_t port[4] = {10, 20, 330, 260};
    const ViewParams view = MakeView({0, 0, 0}, port);
    struct Case {
        const char* name;
        ScissorBox box;
        ScissorRect want;
    };
    // Minimums round down (50.9 to 50), maximums to the nearest pixel with a half going up (120.5
    // to 121, 120.49 to 120). Both are clamped to the viewport edges, so a box beyond them
    // collapses to zero size at the corner. A value that is not a number lands on the lower limit,
    // here 20 for top and bottom.
    const Case cases[] = {
        {"inside", Box2D(50.9f, 60.2f, 100.4f, 120.5f), {50, 60, 100, 121}},
        {"max just under a half", Box2D(50, 60, 100.49f, 120.49f), {50, 60, 100, 120}},
        {"left of and above the viewport", Box2D(-40, -5, 100, 120), {10, 20, 100, 120}},
        {"right of and below", Box2D(50, 60, 900, 1e9f), {50, 60, 330, 260}},
        {"wholly outside", Box2D(400, 300, 500, 400), {330, 260, 330, 260}},
        {"huge and not a number", Box2D(-1e30f, NAN, 1e30f, NAN), {10, 20, 330, 20}},
        {"empty", ScissorBox(), {10, 20, 10, 20}},
    };
    for (const Case& c : cases) {
        const ScissorRect got = ScissorRectFor(c.box, view);
        EXPECT_EQ(got.left, c.want.left) << c.name;
        EXPECT_EQ(got.top, c.want.top) << c.name;
        EXPECT_EQ(got.right, c.want.right) << c.name;
        EXPECT_EQ(got.bottom, c.want.bottom) << c.name;
    }
}

std::string State(std::uint32_t state, std::uint32_t value) {
    return "SetRenderState(" + std::to_string(state) + ", " + std::to_string(value) + ") = 0";
}

// A float state is passed as its raw bits, so a match is exact, without the tolerance of
// ExpectBox.
std::string FloatState(std::uint32_t state, float value) { return State(state, std::bit_cast<std::uint32_t>(value)); }

// The renderer on a scripted recording device.
class LightScissorDevice : public render_test::Renderer {
protected:
    void TearDown() override {
        // The variable is global, so a test that turned it off would otherwise change the tests
        // after it.
        g_CV_ScissorTestDepth.value = 1;
        Renderer::TearDown();
    }

    // Called by the tests themselves rather than from SetUp, because some change the factory
    // script first. The calls made while starting are dropped.
    void StartDevice() {
        ASSERT_TRUE(Start(render_test::Mode(640, 480)));
        ClearCalls();
    }

    // The scissor and depth-bounds calls of one light, Apply then Reset, with
    // their results (0 when accepted).
    std::vector<std::string> LightCalls(const ScissorBox& box) {
        ClearCalls();
        const ViewParams view = MakeView();
        LightScissor::Apply(box, view);
        LightScissor::Reset();
        std::vector<std::string> calls;
        for (const std::string& call : Calls()) {
            // The comma keeps 174 exact, while the open 18 lets 180 to 189 through, which covers
            // the depth-bounds states 180, 182 and 183.
            if (call.rfind("SetScissorRect", 0) == 0 || call.rfind("SetRenderState(174,", 0) == 0 ||
                call.rfind("SetRenderState(18", 0) == 0) {
                calls.push_back(call);
            }
        }
        return calls;
    }
};

TEST_F(LightScissorDevice, EyeInsideTheLightGetsTheWholeViewportAndDepthRange) {
    StartDevice();
    ASSERT_TRUE(r_GetDevice().HasDepthBoundsTest());
    const ViewParams view = MakeView();
    // Five calls from Apply, then two from Reset, compared in order. Reset turns the two switches
    // off and leaves the rectangle and the bounds as they were.
    const std::vector<std::string> want = {"SetScissorRect(0, 0, 640, 480) = 0",
                                           State(174, 1),
                                           State(180, kDepthBoundsOn),
                                           FloatState(182, 0.0f),
                                           FloatState(183, 0.99999988f),
                                           State(174, 0),
                                           State(180, 0)};
    EXPECT_EQ(LightCalls(ScissorFromSphere(view, {0, 0, 1}, 5)), want);
}

TEST_F(LightScissorDevice, AnEmptyBoxGetsAZeroSizeRectangle) {
    StartDevice();
    const std::vector<std::string> calls = LightCalls(ScissorBox());
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], "SetScissorRect(0, 0, 0, 0) = 0");
}

TEST_F(LightScissorDevice, ScissorTestDepthOffSetsOnlyTheRectangle) {
    StartDevice();
    // Set on a running device: the variable is looked at when a light is applied, not just at
    // start.
    g_CV_ScissorTestDepth.value = 0;
    const std::vector<std::string> want = {"SetScissorRect(50, 60, 100, 120) = 0", State(174, 1), State(174, 0)};
    EXPECT_EQ(LightCalls(Box2D(50, 60, 100, 120)), want);
}

TEST_F(LightScissorDevice, ADeviceWithoutTheExtensionSetsOnlyTheRectangle) {
    // Has to precede StartDevice, since the device's support for depth bounds follows from this
    // format being accepted.
    render_test::FactoryScript().unsupportedFormats.push_back(gfx::FMT_NVDB);
    StartDevice();
    EXPECT_FALSE(r_GetDevice().HasDepthBoundsTest());
    const std::vector<std::string> want = {"SetScissorRect(50, 60, 100, 120) = 0", State(174, 1), State(174, 0)};
    EXPECT_EQ(LightCalls(Box2D(50, 60, 100, 120)), want);
}

TEST_F(LightScissorDevice, NoScissorCapabilitySetsNothing) {
    // Also set before the start. The empty list then covers Reset as well as Apply: neither makes
    // a scissor or depth-bounds call.
    for (auto& adapter : render_test::FactoryScript().adapters) adapter.caps.rasterCaps = 0;
    StartDevice();
    EXPECT_TRUE(LightCalls(Box2D(50, 60, 100, 120)).empty());
}

}  // namespace
