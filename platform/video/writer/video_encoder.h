// Writes videos the video module plays: FFV1 in Matroska, both lossless, so
// the decoded colours are exactly the frames given. Tests may ask for
// another codec or container to see them refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VideoEncodeDesc {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t rateNum = 10;
    std::uint32_t rateDen = 1;
    // Each width x height x 4 bytes, B G R A per pixel, top row first.
    std::vector<std::vector<std::uint8_t>> frames;
    std::string codec = "ffv1";
    std::string container = "matroska";
};

// The file's bytes; false with a message when the frames do not fit the
// size or FFmpeg refuses.
bool video_Encode(const VideoEncodeDesc& desc, std::vector<std::uint8_t>& out, std::string& error);
