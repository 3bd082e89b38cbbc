// Videos made of flat pictures: each frame a fill colour with rectangles
// drawn over it, written as FFV1 in Matroska (or, for tests, another codec
// or container). Tests, fuzz seeds and the sample content use it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VideoRectDesc {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    std::uint32_t colour = 0;  // 0xRRGGBB
};

struct VideoFrameDesc {
    std::uint32_t fill = 0;  // 0xRRGGBB
    std::vector<VideoRectDesc> rects;
};

struct VideoDesc {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t rateNum = 10;
    std::uint32_t rateDen = 1;
    std::vector<VideoFrameDesc> frames;
    std::string codec = "ffv1";
    std::string container = "matroska";
};

// The frame as the module hands it out: B, G, R, A (opaque) per pixel, top
// row first. Rectangles are clipped to the frame.
std::vector<std::uint8_t> RenderVideoFrame(const VideoDesc& video, const VideoFrameDesc& frame);
// The BGRA pixel of a 0xRRGGBB colour, read as one little-endian word.
std::uint32_t VideoPixel(std::uint32_t colour);

// False with a message when the video cannot be written.
bool WriteVideoFile(const VideoDesc& video, std::vector<std::uint8_t>& out, std::string& error);

// A video like the sample content's (content/videos/): 32 x 16 at 10 frames
// per second, four flat colours with a white bar moving right, the last two
// frames differing only in the bar; the high variant's first frame is yellow
// instead of red.
VideoDesc MakeSampleVideo(bool high);
