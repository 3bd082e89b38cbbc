/*
 * Paints each frame of a VideoDesc into a BGRA buffer and passes the whole set to video_Encode.
 * All the frames are held in memory at once before encoding starts, at width x height x 4 bytes
 * each.
 */
#include "tools/video/video_writer.h"

#include <algorithm>

#include "platform/video/writer/video_encoder.h"

// 0x112233 gives 0xFF112233, which lies in little-endian memory as 33 22 11 FF, the same bytes
// that put writes below.
std::uint32_t VideoPixel(std::uint32_t colour) { return 0xFF000000u | (colour & 0xFFFFFFu); }

std::vector<std::uint8_t> RenderVideoFrame(const VideoDesc& video, const VideoFrameDesc& frame) {
    std::vector<std::uint8_t> pixels(std::size_t{video.width} * video.height * 4);
    // Does no bounds check, so callers must pass x and y inside the frame. At width 32, pixel (1,
    // 2) starts at byte (2 * 32 + 1) * 4 = 260.
    const auto put = [&](std::uint32_t x, std::uint32_t y, std::uint32_t colour) {
        std::uint8_t* const at = pixels.data() + (std::size_t{y} * video.width + x) * 4;
        at[0] = static_cast<std::uint8_t>(colour);
        at[1] = static_cast<std::uint8_t>(colour >> 8);
        at[2] = static_cast<std::uint8_t>(colour >> 16);
        at[3] = 0xFF;
    };
    for (std::uint32_t y = 0; y < video.height; ++y) {
        for (std::uint32_t x = 0; x < video.width; ++x) put(x, y, frame.fill);
    }
    // Painted in list order, so a later rectangle covers an earlier one.
    for (const VideoRectDesc& rect : frame.rects) {
        // The sum is taken in 64 bits: x 10 with width 0xFFFFFFFF would wrap to 9 in 32 bits and
        // draw nothing instead of reaching the edge. A rectangle that starts beyond the frame gets
        // an end below its start, and the loops do not run.
        const std::uint32_t right = std::min<std::uint64_t>(std::uint64_t{rect.x} + rect.width, video.width);
        const std::uint32_t bottom = std::min<std::uint64_t>(std::uint64_t{rect.y} + rect.height, video.height);
        for (std::uint32_t y = rect.y; y < bottom; ++y) {
            for (std::uint32_t x = rect.x; x < right; ++x) put(x, y, rect.colour);
        }
    }
    return pixels;
}

bool WriteVideoFile(const VideoDesc& video, std::vector<std::uint8_t>& out, std::string& error) {
    VideoEncodeDesc desc;
    desc.width = video.width;
    desc.height = video.height;
    desc.rateNum = video.rateNum;
    desc.rateDen = video.rateDen;
    desc.codec = video.codec;
    desc.container = video.container;
    for (const VideoFrameDesc& frame : video.frames) desc.frames.push_back(RenderVideoFrame(video, frame));
    return video_Encode(desc, out, error);
}

VideoDesc MakeSampleVideo(bool high) {
    VideoDesc video;
    video.width = 32;
    video.height = 16;
    const std::uint32_t fills[] = {high ? 0xFFFF00u : 0xFF0000u, 0x00FF00u, 0x0000FFu, 0x0000FFu};
    for (std::uint32_t i = 0; i < 4; ++i) {
        // The bars start at columns 0, 8, 16 and 24, each 4 wide and the full height.
        video.frames.push_back({fills[i], {{i * 8, 0, 4, 16, 0xFFFFFFu}}});
    }
    return video;
}
