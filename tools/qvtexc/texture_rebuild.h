// What qvtexc does to the image before it wraps it: a full mip chain boxed
// down from the top level, and a block format to store it in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/image/pixel_format.h"
#include "render/image/texture_image.h"

struct TextureRebuild {
    bool mips = false;
    bool convert = false;
    CPixelFormat format;  // when convert
};

// "dxt1", "dxt3" or "dxt5"; false for any other name.
bool tex_ParseFormatName(const std::string& name, CPixelFormat* format);

// The rebuilt image as DDS bytes; false with the reason in *error. The image
// is consumed.
bool tex_Rebuild(CTextureImage& image, const TextureRebuild& rebuild, std::vector<std::uint8_t>* dds,
                 std::string* error);
