// The glyph-text interface the game reaches as "IQVTextureString.Default".
// Not registered yet: drawing needs the draw-prim and glyph sets need the
// texture manager's handles (render/text/glyph_services.h,
// render/text/glyph_draw.h).
#pragma once

#include "qv_texture_string.h"

IQVTextureString& r_GetTextureStringInterface();
