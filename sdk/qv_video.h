// The video module "Binkw32.dll": the handle record the engine reads and the
// operations it calls. Shared by the engine and the module.
//
// The engine reads the handle's fields directly; their byte offsets are part
// of the contract, so they are pinned below. The module's own state lives
// after the record, never inside it.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr const char* kQVVideoModuleName = "Binkw32.dll";
// Tests name another module file with this; an empty value means none.
inline constexpr const char* kQVVideoModuleEnvVar = "QV_VIDEO_MODULE";

struct QVVideoHandle {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t frameCount;
    std::uint32_t frameNum;  // the current frame, 1-based
    std::uint8_t reserved[660];
    // Frames per second = rateNum / rateDen.
    std::uint32_t rateNum;
    std::uint32_t rateDen;
};

static_assert(offsetof(QVVideoHandle, width) == 0);
static_assert(offsetof(QVVideoHandle, height) == 4);
static_assert(offsetof(QVVideoHandle, frameCount) == 8);
static_assert(offsetof(QVVideoHandle, frameNum) == 12);
static_assert(offsetof(QVVideoHandle, rateNum) == 676);
static_assert(offsetof(QVVideoHandle, rateDen) == 680);

// Open flags. The two preload values are accepted and change nothing here.
inline constexpr std::uint32_t kQVVideoOpenDefault = 0x100000;
inline constexpr std::uint32_t kQVVideoOpenPreload = 0x180000;
// The source is a QVVideoMemory record, not a path.
inline constexpr std::uint32_t kQVVideoOpenFromMemory = 0x4000000;

// Bytes to open from memory; the module reads only these, and only while the
// handle is open.
struct QVVideoMemory {
    const void* data;
    std::uint64_t size;
};

// Copy flags: the low byte names the destination layout (only 32-bit BGRA
// exists); the high bit asks for the whole frame instead of what changed
// since the last copy.
inline constexpr std::uint32_t kQVVideoSurfaceBGRA = 5;
inline constexpr std::uint32_t kQVVideoCopyAll = 0x80000000u;
inline constexpr std::uint32_t kQVVideoGotoDefault = 1;

// Neither side of a video may be wider or taller than this.
inline constexpr std::uint32_t kQVVideoMaxSide = 2048;

using QVVideoAllocFn = void* (*)(std::size_t bytes);
using QVVideoFreeFn = void (*)(void* block);
using QVVideoSoundOpenFn = void* (*)(std::uintptr_t parameter);

extern "C" {
// Null when the source cannot be read, holds no video the module plays, has
// no frames or no rate, or a side above kQVVideoMaxSide.
using QVVideoOpenFn = QVVideoHandle* (*)(const void* source, std::uint32_t flags);
using QVVideoCloseFn = void (*)(QVVideoHandle* video);
// Non-zero while it is too early for the current frame.
using QVVideoWaitFn = std::int32_t (*)(QVVideoHandle* video);
// 0 when `height` rows of `pitch` bytes received the frame (or what changed).
using QVVideoCopyToBufferFn = std::int32_t (*)(QVVideoHandle* video, void* bits, std::int32_t pitch,
                                               std::uint32_t height, std::uint32_t x, std::uint32_t y,
                                               std::uint32_t flags);
// 0 when the current frame was decoded.
using QVVideoDoFrameFn = std::int32_t (*)(QVVideoHandle* video);
// Steps to the next frame; after the last comes frame 1.
using QVVideoNextFrameFn = void (*)(QVVideoHandle* video);
using QVVideoPauseFn = std::int32_t (*)(QVVideoHandle* video, std::int32_t pause);
using QVVideoSetOnOffFn = std::int32_t (*)(QVVideoHandle* video, std::int32_t on);
using QVVideoGotoFn = void (*)(QVVideoHandle* video, std::uint32_t frame, std::int32_t flags);
// Blocks the module keeps for a handle come from these from now on; a null
// answer fails what needed the block.
using QVVideoSetMemoryFn = void (*)(QVVideoAllocFn alloc, QVVideoFreeFn release);
using QVVideoSetSoundSystemFn = std::int32_t (*)(QVVideoSoundOpenFn open, std::uintptr_t parameter);
// Tests only: with `use` the module's clock reads `milliseconds` from now on;
// without it the monotonic clock again.
using QVVideoTestSetClockFn = void (*)(std::int32_t use, std::uint64_t milliseconds);
}

// The exported names.
inline constexpr const char* kQVVideoOpenName = "BinkOpen";
inline constexpr const char* kQVVideoCloseName = "BinkClose";
inline constexpr const char* kQVVideoWaitName = "BinkWait";
inline constexpr const char* kQVVideoCopyToBufferName = "BinkCopyToBuffer";
inline constexpr const char* kQVVideoDoFrameName = "BinkDoFrame";
inline constexpr const char* kQVVideoNextFrameName = "BinkNextFrame";
inline constexpr const char* kQVVideoPauseName = "BinkPause";
inline constexpr const char* kQVVideoSetVideoOnOffName = "BinkSetVideoOnOff";
inline constexpr const char* kQVVideoSetSoundOnOffName = "BinkSetSoundOnOff";
inline constexpr const char* kQVVideoGotoName = "BinkGoto";
inline constexpr const char* kQVVideoSetMemoryName = "BinkSetMemory";
inline constexpr const char* kQVVideoSetSoundSystemName = "BinkSetSoundSystem";
inline constexpr const char* kQVVideoOpenDirectSoundName = "BinkOpenDirectSound";
inline constexpr const char* kQVVideoTestSetClockName = "QVVideoTestSetClock";
