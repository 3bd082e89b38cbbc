// The device on the recording backend: present parameters and their
// fall-backs, creation and reset, the default states, the wait for the GPU
// and the device-object owners.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/device/clear_target.h"
#include "render/targets/render_target.h"
#include "support/renderer_fixture.h"

namespace {

using render_test::FactoryScript;
using render_test::Mode;
using render_test::Renderer;

// The numbers of the formats asked for with the depth-stencil usage, in order.
std::vector<std::uint32_t> DepthFormatsAsked(const std::vector<std::string>& calls) {
    // A line counts when it starts with the check's name and carries 0x2 between two commas. The
    // format is the last argument: the text between the last ", " before the first ")" and that
    // ")". A line that ends in ", 75) = 0" so gives 75, and the result after the bracket is never
    // read.
    std::vector<std::uint32_t> formats;
    for (const std::string& call : calls) {
        if (call.rfind("CheckDeviceFormat(", 0) != 0 || call.find(", 0x2, ") == std::string::npos) continue;
        const std::size_t close = call.find(')');
        const std::size_t comma = call.rfind(", ", close);
        formats.push_back(static_cast<std::uint32_t>(std::stoul(call.substr(comma + 2, close - comma - 2))));
    }
    return formats;
}

// rfind with start position 0 can match only at the beginning, so this is a starts-with test.
// Calls that failed are counted too, which the fall-back tests rely on.
std::size_t CountStarting(const std::vector<std::string>& calls, const std::string& prefix) {
    return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [&](const std::string& call) {
        return call.rfind(prefix, 0) == 0;
    }));
}

using DeviceFormats = Renderer;

// Each case compares both the chosen format and the exact series of questions that led to it, so a
// chain that reaches the right format by another route still fails.
TEST_F(DeviceFormats, DepthFormatWalksItsChainToTheFirstSupportedFormat) {
    using gfx::FMT_D15S1, gfx::FMT_D16, gfx::FMT_D24S8, gfx::FMT_D24X4S4, gfx::FMT_D24X8, gfx::FMT_D32;
    const std::vector<gfx::Format> allDepth = {FMT_D32, FMT_D24S8, FMT_D24X4S4, FMT_D24X8, FMT_D15S1, FMT_D16};
    struct Case {
        std::uint32_t depth, stencil;
        std::vector<gfx::Format> refused;
        gfx::Format expected;
        // Format numbers in the order asked, repeats included. 32/0 with D32 refused asks 71 (D32)
        // and then takes 75 (D24S8). 32/8 with everything refused asks 75, 79 and 73 twice each,
        // because different steps of the chain share formats.
        std::vector<std::uint32_t> asked;
    };
    const Case cases[] = {
        // No 32-bit format with stencil, nor any other: the whole chain.
        {32, 8, allDepth, gfx::FMT_UNKNOWN, {75, 79, 75, 79, 77, 73, 73, 80}},
        {32, 8, {}, FMT_D24S8, {75}},
        {32, 1, {FMT_D24S8}, FMT_D24X4S4, {75, 79}},
        {32, 0, {FMT_D32}, FMT_D24S8, {71, 75}},
        {24, 4, {FMT_D24X4S4}, FMT_D24X8, {79, 77}},
        {24, 0, {FMT_D24X8}, FMT_D15S1, {77, 73}},
        {16, 0, {}, FMT_D16, {80}},
        {16, 8, {FMT_D15S1}, FMT_D16, {73, 73, 80}},
        // Bits the chain does not know end it at once.
        {32, 3, {}, gfx::FMT_UNKNOWN, {}},
        {24, 3, {}, gfx::FMT_UNKNOWN, {}},
        {16, 3, {}, gfx::FMT_UNKNOWN, {}},
        {20, 8, {}, gfx::FMT_UNKNOWN, {}},
    };
    for (const Case& c : cases) {
        // The renderer goes down before the script changes and starts again after it, so the new
        // device is made under this case's refusals.
        r_ShutdownRenderer();
        FactoryScript().unsupportedFormats = c.refused;
        ASSERT_TRUE(Start(Mode(640, 480)));
        // Drops what the start itself recorded, so that only the checks made by ChooseDepthFormat
        // are compared below.
        ClearCalls();
        EXPECT_EQ(r_GetDevice().ChooseDepthFormat(c.depth, c.stencil), c.expected) << c.depth << "/" << c.stencil;
        EXPECT_EQ(DepthFormatsAsked(Calls()), c.asked) << c.depth << "/" << c.stencil;
    }
}

TEST_F(DeviceFormats, PresentParametersFollowTheConsole) {
    // The adapter supports at most four samples, so the first case asks for 20 and must end up
    // with 4.
    FactoryScript().maxMultisample = 4;
    struct Case {
        const char* settings;
        gfx::MultisampleType samples;
        gfx::SwapEffect swap;
        std::uint32_t flags;
        std::uint32_t interval;
    };
    constexpr std::uint32_t kDiscardDepth = gfx::present::FLAG_DISCARD_DEPTHSTENCIL;
    // Multisampling gives way to the other settings: a request for 4 samples yields none when the
    // mode is windowed or the back buffer is lockable. Requests of 1 and -1 count as none.
    const Case cases[] = {
        {"AntiAliasFSOverSample 20", static_cast<gfx::MultisampleType>(4), gfx::SWAPEFFECT_DISCARD, kDiscardDepth,
         gfx::present::INTERVAL_DEFAULT},
        {"AntiAliasFSOverSample 1", gfx::MULTISAMPLE_NONE, gfx::SWAPEFFECT_DISCARD, kDiscardDepth,
         gfx::present::INTERVAL_DEFAULT},
        {"AntiAliasFSOverSample -1", gfx::MULTISAMPLE_NONE, gfx::SWAPEFFECT_DISCARD, kDiscardDepth,
         gfx::present::INTERVAL_DEFAULT},
        {"AntiAliasFSOverSample 4; Windowed 1", gfx::MULTISAMPLE_NONE, gfx::SWAPEFFECT_COPY, kDiscardDepth,
         gfx::present::INTERVAL_DEFAULT},
        {"AntiAliasFSOverSample 4; LockableBackBuffer 1", gfx::MULTISAMPLE_NONE, gfx::SWAPEFFECT_DISCARD,
         kDiscardDepth | gfx::present::FLAG_LOCKABLE_BACKBUFFER, gfx::present::INTERVAL_DEFAULT},
        {"VSyncOnFlip 0", gfx::MULTISAMPLE_NONE, gfx::SWAPEFFECT_DISCARD, kDiscardDepth,
         gfx::present::INTERVAL_IMMEDIATE},
    };
    for (const Case& c : cases) {
        // The console is closed and opened again while the renderer is down, so a case starts
        // without the settings of the one before. The last case depends on it: it expects no
        // lockable flag, although the case before it set one.
        r_ShutdownRenderer();
        con_TermClientConsole();
        ASSERT_TRUE(con_InitClientConsole());
        Console(c.settings);
        ASSERT_TRUE(Start(Mode(800, 600))) << c.settings;
        const gfx::PresentParameters& parameters = r_GetDevice().GetPresentParameters();
        EXPECT_EQ(parameters.multiSampleType, c.samples) << c.settings;
        EXPECT_EQ(parameters.swapEffect, c.swap) << c.settings;
        EXPECT_EQ(parameters.flags, c.flags) << c.settings;
        EXPECT_EQ(parameters.presentationInterval, c.interval) << c.settings;
        EXPECT_EQ(parameters.backBufferFormat, gfx::FMT_A8R8G8B8);
        EXPECT_EQ(parameters.backBufferWidth, 800u);
        EXPECT_EQ(parameters.autoDepthStencilFormat, gfx::FMT_D24S8);
        EXPECT_EQ(parameters.deviceWindow, g_ClientGlobals.mainWindow);
        // Without shadow blur the screen takes the second flag set; a
        // multisampled screen needs the depth-stencil flag on its target.
        const CRenderTarget* const screen = r_GetDevice().GetDefaultTarget();
        ASSERT_NE(screen, nullptr);
        // The two values differ only in bit 0x4: 0x178 with that bit added is 0x17C.
        EXPECT_EQ(screen->GetFlags(), c.samples != gfx::MULTISAMPLE_NONE ? 0x17Cu : 0x178u) << c.settings;
    }
}

// The search ignores how far above sixteen the request is: 20 begins at 16 and goes down one at a
// time until the adapter accepts 4.
TEST_F(DeviceFormats, MultisamplingTriesFromSixteenDown) {
    FactoryScript().maxMultisample = 4;
    ASSERT_TRUE(Start(Mode(640, 480)));
    ClearCalls();
    EXPECT_EQ(r_GetDevice().ChooseMultiSample(20), static_cast<gfx::MultisampleType>(4));
    const std::vector<std::string> tries = CallsStartingWith("CheckDeviceMultiSampleType(");
    ASSERT_EQ(tries.size(), 13u);  // 16 down to 4
    // 43 characters reach exactly to the closing bracket, so the arguments are compared without
    // the result that follows. The last argument is the sample count.
    EXPECT_EQ(tries.front().substr(0, 43), "CheckDeviceMultiSampleType(0, 1, 22, 0, 16)");
    ClearCalls();
    // Requests of 1 and 0 are answered without asking the adapter at all, which the empty call
    // list below confirms.
    EXPECT_EQ(r_GetDevice().ChooseMultiSample(1), gfx::MULTISAMPLE_NONE);
    EXPECT_EQ(r_GetDevice().ChooseMultiSample(0), gfx::MULTISAMPLE_NONE);
    EXPECT_TRUE(CallsStartingWith("CheckDeviceMultiSampleType(").empty());
}

TEST_F(DeviceFormats, FormatBitsAndShaderVersionsAsTables) {
    // Pairs of format number and bits per pixel. Numbers without a size here, and the
    // block-compressed DXT1, must give 0, so a caller that divides by the result has to check it
    // first.
    const std::pair<std::uint32_t, std::uint32_t> bits[] = {
        {116, 128}, {36, 64}, {113, 64}, {21, 32}, {22, 32}, {31, 32}, {35, 32}, {75, 32}, {83, 32}, {114, 32},
        {20, 24}, {23, 16}, {26, 16}, {80, 16}, {111, 16}, {27, 8}, {50, 8}, {52, 8},
        {0, 0}, {30, 0}, {117, 0}, {gfx::FMT_DXT1, 0},
    };
    for (const auto& [format, expected] : bits) EXPECT_EQ(r_GetFormatBitsPerPixel(format), expected) << format;

    struct DepthCase {
        gfx::Format format;
        std::uint32_t depth, stencil;
    };
    const DepthCase depths[] = {
        {gfx::FMT_D16, 16, 0},  {gfx::FMT_D16_LOCKABLE, 16, 0}, {gfx::FMT_D32, 32, 0},    {gfx::FMT_D32F_LOCKABLE, 32, 0},
        {gfx::FMT_D15S1, 15, 1}, {gfx::FMT_D24S8, 24, 8},       {gfx::FMT_D24FS8, 24, 8}, {gfx::FMT_D24X8, 24, 0},
        {gfx::FMT_D24X4S4, 24, 4}, {gfx::FMT_A8R8G8B8, 0, 0},
    };
    for (const DepthCase& c : depths) {
        // 99 is a value no case expects, so an output that is left unwritten shows up. The colour
        // format in the last case must still write 0 to both.
        std::uint32_t depth = 99, stencil = 99;
        r_GetDepthStencilBits(c.format, &depth, &stencil);
        EXPECT_EQ(depth, c.depth) << c.format;
        EXPECT_EQ(stencil, c.stencil) << c.format;
    }

    // The minor number counts in tenths, so 1 and 1 give 1.1. Minor 12 would then give 3.2 and
    // pass for major version 3; the expected 2.999 keeps it below the next major.
    EXPECT_FLOAT_EQ(r_ShaderVersion(gfx::PixelShaderVersion(3, 0)), 3.0f);
    EXPECT_FLOAT_EQ(r_ShaderVersion(gfx::PixelShaderVersion(1, 1)), 1.1f);
    EXPECT_FLOAT_EQ(r_ShaderVersion(gfx::VertexShaderVersion(2, 12)), 2.999f);
}

TEST(VideoMemoryText, ParsesTheNumberWithItsUnit) {
    // Units are powers of two, and a bare number counts as megabytes: "1.5 GB" is 3 times 2^29,
    // which is 1.5 times 2^30, and "256" is 256 times 2^20. Text without a number, a negative
    // amount and a null pointer all give 0.
    const std::pair<const char*, std::uint64_t> cases[] = {
        {"512 MB", 512ull << 20}, {"524288 KB", 512ull << 20}, {"1.5 GB", 3ull << 29}, {"256", 256ull << 20},
        {"n/a", 0}, {"", 0}, {nullptr, 0}, {"-5 MB", 0},
    };
    for (const auto& [text, bytes] : cases) EXPECT_EQ(r_ParseVideoMemoryText(text), bytes) << (text ? text : "null");
}

TEST_F(DeviceFormats, DeviceCapsFillOnlyTheDeviceWords) {
    PerformanceStats stats{};
    // Two words that the call must not touch get values of their own here, and they are compared
    // again after it has filled the rest.
    stats.cpuGHz = 2.5f;
    stats.fillRatePS11 = 7;
    // No device has been started yet, so the call has to report failure. With a device running, a
    // null pointer fails as well.
    EXPECT_FALSE(r_GetDeviceCaps(&stats));
    FactoryScript().videoMemoryText = "1.5 GB";
    FactoryScript().adapters[0].caps.pixelShaderVersion = gfx::PixelShaderVersion(2, 0);
    ASSERT_TRUE(Start(Mode(640, 480)));
    EXPECT_FALSE(r_GetDeviceCaps(nullptr));
    ASSERT_TRUE(r_GetDeviceCaps(&stats));
    EXPECT_FLOAT_EQ(stats.pixelShaderVersion, 2.0f);
    EXPECT_FLOAT_EQ(stats.vertexShaderVersion, 3.0f);
    // 1.5 GB of 1024 MB each are 1536 MB, so the fraction survives the change of unit.
    EXPECT_EQ(stats.videoMemoryMB, 1536u);
    EXPECT_EQ(stats.cpuGHz, 2.5f);
    EXPECT_EQ(stats.fillRatePS11, 7.0f);
    // No memory text: 0 MB.
    r_ShutdownRenderer();
    // The same structure is filled again, so the 1536 from the first call must be overwritten by 0
    // and not merely left alone.
    FactoryScript().videoMemoryText.clear();
    ASSERT_TRUE(Start(Mode(640, 480)));
    ASSERT_TRUE(r_GetDeviceCaps(&stats));
    EXPECT_EQ(stats.videoMemoryMB, 0u);
}

using DeviceCreation = Renderer;

TEST_F(DeviceCreation, AFailedCreateFallsBackToThirtyTwoDepthBitsOnce) {
    Console("ZBitDepth 16");
    // The list holds the numbers of the tries that fail, counted from 1. Here the first creation
    // fails and the second succeeds.
    FactoryScript().failingTries["CreateDevice"] = {1};
    ASSERT_TRUE(Start(Mode(640, 480)));
    EXPECT_EQ(debugOutput_, std::vector<std::string>{"Warning: Create failed. Attempting to fall back...\n"});
    EXPECT_EQ(CountStarting(Calls(), "CreateDevice("), 2u);
    // 16 depth bits were asked for, but the second try went down the 32-bit chain and took its
    // first format with stencil.
    EXPECT_EQ(r_GetDevice().GetPresentParameters().autoDepthStencilFormat, gfx::FMT_D24S8);

    r_ShutdownRenderer();
    debugOutput_.clear();
    // Tries are counted from 1 again for this start, so these are its first attempt and its
    // fall-back. There is no third attempt.
    FactoryScript().failingTries["CreateDevice"] = {1, 2};
    EXPECT_FALSE(Start(Mode(640, 480)));
    EXPECT_EQ(debugOutput_, (std::vector<std::string>{"Warning: Create failed. Attempting to fall back...\n",
                                                      "Error: Fall-back failed.\n"}));
    // A start that fails for good must leave neither a device nor a screen target behind for later
    // code to find.
    EXPECT_FALSE(r_GetDevice().Exists());
    EXPECT_EQ(r_GetDevice().GetDefaultTarget(), nullptr);
}

TEST_F(DeviceCreation, VertexProcessingFollowsTheHardwareCapability) {
    ASSERT_TRUE(Start(Mode(640, 480)));
    // The third argument holds the creation flags. 0x82 and 0x22 share bit 0x2 and differ in 0x80
    // against 0x20, which is the choice made from the device capabilities.
    EXPECT_EQ(CallsStartingWith("CreateDevice(0, 1, 0x82, 640x480)").size(), 1u);
    EXPECT_FALSE(r_GetDevice().GetDevice()->GetSoftwareVertexProcessing());
    r_ShutdownRenderer();
    // Without any capability bits the device counts as having no hardware vertex processing, so
    // creation asks for software and the device reports that it is using it.
    FactoryScript().adapters[0].caps.devCaps = 0;
    ASSERT_TRUE(Start(Mode(640, 480)));
    EXPECT_EQ(CallsStartingWith("CreateDevice(0, 1, 0x22, 640x480)").size(), 1u);
    EXPECT_TRUE(r_GetDevice().GetDevice()->GetSoftwareVertexProcessing());
}

TEST_F(DeviceCreation, TheNewDeviceGetsItsStatesAndAClearedScreen) {
    struct Case {
        const char* settings;
        std::uint32_t minFilter, maxAnisotropy, mipFilter;
    };
    // The anisotropy is held between 2 and the device's maximum once it is switched on: 1 becomes
    // 2, 8 stays and 40 becomes 16. At 0 the minification filter is linear and the anisotropy 1.
    // The mip filter follows Trilinear alone.
    const Case cases[] = {
        {"Anisotropic 0", gfx::TEXF_LINEAR, 1, gfx::TEXF_POINT},
        {"Anisotropic 1", gfx::TEXF_ANISOTROPIC, 2, gfx::TEXF_POINT},
        {"Anisotropic 8; Trilinear 1", gfx::TEXF_ANISOTROPIC, 8, gfx::TEXF_LINEAR},
        {"Anisotropic 40; Trilinear 0", gfx::TEXF_ANISOTROPIC, 16, gfx::TEXF_POINT},  // the device's maximum
    };
    for (const Case& c : cases) {
        r_ShutdownRenderer();
        // The console is not reset between these cases, so a setting stays until a later case
        // changes it. That is why the last case sets Trilinear back to 0 itself.
        Console(c.settings);
        ASSERT_TRUE(Start(Mode(640, 480)));
        gfx::IDevice* const device = r_GetDevice().GetDevice();
        // The two ends of the range of samplers that get the states; sampler 8, checked after the
        // loop, lies just outside it and keeps its own default.
        for (std::uint32_t sampler : {0u, 7u}) {
            std::uint32_t value = 0;
            device->GetSamplerState(sampler, gfx::SAMP_MINFILTER, &value);
            EXPECT_EQ(value, c.minFilter) << c.settings;
            device->GetSamplerState(sampler, gfx::SAMP_MAXANISOTROPY, &value);
            EXPECT_EQ(value, c.maxAnisotropy) << c.settings;
            device->GetSamplerState(sampler, gfx::SAMP_MIPFILTER, &value);
            EXPECT_EQ(value, c.mipFilter) << c.settings;
            device->GetSamplerState(sampler, gfx::SAMP_ADDRESSU, &value);
            EXPECT_EQ(value, gfx::TADDRESS_WRAP);
        }
        std::uint32_t value = 0;
        device->GetSamplerState(8, gfx::SAMP_MINFILTER, &value);
        EXPECT_EQ(value, gfx::TEXF_POINT) << "only samplers 0 to 7 are set";
        const std::pair<gfx::RenderState, std::uint32_t> states[] = {
            {gfx::RS_CULLMODE, gfx::CULL_CCW},  {gfx::RS_ZFUNC, gfx::CMP_LESSEQUAL},
            {gfx::RS_FOGTABLEMODE, gfx::FOG_LINEAR}, {gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA},
            {gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA}, {gfx::RS_ALPHAFUNC, gfx::CMP_GREATEREQUAL},
            {gfx::RS_STENCILFUNC, gfx::CMP_EQUAL}, {gfx::RS_STENCILWRITEMASK, 0xFFFFFFFFu}, {gfx::RS_DITHERENABLE, 1},
        };
        for (const auto& [state, expected] : states) {
            device->GetRenderState(state, &value);
            EXPECT_EQ(value, expected) << state;
        }
    }
    // Creation clears colour, depth and stencil of the whole screen, then
    // brings the owners' objects back (new target textures clear only their
    // colour).
    const std::vector<std::string> clears = CallsStartingWith("Clear(0, 7,");
    // The call list covers only the last of the four starts, while steps_ has collected all of
    // them, hence one clear here and four restores below.
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0], "Clear(0, 7, 0x00000000, 1, 0) = 0");
    EXPECT_EQ(std::count(steps_.begin(), steps_.end(), "restore effects"), 4);
}

using DeviceReset = Renderer;

// A clock for the reset tests whose time stands still and whose sleep returns at once. It counts
// the sleeps, so waits that would take real time can be checked by number.
struct SleepCount {
    // The counter is a static inside a function because the clock's functions capture nothing and
    // need a place they can reach without an object.
    static std::uint32_t& Sleeps() {
        static std::uint32_t sleeps = 0;
        return sleeps;
    }
    static DeviceClock Clock() {
        Sleeps() = 0;
        // The comparison adds 1 only for a sleep of exactly kResetWaitMs, so a wait of another
        // length would make the expected count come out too low.
        return DeviceClock{[] { return 0u; }, [](std::uint32_t ms) { Sleeps() += ms == kResetWaitMs; }, [] {}};
    }
};

TEST_F(DeviceReset, ALostDeviceIsWaitedForAtMostTwentyOneTimes) {
    struct Case {
        std::uint32_t lostPolls;
        std::uint32_t sleeps;
        bool reset;
    };
    // Three lost polls cost 4 sleeps and twenty cost 21, which is the limit. 21 lost polls still
    // get through on those 21 sleeps, 22 do not, and 1000 take no longer than 22 before the
    // restart gives up.
    const Case cases[] = {{0, 0, true}, {3, 4, true}, {20, 21, true}, {21, 21, true}, {22, 21, false}, {1000, 21, false}};
    for (const Case& c : cases) {
        r_ShutdownRenderer();
        ASSERT_TRUE(Start(Mode(640, 480)));
        CD3DDevice& device = r_GetDevice();
        // The counting clock has to be in place before the restart below, or the waits would be
        // real ones and go uncounted.
        device.SetClock(SleepCount::Clock());
        gfx::recording::LoseDevice(device.GetDevice(), c.lostPolls);
        // Start on a renderer that is already running is a restart in the new mode, which goes
        // through Reset and not through a new creation.
        EXPECT_EQ(Start(Mode(800, 600)), c.reset) << c.lostPolls;
        EXPECT_EQ(SleepCount::Sleeps(), c.sleeps) << c.lostPolls;
        if (c.reset) {
            EXPECT_EQ(Started().ScreenWidth, 800u);
        }
        // The default clock goes back in, so that the next case does not begin with the counting
        // one.
        device.SetClock(r_DefaultDeviceClock());
    }
}

TEST_F(DeviceReset, AResetThatKeepsFailingTriesTheDeeperDepthFormatLast) {
    Console("ZBitDepth 16; StencilBitDepth 0");
    // The first two resets fail and the third succeeds, which makes the deeper depth format the
    // one that is left to work.
    FactoryScript().failingTries["Reset"] = {1, 2};
    ASSERT_TRUE(Start(Mode(640, 480)));
    EXPECT_EQ(r_GetDevice().GetPresentParameters().autoDepthStencilFormat, gfx::FMT_D16);
    r_GetDevice().SetClock(SleepCount::Clock());
    ASSERT_TRUE(Start(Mode(1024, 768)));
    EXPECT_EQ(CallsStartingWith("Reset(").size(), 3u);
    EXPECT_EQ(SleepCount::Sleeps(), 1u);  // not lost: one wait
    // With 0 stencil bits the 32-bit chain begins at D32. The fall-back changes the depth but
    // keeps the console's stencil setting, which would otherwise have led to D24S8.
    EXPECT_EQ(r_GetDevice().GetPresentParameters().autoDepthStencilFormat, gfx::FMT_D32);
    r_GetDevice().SetClock(r_DefaultDeviceClock());

    // Now the third try fails too, and the restart must report failure instead of going on trying.
    FactoryScript().failingTries["Reset"] = {1, 2, 3};
    r_ShutdownRenderer();
    ASSERT_TRUE(Start(Mode(640, 480)));
    r_GetDevice().SetClock(SleepCount::Clock());
    EXPECT_FALSE(Start(Mode(1024, 768)));
    r_GetDevice().SetClock(r_DefaultDeviceClock());
}

TEST_F(DeviceReset, TheScreenTargetStaysWhileItsSizeDoes) {
    ASSERT_TRUE(Start(Mode(640, 480)));
    // Kept only to compare addresses. After the change of size below it is not used again, since
    // the target it points to may be gone by then.
    const CRenderTarget* const first = r_GetDevice().GetDefaultTarget();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetWidth(), 640u);
    ASSERT_TRUE(Start(Mode(640, 480)));
    // A restart at the same size must keep the very same object, so pointers to the screen target
    // that others hold stay good.
    EXPECT_EQ(r_GetDevice().GetDefaultTarget(), first);
    ASSERT_TRUE(Start(Mode(800, 600)));
    ASSERT_NE(r_GetDevice().GetDefaultTarget(), nullptr);
    EXPECT_EQ(r_GetDevice().GetDefaultTarget()->GetWidth(), 800u);
    // The target of the old size has left the manager; a second entry would mean that each change
    // of size leaves one behind.
    EXPECT_EQ(CRenderTargetMgr::Get().Count(), 1u);
}

using DeviceObjects = Renderer;

TEST_F(DeviceObjects, OwnersLetGoAndComeBackInTheirOrders) {
    ASSERT_TRUE(Start(Mode(640, 480)));
    steps_.clear();
    // Effects go first here, ahead of the render targets and surfaces, while a restore brings them
    // back after those two.
    r_GetDevice().ReleaseDeviceObjects();
    EXPECT_EQ(steps_, (std::vector<std::string>{"release effects", "release render targets",
                                               "release default-pool surfaces", "release video textures",
                                               "release custom-render buffers"}));
    steps_.clear();
    // A restore begins with a release of its own, in the order in which it then restores. As the
    // owners were released just above, each release has to bear being called twice in a row.
    EXPECT_TRUE(r_GetDevice().RestoreDeviceObjects());
    EXPECT_EQ(steps_, (std::vector<std::string>{
                          "release default-pool surfaces", "release render targets", "release effects",
                          "release custom-render buffers", "release video textures", "restore default-pool surfaces",
                          "restore render targets", "restore effects", "restore custom-render buffers",
                          "restore video textures"}));
    // The restart lets go of everything before the reset and brings it back after.
    steps_.clear();
    ClearCalls();
    ASSERT_TRUE(Start(Mode(800, 600)));
    EXPECT_EQ(steps_.front(), "release effects");
    EXPECT_EQ(steps_.back(), "restore video textures");
    EXPECT_EQ(CallsStartingWith("Reset(800x600) = 0").size(), 1u);
}

TEST_F(DeviceObjects, AnOwnerThatCannotComeBackIsNamedAndTheRestoreFails) {
    ASSERT_TRUE(Start(Mode(640, 480)));
    DeviceObjectOwners owners = r_DefaultDeviceObjectOwners();
    // Only two restore functions are replaced and the release functions stay. The replacements
    // record nothing, so the step names seen below are recorded outside them.
    owners.effects.restore = [] { return false; };
    owners.videoTextures.restore = [] { return false; };
    r_GetDevice().SetObjectOwners(owners);
    PrintCapture prints;
    steps_.clear();
    // One failing owner makes the whole result false, even if others after it succeed. The
    // messages come in the order of the restore.
    EXPECT_FALSE(r_GetDevice().RestoreDeviceObjects());
    EXPECT_EQ(prints.Lines(), (std::vector<std::string>{"Error: Unable to restore the device objects of the effects.",
                                                       "Error: Unable to restore the device objects of the video textures."}));
    // The owners after a failing one still got their turn.
    EXPECT_EQ(steps_.back(), "restore video textures");
    // These buffers come between the two failing owners, so their single entry shows that the walk
    // neither stopped nor started over.
    EXPECT_EQ(std::count(steps_.begin(), steps_.end(), "restore custom-render buffers"), 1);
    // The device itself is back, so the restart goes on.
    EXPECT_TRUE(Start(Mode(800, 600)));
    EXPECT_EQ(Started().ScreenWidth, 800u);
    // The failing owners are taken out again, so that a later restore does not meet them.
    r_GetDevice().SetObjectOwners(r_DefaultDeviceObjectOwners());
}

using WaitForGpu = Renderer;

// A clock whose time moves only when the waiting code yields, 10 ms for each yield. A wait that
// never ends by itself so runs to its time limit at once and with an exact count.
struct QueryClock {
    static std::uint32_t& Now() {
        static std::uint32_t now = 0;
        return now;
    }
    static std::uint32_t& Yields() {
        static std::uint32_t yields = 0;
        return yields;
    }
    // Sets both counters anew, so each clock starts at the given time with no yields.
    static DeviceClock Clock(std::uint32_t start) {
        Now() = start;
        Yields() = 0;
        return DeviceClock{[] { return Now(); }, [](std::uint32_t) {}, [] {
                               ++Yields();
                               Now() += 10;
                           }};
    }
};

TEST_F(WaitForGpu, ANeverDoneQueryIsLeftAfterASecondEvenAcrossTheClockWrap) {
    // -1 makes the query report that it is never done, so only the time limit can end the wait.
    FactoryScript().queryDoneAfterMs = -1;
    ASSERT_TRUE(Start(Mode(640, 480)));
    CD3DDevice& device = r_GetDevice();
    // The second start lies 256 ms before the 32-bit clock wraps. After 26 yields the time reads
    // 4, and unsigned subtraction of the start still gives 260 ms, so the limit must work on the
    // difference and not on a comparison of times.
    for (const std::uint32_t start : {5000u, 0xFFFFFF00u}) {
        device.SetClock(QueryClock::Clock(start));
        device.WaitForGPU();  // the first wait has no frame to wait for
        EXPECT_EQ(QueryClock::Yields(), 0u);
        ClearCalls();
        device.WaitForGPU();
        // After 100 yields exactly 1000 ms have passed, which is not yet past the limit; the next
        // yield ends the wait.
        EXPECT_EQ(QueryClock::Yields(), 101u) << start;  // 1010 ms: past the second
        // The query is issued again after the wait was given up, so the next call has a frame to
        // wait for.
        EXPECT_EQ(Calls().back(), "Query::Issue(0x1) = 0");
        device.SetClock(r_DefaultDeviceClock());
        // Without this the second round would begin with a query from the first, and its opening
        // wait would yield instead of returning at once.
        device.ReleaseDeviceObjects();  // the query goes with the device objects
    }
}

TEST_F(WaitForGpu, PreventionOffOrUnavailableMakesNoQuery) {
    Console("PreventFrameBuffering 0");
    ASSERT_TRUE(Start(Mode(640, 480)));
    r_GetDevice().WaitForGPU();
    EXPECT_TRUE(CallsStartingWith("CreateQuery(").empty());

    r_ShutdownRenderer();
    Console("PreventFrameBuffering 1");
    // Both tries would fail, so a second attempt would show up as another call and another
    // message. The first failure has to be remembered for later waits.
    FactoryScript().failingTries["CreateQuery"] = {1, 2};
    ASSERT_TRUE(Start(Mode(640, 480)));
    PrintCapture prints;
    r_GetDevice().WaitForGPU();
    r_GetDevice().WaitForGPU();
    EXPECT_EQ(prints.Count("Frame buffer prevention not available."), 1u);
    EXPECT_EQ(CallsStartingWith("CreateQuery(").size(), 1u);
    EXPECT_TRUE(r_GetDevice().IsPreventionUnavailable());
}

TEST_F(DeviceObjects, ClearingKeepsTheViewportAndSkipsStencilWithoutStencilBits) {
    Console("StencilBitDepth 0");
    ASSERT_TRUE(Start(Mode(640, 480)));
    ASSERT_EQ(r_GetDevice().GetPresentParameters().autoDepthStencilFormat, gfx::FMT_D32);
    // The arguments are left, right, top and bottom: 110 - 10 gives the width of 100 and 70 - 20
    // the height of 50 that are read back at the end.
    r_GetDevice().SetViewport(10, 110, 20, 70, 0, 1);
    ClearCalls();
    const gfx::Rect whole{0, 0, 640, 480}, part{5, 5, 50, 50};
    // Flags 7 ask for colour, depth and stencil; D32 has no stencil bits, so 4 is taken out and 3
    // reaches the device. A rectangle that covers the whole target is passed on as no rectangle,
    // the smaller one as one.
    ClearRenderTargetRect(&whole, 7, 0xFF102030u);
    ClearRenderTargetRect(&part, 1, 0);
    EXPECT_EQ(CallsStartingWith("Clear("),
              (std::vector<std::string>{"Clear(0, 3, 0xff102030, 1, 0) = 0", "Clear(1, 1, 0x00000000, 1, 0) = 0"}));
    gfx::Viewport viewport;
    r_GetDevice().GetDevice()->GetViewport(&viewport);
    EXPECT_EQ(viewport.x, 10u);
    EXPECT_EQ(viewport.width, 100u);
    EXPECT_EQ(viewport.height, 50u);
}

}  // namespace
