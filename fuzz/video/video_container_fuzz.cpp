// The video module's own code over arbitrary bytes: open from memory, up to
// eight frames decoded and copied (whole and changed parts), back to the
// first frame, and the close.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/video/video_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A block of exactly the input's size, so any read past it is caught.
    std::vector<std::uint8_t> bytes(data, data + size);
    const QVVideoMemory memory{bytes.data(), bytes.size()};
    QVVideoHandle* const video = video_Open(&memory, kQVVideoOpenDefault | kQVVideoOpenFromMemory);
    if (!video) return 0;
    if (video->width == 0 || video->height == 0 || video->width > kQVVideoMaxSide ||
        video->height > kQVVideoMaxSide || video->frameCount == 0 || video->rateNum == 0 || video->rateDen == 0) {
        std::abort();
    }
    const std::uint32_t pitch = video->width * 4 + 16;
    std::vector<std::uint8_t> bits(std::size_t{pitch} * video->height);
    for (std::uint32_t frame = 0; frame < 8 && frame < video->frameCount; ++frame) {
        video_DoFrame(video);
        const std::uint32_t flags = kQVVideoSurfaceBGRA | (frame % 3 == 0 ? kQVVideoCopyAll : 0);
        if (video_CopyToBuffer(video, bits.data(), static_cast<std::int32_t>(pitch), video->height, 0, 0, flags) != 0) {
            std::abort();
        }
        video_NextFrame(video);
        if (video->frameNum < 1 || video->frameNum > video->frameCount) std::abort();
    }
    video_Goto(video, 1, kQVVideoGotoDefault);
    video_DoFrame(video);
    video_Close(video);
    return 0;
}
