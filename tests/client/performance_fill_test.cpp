// The performance query's fill-rate fields on the recording backend: the
// engine's two fill materials are made through the renderer interface,
// handed to the bridge's measure and released again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/interface/client_materials.h"
#include "client/interface/performance_query.h"
#include "render/materials/material.h"
#include "render/render_bridge.h"
#include "support/print_capture.h"
#include "tests/render/support/material_fixture.h"

namespace {

constexpr char kWarning11[] =
    "QueryPerformanceStats: Warning - Unable to create PS.1.1 fill material, TestFill11.Mat00";
constexpr char kWarning20[] =
    "QueryPerformanceStats: Warning - Unable to create PS.2.0 fill material, TestFill20.Mat00";

// Name and use count are copied during the call, because the query releases the material
// afterwards and a kept pointer could not be read later.
struct Measured {
    std::string name;
    std::uint32_t uses = 0;
};
// Shared by the measure and the test body, since the bridge takes a plain function that can carry
// no state of its own. Its size also picks the rate returned, so it has to be empty before each
// query.
std::vector<Measured> g_measured;
float g_pixelShader = 0.0f;

// The rate depends on the order of calls, not on the material. The entry is pushed first, so the
// first call sees a size of 1 and returns 250e6, and a later one returns 125e6. The query reports
// millions, hence the 250.0 and 125.0 in the table.
double RecordingMeasure(CMaterial* material) {
    char name[kMaterialNameBufferChars] = {};
    material->GetFileName(name, sizeof(name));
    g_measured.push_back({name, material->GetUseCount()});
    return g_measured.size() == 1 ? 250e6 : 125e6;
}

// Fills in only the shader version, which is what decides whether the second material is measured:
// 3.0 lets it through, 1.4 does not.
bool Caps(PerformanceStats* stats) {
    stats->pixelShaderVersion = g_pixelShader;
    return true;
}

// No clock rounds worth waiting for: every read gives the next millisecond.
PerformanceClock QuickClock() {
    PerformanceClock clock;
    clock.readCounter = [] { return std::uint64_t{0}; };
    clock.nowMs = [] {
        // Static, so the time keeps rising across queries and never restarts between cases. It
        // advances by being read, which is why the sleep below can do nothing.
        static std::uint32_t ms = 0;
        return ++ms;
    };
    clock.sleepMs = [](std::uint32_t) {};
    return clock;
}

class PerformanceFill : public material_test::Materials {
protected:
    void SetUp() override {
        Materials::SetUp();
        if (HasFatalFailure()) return;
        content_.MakeFolder("engine");
        // The whole bridge is saved before two of its entries are replaced, so TearDown can put it
        // back with one assignment.
        saved_ = g_RenderBridge;
        g_RenderBridge.GetDeviceCaps = &Caps;
        g_RenderBridge.MeasureFillRate = &RecordingMeasure;
        clock_ = QuickClock();
        // The query is given the address of a member, so TearDown has to take it back before the
        // fixture is destroyed.
        cl_SetPerformanceClock(&clock_);
        g_measured.clear();
    }
    void TearDown() override {
        cl_SetPerformanceClock(nullptr);
        g_RenderBridge = saved_;
        Materials::TearDown();
    }
    void WriteFill(const char* name) {
        MaterialDesc material;
        material.effect = "effects\\plain.fx";
        const std::vector<std::uint8_t> bytes = WriteMaterialFile(material);
        content_.WriteFile(std::string("engine/") + name, std::string(bytes.begin(), bytes.end()));
    }

    RenderBridge saved_{};
    PerformanceClock clock_{};
};

// The rows with a missing file show the order of work. Without the first material nothing is
// measured; without the second the query still fails, but the 250.0 already measured stays in the
// stats.
TEST_F(PerformanceFill, TheFillMaterialsAreMeasuredAndReleased) {
    const struct {
        const char* what;
        std::vector<const char*> files;
        float pixelShader;
        QVResult result;
        std::vector<std::string> measured;
        float ps11;
        float ps20;
        const char* warning;
    } cases[] = {
        {"both, shaders 3.0", {"TestFill11.Mat00", "TestFill20.Mat00"}, 3.0f, QV_OK,
         {"engine\\TestFill11.Mat00", "engine\\TestFill20.Mat00"}, 250.0f, 125.0f, nullptr},
        {"shaders 1.4 measure only the first", {"TestFill11.Mat00", "TestFill20.Mat00"}, 1.4f, QV_OK,
         {"engine\\TestFill11.Mat00"}, 250.0f, 0.0f, nullptr},
        {"the first missing", {"TestFill20.Mat00"}, 3.0f, QV_UNSUPPORTED, {}, 0.0f, 0.0f, kWarning11},
        {"the second missing", {"TestFill11.Mat00"}, 2.0f, QV_UNSUPPORTED, {"engine\\TestFill11.Mat00"}, 250.0f,
         0.0f, kWarning20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one folder, so files written for the row before must go or a "missing"
        // row would find them. Removing a file that is not there is no error.
        for (const char* file : {"TestFill11.Mat00", "TestFill20.Mat00"}) {
            std::filesystem::remove(content_.Disk(std::string("engine/") + file));
        }
        for (const char* file : c.files) WriteFill(file);
        g_pixelShader = c.pixelShader;
        g_measured.clear();
        PrintCapture prints;
        PerformanceStats stats{};
        EXPECT_EQ(cl_QueryPerformanceStats(&stats, false), c.result);
        std::vector<std::string> names;
        for (const Measured& m : g_measured) {
            names.push_back(m.name);
            EXPECT_EQ(m.uses, 1u) << m.name << ": only the query's own use";
        }
        EXPECT_EQ(names, c.measured);
        EXPECT_FLOAT_EQ(stats.fillRatePS11, c.ps11);
        EXPECT_FLOAT_EQ(stats.fillRatePS20, c.ps20);
        if (c.warning) {
            EXPECT_TRUE(prints.Contains(c.warning)) << c.warning;
        }
        // Unused materials are kept loaded until freed; a use still held would keep one.
        CMaterialMgr::Instance().FreeUnused();
        EXPECT_EQ(CMaterialMgr::Instance().Count(), 0u) << "every fill material released";
    }
}

}  // namespace
