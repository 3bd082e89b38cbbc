/*
 * Installs font files with the glyph rasterizer and keeps a record of each for its removal. Adding
 * extracts the file to a disk path, installs it and lists the record; a step that fails undoes the
 * ones before it. Removal runs the other way, and destruction removes whatever is still listed.
 */
#include "render/text/font_resource_mgr.h"

#include "core/memory/owned.h"
#include "files/manager/file_mgr.h"
#include "platform/glyphs/glyph_seam.h"
#include "render/text/glyph_services.h"

namespace {

// Other processes learn of no font this process installs, so there is no
// change to tell them of.
void BroadcastFontChange() {}

// A font that was not copied keeps its file, since the path then names the original.
void DropCopy(const InstalledFont& font) {
    if (font.copied) GetFileMgr().DeleteFile(font.path);
}

}  // namespace

CFontResourceMgr& CFontResourceMgr::Instance() {
    // What the fonts left at exit are removed through must outlive them.
    GetFileMgr();
    // Function statics are destroyed in reverse order of construction, so these calls must come
    // before the manager's own static.
    glyph_GetRasterizer();
    static CFontResourceMgr manager;
    return manager;
}

CFontResourceMgr::~CFontResourceMgr() { RemoveAll(); }

InstalledFont* CFontResourceMgr::AddFont(const char* fileName) {
    if (!fileName) return nullptr;
    QVOwned<InstalledFont> font = qv_MakeOwned<InstalledFont>();
    if (!font) return nullptr;
    font->path[0] = '\0';
    font->copied = 0;
    bool copied = false;
    if (!GetFileMgr().ExtractFile(fileName, font->path, kFontPathSize, &copied)) return nullptr;
    font->copied = copied ? 1 : 0;
    if (!r_GetGlyphRasterizer().InstallFontFile(font->path)) {
        DropCopy(*font);
        return nullptr;
    }
    // The array holds plain pointers, so the local owner keeps the record until the append has
    // succeeded and release hands it over.
    if (!fonts_.Append(font.get())) {
        r_GetGlyphRasterizer().RemoveFontFile(font->path);
        DropCopy(*font);
        return nullptr;
    }
    BroadcastFontChange();
    return font.release();
}

bool CFontResourceMgr::RemoveFont(InstalledFont* font) {
    if (!font) return false;
    for (std::uint32_t i = 0; i < fonts_.Count(); ++i) {
        if (fonts_[i] != font) continue;
        fonts_.RemoveAt(i);
        const QVOwned<InstalledFont> owned(font);
        // The path lives in the record, which therefore has to last until the copy is deleted,
        // after the rasterizer has let go of the file.
        r_GetGlyphRasterizer().RemoveFontFile(owned->path);
        BroadcastFontChange();
        DropCopy(*owned);
        return true;
    }
    return false;
}

void CFontResourceMgr::RemoveAll() {
    while (fonts_.Count() > 0) RemoveFont(fonts_[fonts_.Count() - 1]);
    fonts_.Free();
}
