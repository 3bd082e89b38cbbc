// The gamma ramp: its thresholds and its entries as the device keeps them,
// on the recording device and on GL, where no hardware ramp exists headless.
#include <gtest/gtest.h>

#include <limits>

#include "platform/gfx/gl/gl_shell.h"
#include "render/device/clear_target.h"
#include "render/scene/gamma.h"
#include "support/renderer_fixture.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Has the signature the shell factory needs. The window handle is ignored because a headless shell
// draws to no window.
gfx::IShell* HeadlessShell(PlatformWindowHandle) { return gfx::gl::CreateHeadlessShell(); }

// An entry is (i / 255 x contrast + brightness) to the power 1 / gamma, held to 0..1, times 65535
// and cut to a whole number. With contrast 0.5 and brightness 0.25, entry 51 is 0.2 x 0.5 + 0.25 =
// 0.35, and 0.35 x 65535 = 22937.25 gives 22937. Contrast comes before the power: 0.25 with gamma
// 2 gives 0.5, hence 32767.
struct RampCase {
    const char* name;
    float gamma, contrast, brightness;
    // Entries 0, 51, 128 and 255.
    std::uint16_t entries[4];
};

// Flat ramps where the power is exact; 0.2 x 65535 is 13107.
const RampCase kRamps[] = {
    {"identity", 1, 1, 0, {0, 13107, 32896, 65535}},
    {"square root of a quarter", 2, 0, 0.25f, {32767, 32767, 32767, 32767}},
    {"square of a half", 0.5f, 0, 0.5f, {16383, 16383, 16383, 16383}},
    {"contrast doubles", 1, 2, 0, {0, 26214, 65535, 65535}},
    {"brightness shifts", 1, 0.5f, 0.25f, {16383, 22937, 32831, 49151}},
    {"negative gamma is 0.01", -1, 1, 0, {0, 0, 0, 65535}},
    {"zero gamma is 0.01", 0, 0, 0.5f, {0, 0, 0, 0}},
    {"infinite gamma", kInf, 0, 0.5f, {65535, 65535, 65535, 65535}},
    {"infinite contrast", 1, kInf, 0, {0, 65535, 65535, 65535}},
};

void ExpectRamp(const gfx::GammaRamp& ramp, const RampCase& c) {
    // 51 / 255 is exactly 0.2, and 65535 / 255 is 257, so the identity ramp has whole numbers at
    // these places: 51 x 257 = 13107 and 128 x 257 = 32896.
    const int at[4] = {0, 51, 128, 255};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ramp.red[at[i]], c.entries[i]) << c.name << " entry " << at[i];
        EXPECT_EQ(ramp.green[at[i]], c.entries[i]) << c.name;
        EXPECT_EQ(ramp.blue[at[i]], c.entries[i]) << c.name;
    }
}

TEST(GammaRamp, NotANumberIsEachValuesDefault) {
    const RampCase cases[] = {
        {"NaN gamma is 1", kNaN, 0, 0.5f, {32767, 32767, 32767, 32767}},
        {"NaN contrast is 1", 1, kNaN, 0, {0, 13107, 32896, 65535}},
        {"NaN brightness is 0", 1, 1, kNaN, {0, 13107, 32896, 65535}},
    };
    for (const RampCase& c : cases) ExpectRamp(MakeGammaRamp(c.gamma, c.contrast, c.brightness), c);
    // Infinity is not replaced as NaN is. An infinite gamma makes the exponent 0, so 0.5 becomes
    // 1. An infinite contrast lifts each entry above zero to full, while entry 0 is 0 x infinity,
    // which is NaN, and must come out as 0.
    for (const RampCase& c : kRamps) ExpectRamp(MakeGammaRamp(c.gamma, c.contrast, c.brightness), c);
}

class GammaOnDevice : public render_test::Renderer {
protected:
    // The three settings are global and outlive the test, so they go back to the identity ramp,
    // ahead of the base class taking down what it started.
    void TearDown() override {
        SetGamma(1);
        SetContrast(1);
        SetBrightness(0);
        Renderer::TearDown();
    }

    gfx::GammaRamp DeviceRamp() const {
        gfx::GammaRamp ramp;
        r_GetDevice().GetDevice()->GetGammaRamp(0, &ramp);
        return ramp;
    }

    // Each case starts from the settings the previous one left, so this also shows that a setting
    // can leave infinity again: the case after the infinite gamma has gamma 1.
    void ExpectRampsReadBack() {
        for (const RampCase& c : kRamps) {
            SetGamma(c.gamma);
            SetContrast(c.contrast);
            SetBrightness(c.brightness);
            ExpectRamp(DeviceRamp(), c);
        }
    }
};

TEST_F(GammaOnDevice, StartSendsAFreshRampAndSmallChangesFollowTheThresholds) {
    ASSERT_TRUE(Start(render_test::Mode(640, 480)));
    // Start itself sends the ramp twice, before any setter has been called.
    EXPECT_EQ(CallsStartingWith("SetGammaRamp(0, 1)").size(), 2u);
    ExpectRamp(DeviceRamp(), kRamps[0]);

    struct Step {
        void (*set)(double);
        double value;
        std::size_t rebuilds;
    };
    // Steps build on each other, and each is measured against the last accepted value. In double
    // arithmetic 1.001 - 1 falls just short of 0.001 and does nothing, while brightness going from
    // 0 to 0.001 is a full step and rebuilds. NaN fails the comparison and is ignored.
    const Step steps[] = {
        {SetGamma, 1.001, 0},   {SetGamma, 1.0005, 0},     {SetGamma, 1.002, 1},
        {SetContrast, 1.0009, 0}, {SetContrast, 1.5, 1},   {SetBrightness, 0.001, 1},
        {SetBrightness, 0.0015, 0}, {SetGamma, kNaN, 0},
    };
    for (const Step& step : steps) {
        ClearCalls();
        step.set(step.value);
        EXPECT_EQ(CallsStartingWith("SetGammaRamp(0, 1)").size(), step.rebuilds) << step.value;
    }
    // A change that is too small is not stored either: brightness stays 0.001 rather than 0.0015,
    // and gamma stays 1.002 after the NaN.
    EXPECT_FLOAT_EQ(GetGamma(), 1.002f);
    EXPECT_FLOAT_EQ(GetContrast(), 1.5f);
    EXPECT_FLOAT_EQ(GetBrightness(), 0.001f);
    ExpectRampsReadBack();
}

TEST_F(GammaOnDevice, GLKeepsTheRampItIsSent) {
    // The factory and the windowed mode have to be in place before Start, which creates the device
    // from them.
    r_SetGfxShellFactory(HeadlessShell);
    Console("Windowed 1");
    ASSERT_TRUE(Start(render_test::Mode(64, 48))) << "no GL 4.5 core context";
    ExpectRamp(DeviceRamp(), kRamps[0]);
    ExpectRampsReadBack();
}

TEST_F(GammaOnDevice, StencilIsClearedOnlyWhereTheDepthFormatHasIt) {
    ASSERT_TRUE(Start(render_test::Mode(640, 480)));
    struct Case {
        gfx::Format format;
        const char* clear;
    };
    // The second number holds the clear flags: 1 for colour, 2 for depth and 4 for stencil. All
    // three are asked for with 7, and a format without stencil bits must bring that down to 3, as
    // Direct3D 9 fails a clear of a stencil that does not exist.
    const Case cases[] = {{gfx::FMT_D24X8, "Clear(0, 3, "}, {gfx::FMT_D24S8, "Clear(0, 7, "},
                          {gfx::FMT_D16, "Clear(0, 3, "}};
    for (const Case& c : cases) {
        ClearCalls();
        ClearTargetRect(r_GetDevice().GetDevice(), c.format, nullptr, 7, 0);
        const std::vector<std::string> clears = CallsStartingWith("Clear(");
        ASSERT_EQ(clears.size(), 1u);
        // rfind with position 0 tests for a prefix, so the colour and depth values further along
        // are left out of the comparison.
        EXPECT_EQ(clears[0].rfind(c.clear, 0), 0u) << clears[0];
    }
}

}  // namespace
