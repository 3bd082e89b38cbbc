/*
 * Measures the machine for the game: processor speed, memory, device figures and fill rates. The
 * values are gathered in order of cost, and a failure returns early with the later fields still 0.
 */
#include "client/interface/performance_query.h"

#include <cmath>

#include "client/interface/renderer_material_source.h"
#include "core/errors/error_report.h"
#include "core/os/os_system.h"
#include "core/os/os_time.h"
#include "core/os/sys_system.h"
#include "files/manager/file_mgr.h"
#include "render/glue/game_render_calls.h"
#include "render/render_bridge.h"

namespace {

constexpr int kClockRounds = 5;
constexpr std::uint32_t kRoundSleepMs = 50;
// Half of a 2^20-byte megabyte, added before the shift to round to the nearest: 1023.6 MB gives
// 1024, not 1023.
constexpr std::uint64_t kMemoryRounding = 0x80000;
constexpr int kMegabyteShift = 20;
constexpr float kPixelShader20 = 2.0f;

const PerformanceClock kMachineClock{&os_ReadTimeStampCounter, &os_GetTimeMS, &sys_Sleep};
PerformanceClock g_clock = kMachineClock;

// Waits for the millisecond count to change, so a measurement starts right on a tick. The clock
// must advance, or the loop does not end.
std::uint32_t NextMillisecond(const PerformanceClock& clock) {
    const std::uint32_t start = clock.nowMs();
    std::uint32_t now = start;
    while (now == start) now = clock.nowMs();
    return now;
}

constexpr std::uint32_t kEngineFileMaterial = 1;

QVResult MeasureFill(const char* file, const char* warning, float* field) {
    char path[kMaterialNameBufferChars] = {};
    MakeEngineFilePath(kEngineFileMaterial, file, path, sizeof(path));
    const ClientMaterialSource& renderer = cl_RendererMaterialSource();
    CMaterial* const material = renderer.create(path);
    if (!material) {
        sys_DebugPrint("%s", warning);
        return QV_UNSUPPORTED;
    }
    *field = static_cast<float>(g_RenderBridge.MeasureFillRate(material) * 1e-6);
    // Gives back the one use that create returned.
    renderer.release(material);
    return QV_OK;
}

}  // namespace

// The record is copied, so the caller's may go away afterwards.
void cl_SetPerformanceClock(const PerformanceClock* clock) { g_clock = clock ? *clock : kMachineClock; }

float cl_MeasureCpuGHz(const PerformanceClock& clock) {
    double product = 1.0;
    for (int round = 0; round < kClockRounds; ++round) {
        const std::uint32_t startMs = NextMillisecond(clock);
        const std::uint64_t startTicks = clock.readCounter();
        clock.sleepMs(kRoundSleepMs);
        const std::uint32_t endMs = NextMillisecond(clock);
        const std::uint64_t endTicks = clock.readCounter();
        // Unsigned subtraction survives a counter wrap: from 0xFFFFFFF0 to 0x22 is still 50.
        const std::uint32_t elapsed = endMs - startMs;
        // Ticks per second: 150000000 ticks in 50 ms give 3e9.
        const double rate = elapsed ? static_cast<double>(endTicks - startTicks) * 1000.0 / elapsed : 0.0;
        product *= rate;
    }
    // The fifth root of the product is the geometric mean, scaled to GHz. One round with a rate of
    // 0 makes the whole result 0.
    return static_cast<float>(std::pow(product, 1.0 / kClockRounds) * 1e-9);
}

QVResult cl_QueryPerformanceStats(PerformanceStats* stats, bool quick) {
    if (!stats) return QV_ERROR;
    // The measurement sleeps for at least 5 x 50 ms in all, which quick avoids.
    stats->cpuGHz = quick ? 0.0f : cl_MeasureCpuGHz(g_clock);
    stats->processorCount = os_GetProcessorCount();
    stats->physicalMemoryMB =
        static_cast<std::uint32_t>((os_GetPhysicalMemoryBytes() + kMemoryRounding) >> kMegabyteShift);
    stats->pixelShaderVersion = 0.0f;
    stats->vertexShaderVersion = 0.0f;
    stats->videoMemoryMB = 0;
    stats->fillRatePS11 = 0.0f;
    stats->fillRatePS20 = 0.0f;
    const QVResult device = r_QueryDeviceStats(*stats);
    if (device != QV_OK) return device;
    if (quick) return QV_OK;
    // Checked here because MeasureFill calls the pointer without testing it.
    if (!g_RenderBridge.MeasureFillRate) return QV_UNSUPPORTED;
    const QVResult ps11 =
        MeasureFill("TestFill11.Mat00",
                    "QueryPerformanceStats: Warning - Unable to create PS.1.1 fill material, TestFill11.Mat00",
                    &stats->fillRatePS11);
    if (ps11 != QV_OK) return ps11;
    // Lacking shader 2.0 is no failure; that rate just stays 0.
    if (stats->pixelShaderVersion < kPixelShader20) return QV_OK;
    return MeasureFill("TestFill20.Mat00",
                       "QueryPerformanceStats: Warning - Unable to create PS.2.0 fill material, TestFill20.Mat00",
                       &stats->fillRatePS20);
}
