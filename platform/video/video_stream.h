// One open video of the module: the handle record the engine reads, in
// front of the decoder, the frame buffers and the clock of the handle.
#pragma once

#include <cstdint>

#include "platform/video/video_decoder.h"
#include "platform/video/video_memory.h"
#include "platform/video/video_source.h"
#include "qv_video.h"

// The module's operations, exported under the names of qv_video.h.
QVVideoHandle* video_Open(const void* source, std::uint32_t flags);
void video_Close(QVVideoHandle* video);
std::int32_t video_Wait(QVVideoHandle* video);
std::int32_t video_DoFrame(QVVideoHandle* video);
void video_NextFrame(QVVideoHandle* video);
void video_Goto(QVVideoHandle* video, std::uint32_t frame, std::int32_t flags);
std::int32_t video_Pause(QVVideoHandle* video, std::int32_t pause);
std::int32_t video_CopyToBuffer(QVVideoHandle* video, void* bits, std::int32_t pitch, std::uint32_t height,
                                std::uint32_t x, std::uint32_t y, std::uint32_t flags);

// Why the last open failed (tests and tools), or null.
const char* video_LastOpenError();

struct VideoStream {
    QVVideoHandle handle;  // first, so the handle's address is the stream's
    VideoBlock self;
    VideoSource source;
    VideoDecoder decoder;
    VideoBlock frame;  // the decoded frame, BGRA
    VideoBlock shown;  // the frame as last copied
    bool copied = false;
    std::uint32_t decodedFrame = 0;  // the frame in `frame`; 0 none
    std::uint32_t packetsRead = 0;   // frames the decoder has passed since its start
    // Frame k after the start is due at startMs + k frame times.
    std::int64_t startMs = 0;
    std::uint64_t framesPlayed = 0;
    bool paused = false;
    std::int64_t pausedAtMs = 0;
};
