// The generated images qvtexc makes from a small source text instead of a
// DDS image. The source holds one pattern line; '#' starts a comment:
//   solid W H COLOUR
//   ramp W H FROM TO             left to right, or top to bottom when W is 1
//   checker W H CELL FIRST SECOND
//   frame W H INSIDE BORDER      a one-texel border around the inside
//   normalize-cube EDGE          each texel's direction, halved and biased
// Colours are eight hex digits, AARRGGBB. Sides are 1 to 4096 texels.
#pragma once

#include <string>

#include "render/image/texture_image.h"

inline constexpr const char* kPatternExtension = ".qvtex";

// The one level of the pattern in A8R8G8B8; false with the reason in
// *error, the image left empty.
bool tex_MakePattern(const std::string& source, CTextureImage& image, std::string* error);
