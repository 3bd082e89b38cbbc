/*
 * Plays a video for the engine through a handle that is the first member of a larger VideoStream,
 * which is why StreamOf can cast one to the other. After video_Open the caller polls video_Wait,
 * decodes the wanted frame, copies it out and steps on. frameNum names the wanted picture, counted
 * from 1, while startMs and framesPlayed serve the clock alone. Decoding fills the frame buffer;
 * copying brings shown up to date with it.
 */
#include "platform/video/video_stream.h"

#include <cstring>
#include <new>

#include "platform/video/video_clock.h"

namespace {

// Not thread_local: the module is loaded at run time, so a thread_local would
// live in dynamic TLS, and LeakSanitizer's exit scan of clang 14 misreads a
// dynamic TLS block that the heap happens to place 16 bytes into a page, and
// crashes. The module is driven from one thread, as the rest of its state is.
const char* gOpenError = nullptr;

VideoStream* StreamOf(QVVideoHandle* video) { return reinterpret_cast<VideoStream*>(video); }

std::size_t FrameBytes(const QVVideoHandle& handle) { return std::size_t{handle.width} * handle.height * 4; }

std::int64_t Now() { return static_cast<std::int64_t>(video_NowMs()); }

// When the frame `played` frames after the start is due.
std::int64_t DueMs(const VideoStream& stream, std::uint64_t played) {
    // Counted from the start and not added up frame by frame, so rounding does not build up: at
    // 30000/1001, frame 1 is due after 33 ms and frame 30 after 1001 ms.
    const unsigned __int128 ms = static_cast<unsigned __int128>(played) * 1000u * stream.handle.rateDen / stream.handle.rateNum;
    return stream.startMs + static_cast<std::int64_t>(ms > INT64_MAX / 2 ? INT64_MAX / 2 : ms);
}

void Destroy(VideoStream* stream) {
    // Copied out first, because self lies inside the block it describes. The frame buffers need
    // their own frees, as VideoBlock has no destructor. The stream's destructor then closes the
    // decoder before the source it reads, in reverse order of declaration.
    VideoBlock self = stream->self;
    video_Free(stream->frame);
    video_Free(stream->shown);
    stream->~VideoStream();
    video_Free(self);
}

QVVideoHandle* Refuse(VideoStream* stream, const char* why) {
    // Only the pointer is kept, so why must be text that outlives the call.
    gOpenError = why;
    if (stream) Destroy(stream);
    return nullptr;
}

// The bounding box of the pixels that differ between the two frames; false
// when none does.
bool ChangedRect(const VideoStream& stream, std::uint32_t* left, std::uint32_t* top, std::uint32_t* right,
                 std::uint32_t* bottom) {
    const auto* now = static_cast<const std::uint32_t*>(stream.frame.data);
    const auto* was = static_cast<const std::uint32_t*>(stream.shown.data);
    const std::uint32_t width = stream.handle.width;
    const std::uint32_t height = stream.handle.height;
    std::uint32_t x0 = width, y0 = height, x1 = 0, y1 = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint32_t* a = now + std::size_t{y} * width;
        const std::uint32_t* b = was + std::size_t{y} * width;
        // The two scans below rely on this test: they have no bound of their own and stop only at
        // a differing pixel.
        if (std::memcmp(a, b, std::size_t{width} * 4) == 0) continue;
        std::uint32_t first = 0;
        while (a[first] == b[first]) ++first;
        std::uint32_t last = width - 1;
        while (a[last] == b[last]) --last;
        if (first < x0) x0 = first;
        // Right and bottom are exclusive: a change in pixel 7 alone gives left 7 and right 8.
        if (last + 1 > x1) x1 = last + 1;
        if (y < y0) y0 = y;
        y1 = y + 1;
    }
    if (x0 >= x1) return false;
    *left = x0;
    *top = y0;
    *right = x1;
    *bottom = y1;
    return true;
}

}  // namespace

const char* video_LastOpenError() { return gOpenError; }

QVVideoHandle* video_Open(const void* source, std::uint32_t flags) {
    gOpenError = nullptr;
    if (!source) return Refuse(nullptr, "no source");
    VideoBlock self = video_Alloc(sizeof(VideoStream));
    if (!self.data) return Refuse(nullptr, "out of memory");
    auto* stream = ::new (self.data) VideoStream();
    // Set before the first refusal that passes the stream on, as Destroy frees the stream's memory
    // through it.
    stream->self = self;
    if (flags & kQVVideoOpenFromMemory) {
        const auto* memory = static_cast<const QVVideoMemory*>(source);
        if (!memory->data || memory->size == 0) return Refuse(stream, "no bytes");
        stream->source.OpenMemory(memory->data, memory->size);
    } else if (!stream->source.OpenFile(static_cast<const char*>(source))) {
        return Refuse(stream, "the file does not open");
    }
    const char* why = nullptr;
    if (!stream->decoder.Open(stream->source, &why)) return Refuse(stream, why);

    const VideoFacts& facts = stream->decoder.Facts();
    QVVideoHandle& handle = stream->handle;
    handle.width = facts.width;
    handle.height = facts.height;
    handle.frameCount = facts.frameCount;
    handle.frameNum = 1;
    handle.rateNum = facts.rateNum;
    handle.rateDen = facts.rateDen;
    stream->frame = video_Alloc(FrameBytes(handle));
    stream->shown = video_Alloc(FrameBytes(handle));
    if (!stream->frame.data || !stream->shown.data) return Refuse(stream, "out of memory");
    std::memset(stream->frame.data, 0, FrameBytes(handle));
    std::memset(stream->shown.data, 0, FrameBytes(handle));
    stream->startMs = Now();
    return &handle;
}

void video_Close(QVVideoHandle* video) {
    if (video) Destroy(StreamOf(video));
}

std::int32_t video_Wait(QVVideoHandle* video) {
    if (!video) return 1;
    const VideoStream& stream = *StreamOf(video);
    if (stream.paused) return 1;
    // 1 means keep waiting. At 10 frames a second the third frame, with framesPlayed at 2, is due
    // 200 ms after the start.
    return Now() < DueMs(stream, stream.framesPlayed) ? 1 : 0;
}

std::int32_t video_DoFrame(QVVideoHandle* video) {
    if (!video) return 1;
    VideoStream& stream = *StreamOf(video);
    const std::uint32_t wanted = video->frameNum;
    if (stream.decodedFrame == wanted) return 0;
    auto* bgra = static_cast<std::uint8_t*>(stream.frame.data);
    // The decoder only runs forward, so a frame already passed means starting over: with 5 packets
    // read and frame 3 wanted, it rewinds and decodes 1, 2 and 3.
    if (stream.packetsRead >= wanted) {
        if (!stream.decoder.Rewind()) return 1;
        stream.packetsRead = 0;
    }
    // Frames between are decoded too: a codec with inter frames needs them.
    VideoDecodeResult result = VideoDecodeResult::End;
    while (stream.packetsRead < wanted) {
        result = stream.decoder.DecodeNext(bgra);
        if (result == VideoDecodeResult::End) break;
        ++stream.packetsRead;
        // A failed packet still counts as a frame passed, which keeps the numbering in step, but
        // it does not become the decoded frame.
        if (result == VideoDecodeResult::Decoded) stream.decodedFrame = stream.packetsRead;
    }
    return result == VideoDecodeResult::Decoded && stream.decodedFrame == wanted ? 0 : 1;
}

void video_NextFrame(QVVideoHandle* video) {
    if (!video) return;
    VideoStream& stream = *StreamOf(video);
    // The number wraps to 1 after the last frame, while framesPlayed goes on rising so that due
    // times keep climbing through a loop.
    video->frameNum = video->frameNum >= video->frameCount ? 1 : video->frameNum + 1;
    ++stream.framesPlayed;
}

void video_Goto(QVVideoHandle* video, std::uint32_t frame, std::int32_t) {
    if (!video) return;
    VideoStream& stream = *StreamOf(video);
    if (frame < 1) frame = 1;
    if (frame > video->frameCount) frame = video->frameCount;
    video->frameNum = frame;
    stream.framesPlayed = 0;
    stream.startMs = Now();
    // Restarts the pause as well, so that resuming adds only the time since the jump.
    if (stream.paused) stream.pausedAtMs = stream.startMs;
}

std::int32_t video_Pause(QVVideoHandle* video, std::int32_t pause) {
    if (!video) return 0;
    VideoStream& stream = *StreamOf(video);
    if (pause && !stream.paused) {
        stream.paused = true;
        stream.pausedAtMs = Now();
    } else if (!pause && stream.paused) {
        stream.paused = false;
        // Moves the start by the length of the pause: paused from 500 to 800 ms, later frames come
        // due 300 ms later.
        stream.startMs += Now() - stream.pausedAtMs;
    }
    return stream.paused ? 1 : 0;
}

std::int32_t video_CopyToBuffer(QVVideoHandle* video, void* bits, std::int32_t pitch, std::uint32_t height,
                                std::uint32_t x, std::uint32_t y, std::uint32_t flags) {
    if (!video || !bits || pitch <= 0 || (flags & 0xFF) != kQVVideoSurfaceBGRA) return 1;
    VideoStream& stream = *StreamOf(video);
    const std::uint32_t width = video->width;
    // The whole picture must fit at x, y, and the 64-bit sums cannot wrap. A pitch of 2560 bytes
    // holds 640 pixels, so a frame 600 wide fits at x 40 but not at 41.
    if (std::uint64_t{x} + width > static_cast<std::uint64_t>(pitch) / 4 || std::uint64_t{y} + video->height > height) {
        return 1;
    }
    std::uint32_t left = 0, top = 0, right = width, bottom = video->height;
    // The comparison is with the frame last copied, not with what bits holds, so a caller that
    // changes buffer or position needs kQVVideoCopyAll to get the whole picture. When no pixel
    // differs, nothing is written and the call still succeeds.
    if (stream.copied && !(flags & kQVVideoCopyAll) && !ChangedRect(stream, &left, &top, &right, &bottom)) return 0;
    const std::size_t rowBytes = std::size_t{right - left} * 4;
    for (std::uint32_t row = top; row < bottom; ++row) {
        const std::size_t from = (std::size_t{row} * width + left) * 4;
        auto* to = static_cast<std::uint8_t*>(bits) + std::size_t{y + row} * static_cast<std::size_t>(pitch) +
                   std::size_t{x + left} * 4;
        std::memcpy(to, static_cast<const std::uint8_t*>(stream.frame.data) + from, rowBytes);
        std::memcpy(static_cast<std::uint8_t*>(stream.shown.data) + from,
                    static_cast<const std::uint8_t*>(stream.frame.data) + from, rowBytes);
    }
    stream.copied = true;
    return 0;
}
