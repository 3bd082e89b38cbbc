// The exports of the video module "Binkw32.dll": plain C names over the
// module's operations. No sound functions are offered, so the engine starts
// no video sound.
#include "platform/video/video_clock.h"
#include "platform/video/video_memory.h"
#include "platform/video/video_stream.h"
#include "qv_video.h"

#include <type_traits>

#define QV_VIDEO_EXPORT extern "C" __attribute__((visibility("default")))

QV_VIDEO_EXPORT QVVideoHandle* BinkOpen(const void* source, std::uint32_t flags) { return video_Open(source, flags); }
QV_VIDEO_EXPORT void BinkClose(QVVideoHandle* video) { video_Close(video); }
QV_VIDEO_EXPORT std::int32_t BinkWait(QVVideoHandle* video) { return video_Wait(video); }
QV_VIDEO_EXPORT std::int32_t BinkCopyToBuffer(QVVideoHandle* video, void* bits, std::int32_t pitch,
                                              std::uint32_t height, std::uint32_t x, std::uint32_t y,
                                              std::uint32_t flags) {
    return video_CopyToBuffer(video, bits, pitch, height, x, y, flags);
}
QV_VIDEO_EXPORT std::int32_t BinkDoFrame(QVVideoHandle* video) { return video_DoFrame(video); }
QV_VIDEO_EXPORT void BinkNextFrame(QVVideoHandle* video) { video_NextFrame(video); }
QV_VIDEO_EXPORT std::int32_t BinkPause(QVVideoHandle* video, std::int32_t pause) { return video_Pause(video, pause); }
// There is no sound, and video is always decoded: both only answer the state.
QV_VIDEO_EXPORT std::int32_t BinkSetVideoOnOff(QVVideoHandle*, std::int32_t on) { return on ? 1 : 0; }
QV_VIDEO_EXPORT std::int32_t BinkSetSoundOnOff(QVVideoHandle*, std::int32_t) { return 0; }
QV_VIDEO_EXPORT void BinkGoto(QVVideoHandle* video, std::uint32_t frame, std::int32_t flags) {
    video_Goto(video, frame, flags);
}
QV_VIDEO_EXPORT void BinkSetMemory(QVVideoAllocFn alloc, QVVideoFreeFn release) { video_SetMemory(alloc, release); }
QV_VIDEO_EXPORT void QVVideoTestSetClock(std::int32_t use, std::uint64_t milliseconds) {
    video_SetTestClock(use != 0, milliseconds);
}

// The exported types must be the ones the engine calls through.
static_assert(std::is_same_v<decltype(&BinkOpen), QVVideoOpenFn>);
static_assert(std::is_same_v<decltype(&BinkClose), QVVideoCloseFn>);
static_assert(std::is_same_v<decltype(&BinkWait), QVVideoWaitFn>);
static_assert(std::is_same_v<decltype(&BinkCopyToBuffer), QVVideoCopyToBufferFn>);
static_assert(std::is_same_v<decltype(&BinkDoFrame), QVVideoDoFrameFn>);
static_assert(std::is_same_v<decltype(&BinkNextFrame), QVVideoNextFrameFn>);
static_assert(std::is_same_v<decltype(&BinkPause), QVVideoPauseFn>);
static_assert(std::is_same_v<decltype(&BinkSetVideoOnOff), QVVideoSetOnOffFn>);
static_assert(std::is_same_v<decltype(&BinkGoto), QVVideoGotoFn>);
static_assert(std::is_same_v<decltype(&BinkSetMemory), QVVideoSetMemoryFn>);
static_assert(std::is_same_v<decltype(&QVVideoTestSetClock), QVVideoTestSetClockFn>);
