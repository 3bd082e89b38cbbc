// Where the video module's own blocks come from: the runtime heap until the
// engine hands its allocator over.
#pragma once

#include <cstddef>

#include "qv_video.h"

// A block and the function that gives it back, so a block outlives a change
// of allocator.
struct VideoBlock {
    void* data = nullptr;
    QVVideoFreeFn release = nullptr;
};

// Null parts keep the runtime heap's.
void video_SetMemory(QVVideoAllocFn alloc, QVVideoFreeFn release);
// Empty when the allocator answers null.
VideoBlock video_Alloc(std::size_t bytes);
void video_Free(VideoBlock& block);
