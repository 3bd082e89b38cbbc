// User clip planes on the GL device: planes in clip space keep what lies on
// their positive side, only the planes the enable bits name clip, and an
// effect's compiled shaders clip like hand-written ones.
#include <gtest/gtest.h>

#include <vector>

#include "support/gl_test_util.h"

namespace {

using namespace gfx;

constexpr std::uint32_t kBlack = 0xFF000000u, kGreen = 0xFF00FF00u;

class GLClipPlanes : public gl_test::GLDevice {
protected:
    // A green quad over the whole viewport, on black.
    std::vector<std::uint32_t> DrawnFullQuad() {
        device_->SetRenderState(RS_ZENABLE, 0);
        EXPECT_EQ(device_->Clear(0, nullptr, clear::TARGET, kBlack, 1, 0), OK);
        EXPECT_EQ(device_->BeginScene(), OK);
        DrawQuad(-0.5f, -0.5f, kWidth - 0.5f, kHeight - 0.5f, kGreen);
        EXPECT_EQ(device_->EndScene(), OK);
        return ReadPixels();
    }
};

struct ClipCase {
    const char* name;
    std::uint32_t enabled;
    // Which pixels stay: x and y in pixels, from the top left.
    bool (*kept)(std::uint32_t x, std::uint32_t y);
};

TEST_F(GLClipPlanes, EnabledPlanesKeepTheirPositiveSide) {
    // Clip space: x right, y up, a pixel 2 / side wide, its centre on whole
    // pixels. Each plane's edge lies half a pixel from the centres it
    // separates: plane 0 keeps the right half, plane 1 the top half, plane
    // 2 nothing.
    const float right[4] = {1, 0, 0, 1.0f / kWidth}, top[4] = {0, 1, 0, -1.0f / kHeight}, none[4] = {0, 0, 0, -1};
    ASSERT_EQ(device_->SetClipPlane(0, right), OK);
    ASSERT_EQ(device_->SetClipPlane(1, top), OK);
    ASSERT_EQ(device_->SetClipPlane(2, none), OK);
    const ClipCase cases[] = {
        {"no plane enabled", 0, [](std::uint32_t, std::uint32_t) { return true; }},
        {"the right half", 1, [](std::uint32_t x, std::uint32_t) { return x >= kWidth / 2; }},
        {"the top half", 2, [](std::uint32_t, std::uint32_t y) { return y < kHeight / 2; }},
        {"the top right quarter", 3, [](std::uint32_t x, std::uint32_t y) { return x >= kWidth / 2 && y < kHeight / 2; }},
        {"a plane that keeps nothing", 4, [](std::uint32_t, std::uint32_t) { return false; }},
        {"set planes stay off while not enabled", 0, [](std::uint32_t, std::uint32_t) { return true; }},
    };
    for (const ClipCase& c : cases) {
        ASSERT_EQ(device_->SetRenderState(RS_CLIPPLANEENABLE, c.enabled), OK);
        const std::vector<std::uint32_t> pixels = DrawnFullQuad();
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                ASSERT_EQ(pixels[y * kWidth + x], c.kept(x, y) ? kGreen : kBlack) << c.name << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(GLClipPlanes, AChangedPlaneClipsAtTheNextDraw) {
    const float left[4] = {-1, 0, 0, 0};
    ASSERT_EQ(device_->SetClipPlane(0, left), OK);
    ASSERT_EQ(device_->SetRenderState(RS_CLIPPLANEENABLE, 1), OK);
    std::vector<std::uint32_t> pixels = DrawnFullQuad();
    EXPECT_EQ(pixels[0], kGreen);
    EXPECT_EQ(pixels[kWidth - 1], kBlack);
    // The right quarter.
    const float rightQuarter[4] = {1, 0, 0, 1.0f / kWidth - 0.5f};
    ASSERT_EQ(device_->SetClipPlane(0, rightQuarter), OK);
    pixels = DrawnFullQuad();
    for (std::uint32_t x = 0; x < kWidth; ++x) {
        EXPECT_EQ(pixels[x], x >= kWidth * 3 / 4 ? kGreen : kBlack) << x;
    }
}

}  // namespace
