// The renderer's mirrored console variables: rounding, how they are made in
// the console, and when the console's values reach them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/renderer_fixture.h"

namespace {

using render_test::Mode;
using render_test::Renderer;

TEST(RenderConsoleVarInt, RoundsHalfAwayFromZeroAndSaturates) {
    struct Case {
        float value;
        std::int32_t expected;
    };
    // Halves go away from zero, so 0.5 gives 1, where rounding to even would give 0. They can be
    // written exactly as floats, so these cases test the rule and not a rounding error.
    const Case cases[] = {
        {2.5f, 3}, {-2.5f, -3}, {0.4f, 0}, {-0.4f, 0}, {0.5f, 1}, {-0.5f, -1}, {7.0f, 7}, {1.49f, 1},
        // Values no 32-bit integer holds must not overflow.
        {1e20f, std::numeric_limits<std::int32_t>::max()},
        {-1e20f, std::numeric_limits<std::int32_t>::min()},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    CRenderConsoleVarInt& entry = g_CV_ModelLODOffset;
    for (const Case& c : cases) {
        entry.Set(c.value);
        EXPECT_EQ(entry.value, c.expected) << c.value;
        // Reading back gives the rounded number: after 2.5 is set, Get returns 3.
        EXPECT_EQ(entry.Get(), static_cast<float>(c.expected)) << c.value;
    }
    // A float variable keeps its fraction; only the integer kind rounds.
    g_CV_NearZ.Set(2.5f);
    EXPECT_EQ(g_CV_NearZ.value, 2.5f);
}

TEST(RenderConsoleVars, ListRunsFromTheLastTableRowToTheFirst) {
    std::vector<std::string> names;
    for (const CRenderConsoleVar* entry = CRenderConsoleVar::GetFirst(); entry; entry = entry->GetNext()) {
        names.emplace_back(entry->GetName());
    }
    // The size has to be right before names[27] is read, so a mismatch ends the test here.
    ASSERT_EQ(names.size(), 38u);
    EXPECT_EQ(names.front(), "LODTextures");
    EXPECT_EQ(names[27], "ZBitDepth");
    EXPECT_EQ(names.back(), "FogVolumeEnable");
    // Every value starts at its default.
    EXPECT_EQ(g_CV_ZBitDepth.value, 32);
    EXPECT_EQ(g_CV_StencilBitDepth.value, 8);
    EXPECT_EQ(g_CV_FarZ.value, 10000.0f);
    EXPECT_EQ(g_CV_VideoLOD.value, 2);
}

class RenderConsoleRegistration : public Renderer {
protected:
    // Notes the line and then runs it, so the variable really is made and the registration goes on
    // as usual. It is static because the bridge takes a plain function.
    static void Record(const char* line) {
        Lines().emplace_back(line);
        con_Execute(con_GetClientConsole(), line);
    }
    static std::vector<std::string>& Lines() {
        // Shared by all tests of this fixture, so a test clears it before counting lines.
        static std::vector<std::string> lines;
        return lines;
    }
};

TEST_F(RenderConsoleRegistration, MissingVariablesAreMadeWithTheirDefaultsInListOrder) {
    Lines().clear();
    // Made before registration, this variable already exists and gets no line of its own, which
    // leaves 37 of the 38.
    Console("ZBitDepth 24");
    g_RenderBridge.RunConsoleString = Record;
    CRenderConsoleVar::Register();
    ASSERT_EQ(Lines().size(), 37u);  // all but the one that exists
    EXPECT_EQ(Lines().front(), "LODTextures 2.000000");
    EXPECT_EQ(Lines()[26], "StencilBitDepth 8.000000");
    EXPECT_EQ(Lines().back(), "FogVolumeEnable 1.000000");
    for (const std::string& line : Lines()) EXPECT_EQ(line.find("ZBitDepth"), std::string::npos);

    Lines().clear();
    // A fresh console no longer knows the value 24, so ZBitDepth is now made like the rest, with
    // 32, at its place in the list.
    con_TermClientConsole();
    ASSERT_TRUE(con_InitClientConsole());
    CRenderConsoleVar::Register();
    EXPECT_EQ(Lines()[27], "ZBitDepth 32.000000");
    r_UpdateConsoleVars();
    EXPECT_EQ(g_CV_ZBitDepth.value, 32);
    EXPECT_EQ(g_CV_FarZ.value, 10000.0f);
}

TEST_F(RenderConsoleRegistration, AVariableTheConsoleCannotMakeKeepsItsDefault) {
    // A console that makes nothing: every handle stays null.
    g_RenderBridge.RunConsoleString = [](const char*) {};
    CRenderConsoleVar::Register();
    // Both mirrors are moved off their defaults first. With no handle to read from, the update has
    // to put the defaults back, not merely leave the values alone.
    g_CV_Gamma.Set(0.2f);
    g_CV_ZBitDepth.Set(0);
    r_UpdateConsoleVars();
    EXPECT_EQ(g_CV_Gamma.GetHandle(), nullptr);
    EXPECT_EQ(g_CV_Gamma.value, 1.0f);
    EXPECT_EQ(g_CV_FarZ.value, 10000.0f);
    EXPECT_EQ(g_CV_ZBitDepth.value, 32);
}

TEST_F(Renderer, ConsoleValuesReachTheMirrorOnlyAtTheNextDeviceStart) {
    ASSERT_TRUE(Start(Mode(800, 600)));
    EXPECT_EQ(g_CV_Windowed.value, 0);
    EXPECT_TRUE(MainWindow().onTop);
    Console("Windowed 1");
    Console("Anisotropic 2.5");
    // The console has taken both lines, but the mirrors keep their old values until the next
    // Start.
    EXPECT_EQ(g_CV_Windowed.value, 0);
    EXPECT_EQ(g_CV_Anisotropic.value, 0);
    // The restart reads them again.
    ASSERT_TRUE(Start(Mode(800, 600)));
    EXPECT_EQ(g_CV_Windowed.value, 1);
    // The console's 2.5 is rounded on its way into the integer mirror, which gives 3.
    EXPECT_EQ(g_CV_Anisotropic.value, 3);
    EXPECT_TRUE(r_GetDevice().GetPresentParameters().windowed);
}

}  // namespace
