// What the seam's sources share: the FreeType library and the fonts made
// from its faces. Included only by the .cpp files of this folder.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>

#include "platform/glyphs/glyph_seam.h"

// Made on first use and kept for the process; null when FreeType cannot start.
FT_Library glyph_Library();
// A face of a file, or null.
FT_Face glyph_OpenFace(const char* path, FT_Long index);
// Sizes the face for the request and takes it over (it is closed on
// failure too). Null when the face has no size that fits.
std::unique_ptr<IGlyphFont> glyph_MakeFont(FT_Face face, const GlyphFontRequest& request);
