// The shell's lists of adapters, device records and display modes, and the
// look-ups the start-up makes in them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/renderer_fixture.h"

namespace {

using gfx::DisplayMode;
using render_test::FactoryScript;
using render_test::Renderer;

// The parts of a mode that the listing tests compare. The refresh rate is left out, as modes that
// differ only in it are expected to collapse into one.
struct Listed {
    std::uint32_t width, height;
    gfx::Format format;
    bool operator==(const Listed&) const = default;
};

// Keeps the order of the device's list, so a comparison of the result also checks the sorting.
std::vector<Listed> ModesOf(const D3DDeviceRecord& device) {
    std::vector<Listed> modes;
    for (const D3DDisplayMode& mode : device.modes) modes.push_back({mode.width, mode.height, mode.format});
    return modes;
}

std::string Describe(const std::vector<Listed>& modes) {
    std::string text;
    for (const Listed& mode : modes) text += std::to_string(mode.width) + "x" + std::to_string(mode.height) + "/" +
                                             std::to_string(mode.format) + " ";
    return text;
}

using ShellEnumeration = Renderer;

// The index of the default mode is 0 even when the list is empty, so it may be used only after
// checking that there are modes.
TEST_F(ShellEnumeration, ListsEachSizeOnceSortedAndPicksTheDefaultMode) {
    struct Case {
        const char* name;
        std::vector<DisplayMode> offered;
        std::vector<gfx::Format> refusedDisplayFormats;
        std::vector<Listed> listed;
        std::uint32_t defaultMode;
    };
    constexpr gfx::Format X = gfx::FMT_X8R8G8B8;
    // In the first case 1024 x 768 is offered at 60 and 85 and listed once; 640 x 400 is dropped
    // for its height, although its width would do. In the second, 1280 x 720 comes before 1280 x
    // 1024 because equal widths are sorted by height.
    const Case cases[] = {
        {"refresh rates collapse and small modes are dropped",
         {{1024, 768, 60, X}, {640, 480, 60, X}, {1024, 768, 85, X}, {320, 240, 60, X}, {640, 400, 60, X},
          {800, 600, 75, X}, {640, 480, 72, X}},
         {},
         {{640, 480, X}, {800, 600, X}, {1024, 768, X}},
         0},
        {"the sort goes by width, then height",
         {{1280, 1024, 60, X}, {1280, 720, 60, X}, {800, 600, 60, X}, {640, 480, 60, X}},
         {},
         {{640, 480, X}, {800, 600, X}, {1280, 720, X}, {1280, 1024, X}},
         0},
        {"only 800 x 600 and larger: default index 0",
         {{1024, 768, 60, X}, {800, 600, 60, X}},
         {},
         {{800, 600, X}, {1024, 768, X}},
         0},
        {"a display format the device refuses lists nothing",
         {{640, 480, 60, X}, {800, 600, 60, X}},
         {X},
         {},
         0},
    };
    for (const Case& c : cases) {
        // The whole script is replaced, so modes and refused formats of the case before cannot
        // leak into this one.
        FactoryScript() = gfx::recording::DefaultScript();
        FactoryScript().adapters[0].modes = c.offered;
        FactoryScript().unsupportedDisplayFormats = c.refusedDisplayFormats;
        CD3DShell& shell = r_GetShell();
        ASSERT_TRUE(shell.Init(g_ClientGlobals.mainWindow)) << c.name;
        ASSERT_EQ(shell.GetAdapters().size(), 1u) << c.name;
        const D3DDeviceRecord* const device = CD3DShell::GetFirstDevice(shell.GetFirstAdapter());
        ASSERT_NE(device, nullptr) << c.name;
        EXPECT_EQ(ModesOf(*device), c.listed) << c.name << ": " << Describe(ModesOf(*device));
        EXPECT_EQ(device->defaultMode, c.defaultMode) << c.name;
        // The record looked at above belongs to the shell, so every check on it has to come before
        // this call.
        shell.Term();
    }
}

TEST_F(ShellEnumeration, TheHardwareFlagComesFromTheDeviceCapabilities) {
    FactoryScript().adapters[0].caps.devCaps = 0;
    CD3DShell& shell = r_GetShell();
    ASSERT_TRUE(shell.Init(g_ClientGlobals.mainWindow));
    const D3DDeviceRecord* const device = CD3DShell::GetFirstDevice(shell.GetFirstAdapter());
    ASSERT_NE(device, nullptr);
    ASSERT_FALSE(device->modes.empty());
    // The assertion above keeps this loop from passing on an empty list without checking anything.
    for (const D3DDisplayMode& mode : device->modes) EXPECT_EQ(mode.hardwareTnL, 0);
    // Asking for hardware finds no mode.
    EXPECT_EQ(shell.FindMode(device, 640, 480, 32, true, false), nullptr);
    EXPECT_NE(shell.FindMode(device, 640, 480, 32, false, false), nullptr);
}

TEST_F(ShellEnumeration, FindModeKeepsToTheFormatsOfTheDepthAndTheDesktop) {
    // The adapter offers a 16-bit mode, yet it is not listed, so the 16-bit look-up below fails
    // although the hardware has the mode.
    FactoryScript().adapters[0].modes.push_back({1024, 768, 60, gfx::FMT_R5G6B5});
    CD3DShell& shell = r_GetShell();
    ASSERT_TRUE(shell.Init(g_ClientGlobals.mainWindow));
    const D3DDeviceRecord* const device = CD3DShell::GetFirstDevice(shell.GetFirstAdapter());
    struct Case {
        std::uint32_t width, height, bitDepth;
        bool windowed;
        bool found;
    };
    // Depths 32 and 24 lead to the same display format. The size has to match exactly: 1000 x 700
    // is not rounded to a neighbour.
    const Case cases[] = {
        {1024, 768, 32, false, true},
        // Only the 32-bit display format is ever listed.
        {1024, 768, 16, false, false},
        {1024, 768, 24, false, true},
        {1024, 768, 16, true, true},  // windowed takes the desktop's format whatever the depth
        {1000, 700, 32, false, false},
    };
    for (const Case& c : cases) {
        const D3DDisplayMode* const mode = shell.FindMode(device, c.width, c.height, c.bitDepth, false, c.windowed);
        EXPECT_EQ(mode != nullptr, c.found) << c.width << "x" << c.height << " at " << c.bitDepth;
        if (mode) {
            EXPECT_EQ(mode->format, gfx::FMT_X8R8G8B8);
        }
    }
    // A desktop in another format finds no windowed mode.
    shell.Term();
    // The desktop format is read again by the next Init. The device record is also fetched anew
    // below, because the earlier pointer belongs to the list that was just ended.
    FactoryScript().adapters[0].desktop.format = gfx::FMT_R5G6B5;
    ASSERT_TRUE(shell.Init(g_ClientGlobals.mainWindow));
    EXPECT_EQ(shell.FindMode(CD3DShell::GetFirstDevice(shell.GetFirstAdapter()), 1024, 768, 32, false, true), nullptr);
}

TEST_F(ShellEnumeration, AdaptersAreFoundByTheirDeviceNameInAnyCase) {
    // A copy of the first adapter with another name and description, so nothing else can tell the
    // two apart.
    gfx::recording::Adapter second = FactoryScript().adapters[0];
    std::snprintf(second.identifier.deviceName, sizeof(second.identifier.deviceName), "\\\\.\\DISPLAY2");
    std::snprintf(second.identifier.description, sizeof(second.identifier.description), "Second adapter");
    FactoryScript().adapters.push_back(second);
    CD3DShell& shell = r_GetShell();
    ASSERT_TRUE(shell.Init(g_ClientGlobals.mainWindow));
    ASSERT_EQ(shell.GetAdapters().size(), 2u);
    // The result points into the shell's own list, as the comparison of addresses shows, and so
    // holds only while that list does.
    EXPECT_EQ(shell.FindAdapter("\\\\.\\display2"), &shell.GetAdapters()[1]);
    EXPECT_EQ(shell.FindAdapter("\\\\.\\DISPLAY1"), &shell.GetAdapters()[0]);
    EXPECT_EQ(shell.FindAdapter("Second adapter"), nullptr);  // the description is not the name
    EXPECT_EQ(shell.FindAdapter(""), nullptr);
    EXPECT_EQ(shell.FindAdapter(nullptr), nullptr);
}

TEST_F(ShellEnumeration, InitFailsWithoutADisplaySystemOrAdapters) {
    CD3DShell& shell = r_GetShell();
    r_SetGfxShellFactory(nullptr);
    EXPECT_FALSE(shell.Init(g_ClientGlobals.mainWindow));
    // The working factory has to be back before the second case; otherwise Init would fail again
    // for lack of a display system and the missing adapters would go untested.
    r_SetGfxShellFactory(render_test::ScriptedShell);
    FactoryScript().adapters.clear();
    EXPECT_FALSE(shell.Init(g_ClientGlobals.mainWindow));
    // The display system was created this time, so the failed Init must also let go of it.
    EXPECT_EQ(shell.GetShell(), nullptr);
}

}  // namespace
