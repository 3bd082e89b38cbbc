// What the driver module offers its tests through the export
// "SndDrvTestHooks": rendering the loopback output on demand, and counts
// that show nothing was left behind.
#pragma once

#include <cstdint>

struct SndDrvTestHooks {
    // Renders ms milliseconds of the open loopback output (stereo, 16-bit,
    // interleaved) into out, which has room for capacityFrames frames;
    // returns the frames rendered, 0 without a loopback output.
    std::uint32_t (*render)(std::uint32_t ms, std::int16_t* out, std::uint32_t capacityFrames);
    // Blocks of driver memory not freed.
    std::uint32_t (*liveBlocks)();
    // Threads of the driver that run.
    std::uint32_t (*liveThreads)();
};

using SndDrvTestHooksFn = const SndDrvTestHooks* (*)();
inline constexpr const char* kSndDrvTestHooksExport = "SndDrvTestHooks";

namespace snddrv {

class CSoundSys;

// The driver whose loopback output the hooks render (null: none).
void SetRenderingDriver(CSoundSys* driver);
void ClearRenderingDriver(CSoundSys* driver);
// Driver threads started and joined.
void CountThread(int change);
const SndDrvTestHooks* TestHooks();

}  // namespace snddrv
