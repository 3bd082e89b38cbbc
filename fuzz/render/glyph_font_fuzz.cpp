// Font files through the glyph seam and a glyph-set build: whatever the
// file's metrics and bitmaps say, the build refuses or fills its texture
// within bounds. The fonts are looked up by the family the seeds use, which
// most mutations keep.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/glyphs/glyph_seam.h"
#include "render/text/glyph_services.h"
#include "render/text/glyph_set.h"

namespace {

char g_textureStandIn;

CTextureHandle* MakeTexture(CTextureImage&) { return reinterpret_cast<CTextureHandle*>(&g_textureStandIn); }
void KeepTexture(CTextureHandle*) {}

const std::string& FontPath() {
    static const std::string path = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/qv_fuzz_font_XXXXXX";
        const int file = ::mkstemp(pattern.data());
        if (file < 0) std::abort();
        ::close(file);
        return pattern;
    }();
    return path;
}

bool Setup() {
    glyph_UseEmptyFontConfig();
    static const GlyphTextureHooks hooks = {&MakeTexture, &KeepTexture, &KeepTexture};
    r_SetGlyphTextureHooks(&hooks);
    std::atexit([] { std::remove(FontPath().c_str()); });
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = Setup();
    (void)ready;
    std::FILE* const file = std::fopen(FontPath().c_str(), "wb");
    if (!file) return 0;
    const bool written = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) return 0;

    IGlyphRasterizer& seam = glyph_GetRasterizer();
    if (!seam.InstallFontFile(FontPath().c_str())) return 0;
    for (const std::int32_t height : {8, 13}) {
        for (const std::uint32_t style : {0u, kFontStyleBold | kFontStyleItalic}) {
            CFontDesc font = {};
            std::strcpy(font.face, "Qv Fuzz");
            font.height = height;
            font.style = style;
            CGlyphSet* const set = r_AllocGlyphSet();
            if (!set) continue;
            set->AddRef();
            set->Build(u"Aig ?Z\u00e9\uFFFF", font);
            set->Release();
        }
    }
    seam.RemoveFontFile(FontPath().c_str());
    return 0;
}
