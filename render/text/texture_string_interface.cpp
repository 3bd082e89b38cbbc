/*
 * Puts the text classes behind the IQVTextureString interface: it checks arguments, forwards to
 * CTextString, the font manager or the text renderer, and turns failures into result codes.
 * Strings are handed out with one reference, which the caller gives back through
 * ReleaseTextString. Text can then be replaced, wrapped, queried and drawn; drawing first resolves
 * the draw-prim to a glyph target and needs a string that has a glyph set. The implementing object
 * has no fields, so what persists between calls sits in the strings and the managers.
 */
#include "render/text/texture_string_interface.h"

#include "core/base/wide_text.h"
#include "core/errors/error_report.h"
#include "render/text/font_resource_mgr.h"
#include "render/text/glyph_draw.h"
#include "render/text/glyph_services.h"
#include "render/text/glyph_set.h"
#include "render/text/text_render.h"
#include "render/text/text_string.h"

namespace {

// Success passes through unreported; for a failure the caller gets whatever sys_ReportError
// returns for the code.
QVResult Report(QVResult code, const char* operation) {
    return code == QV_OK ? code : sys_ReportError(kReportFailure, code, operation, " ");
}

QVResult Invalid(const char* operation) { return Report(QV_INVALIDPARAMS, operation); }

// A new string with one reference, or null (the failed one is destroyed).
template <class Set>
CTextString* MakeString(Set set) {
    // The callable fills the new string and returns a QVResult; its reason for failing is lost
    // here, since the caller sees just a null.
    CTextString* const string = CTextString::Create();
    if (!string) return nullptr;
    if (set(*string) != QV_OK) {
        // No reference has been taken yet, so the string is destroyed directly instead of through
        // Release.
        string->Free();
        return nullptr;
    }
    string->AddRef();
    return string;
}

class CQVTextureString final : public IQVTextureString {
public:
    const char* GetClassName() const override { return "CQVTextureString"; }

    // The font manager's answer is returned as it is, with no report made here, unlike in
    // UninstallFont.
    InstalledFont* InstallFont(const char* fileName) override { return CFontResourceMgr::Instance().AddFont(fileName); }

    QVResult UninstallFont(InstalledFont* font) override {
        return Report(CFontResourceMgr::Instance().RemoveFont(font) ? QV_OK : QV_ERROR,
                      "CQVTextureString::UninstallFont");
    }

    CTextString* CreateTextString(const char16_t* text, const CFontDesc* font) override {
        // Creation answers a null argument with null and reports nothing, whereas the setters
        // below report theirs.
        if (!text || !font) return nullptr;
        return MakeString([&](CTextString& string) { return string.SetText(text, *font); });
    }

    CTextString* CreateTextStringShared(const char16_t* text, CTextString* other) override {
        if (!text || !other) return nullptr;
        // The new string shares the other's glyph set, so creation fails if the text has a
        // character that set lacks.
        return MakeString([&](CTextString& string) { return string.SetTextShared(text, *other); });
    }

    QVResult WrapTextString(CTextString* string, std::uint32_t width) override {
        static constexpr const char* kName = "CQVTextureString::WrapTextString";
        if (!string) return Invalid(kName);
        // Layout starts afresh from the stored text, so wrapping at a second width does not build
        // on the first. It fails for a string with text but no glyph set.
        return Report(string->Layout(width) ? QV_OK : QV_ERROR, kName);
    }

    QVResult SetTextStringText(CTextString* string, const char16_t* text, const CFontDesc* font) override {
        static constexpr const char* kName = "CQVTextureString::SetTextStringText";
        if (!string || !text || !font) return Invalid(kName);
        // A font that cannot be rendered leaves the string empty rather than with its old text,
        // because SetText clears it before building.
        return Report(string->SetText(text, *font), kName);
    }

    QVResult SetTextStringTextShared(CTextString* string, const char16_t* text, CTextString* other) override {
        static constexpr const char* kName = "CQVTextureString::SetTextStringTextShared";
        if (!string || !text || !other) return Invalid(kName);
        // The other string may be the same one, which puts a new text over the glyphs it already
        // has.
        return Report(string->SetTextShared(text, *other), kName);
    }

    QVResult GetTextStringExtents(CTextString* string, QVRect* extents) override {
        if (!string || !extents) return Invalid("CQVTextureString::GetTextStringExtents");
        *extents = string->GetExtents();
        // An empty string succeeds with a zero rectangle.
        return QV_OK;
    }

    QVResult GetTextStringLength(CTextString* string, std::uint32_t* length) override {
        if (!string || !length) return Invalid("CQVTextureString::GetTextStringLength");
        *length = string->GetLength();
        // Counts UTF-16 units without the terminator, so a buffer for the whole text needs one
        // unit more.
        return QV_OK;
    }

    QVResult GetTextStringText(CTextString* string, char16_t* buffer, std::uint32_t length) override {
        // A length of 0 is refused because such a buffer has no room even for a terminator. A
        // string without text yields an empty one.
        if (!string || !buffer || length == 0) return Invalid("CQVTextureString::GetTextStringText");
        WideStrcpy(buffer, string->GetText(), length);
        return QV_OK;
    }

    QVResult GetTextStringFont(CTextString* string, CFontDesc* font) override {
        // The description is kept in the glyph set, so a string without one has no font to report.
        // The face name comes back cut to 31 characters if the request's was longer.
        if (!string || !font || !string->GetGlyphSet()) return Invalid("CQVTextureString::GetTextStringFont");
        *font = string->GetGlyphSet()->GetFontDesc();
        return QV_OK;
    }

    QVResult GetTextStringTexture(CTextString* string, CTextureHandle** texture) override {
        if (!string || !texture || !string->GetGlyphSet()) return Invalid("CQVTextureString::GetTextStringTexture");
        *texture = string->GetGlyphSet()->GetTexture();
        // The caller receives a reference of its own, so the texture can outlast the string and
        // must be released by the caller.
        r_AddRefGlyphTexture(*texture);
        return QV_OK;
    }

    // The cell is in layout coordinates, while the glyph box is relative to the character's pen
    // position and must be moved by the cell's corner to line up. A character at (30, 20) with
    // advance 8 and line height 20 has the cell (30, 20, 38, 40). Hidden characters are answered
    // too, as visibility is not looked at.
    QVResult GetCharacterInfo(CTextString* string, std::uint32_t index, QVRect* cell, QVRect* glyphBox,
                              QVFloatPt* texturePos, QVFloatPt* textureSize) override {
        static constexpr const char* kName = "CQVTextureString::GetCharacterInfo";
        if (!string || !cell || !glyphBox || !texturePos || !textureSize || index >= string->GetLength() ||
            !string->GetGlyphSet()) {
            return Invalid(kName);
        }
        const TextLayoutRecord& record = string->GetRecords()[index];
        const GlyphRecord* const glyph = record.glyph;
        if (!glyph) return Invalid(kName);
        const std::int64_t right = std::int64_t{record.x} + glyph->advance;
        const std::int64_t bottom = std::int64_t{record.y} + string->GetGlyphSet()->GetLineHeight();
        *cell = QVRect{record.x, record.y, static_cast<std::int32_t>(right), static_cast<std::int32_t>(bottom)};
        *glyphBox = QVRect{glyph->left, glyph->top, glyph->right, glyph->bottom};
        *texturePos = QVFloatPt{glyph->u, glyph->v};
        *textureSize = QVFloatPt{glyph->textureWidth, glyph->textureHeight};
        return QV_OK;
    }

    QVResult ReleaseTextString(CTextString* string) override {
        // A null string is accepted as nothing to do, here and in AddRefTextString.
        if (string) string->Release();
        return QV_OK;
    }

    QVResult AddRefTextString(CTextString* string) override {
        if (string) string->AddRef();
        return QV_OK;
    }

    QVResult SetTextBlendMode(IQVDrawPrim* drawPrim) override {
        static constexpr const char* kName = "CQVTextureString::SetTextBlendMode";
        if (!drawPrim) return Invalid(kName);
        IGlyphDrawTarget* const target = r_GetGlyphDrawTarget(drawPrim);
        if (!target) return Report(QV_ERROR, kName);
        // The target's own result is returned directly, without going through Report.
        return target->SetBlendMode(kGlyphBlendMode);
    }

    QVResult RenderString(CTextString* string, IQVDrawPrim* drawPrim, QVFloatPt position, std::uint32_t colour,
                          QVFloatPt anchor, QVFloatPt xAxis, QVFloatPt yAxis, QVFloatPt extentFactors,
                          bool snap) override {
        IGlyphDrawTarget* target = nullptr;
        // The condition holds for a nonzero result, so it depends on QV_OK being zero; the target
        // is filled in by then.
        if (const QVResult checked = Check(string, drawPrim, &target, "CQVTextureString::RenderString")) return checked;
        r_RenderString(*string, *target, TextDrawParams{position, colour, anchor, xAxis, yAxis, extentFactors, snap});
        return QV_OK;
    }

    QVResult RenderStringClipped(CTextString* string, IQVDrawPrim* drawPrim, const QVRect& clip, QVFloatPt position,
                                 std::uint32_t colour, QVFloatPt anchor, bool snap) override {
        IGlyphDrawTarget* target = nullptr;
        if (const QVResult checked = Check(string, drawPrim, &target, "CQVTextureString::RenderStringClipped")) {
            return checked;
        }
        // The axes and extent factors keep their defaults, since the clipped path does not read
        // them.
        TextDrawParams params;
        params.position = position;
        params.colour = colour;
        params.anchor = anchor;
        params.snap = snap;
        r_RenderStringClipped(*string, *target, clip, params);
        return QV_OK;
    }

    QVResult RenderText(CTextString* string, const char16_t* text, IQVDrawPrim* drawPrim, QVFloatPt position,
                        std::uint32_t colour, QVFloatPt xAxis, QVFloatPt yAxis, QVFloatPt extentFactors) override {
        static constexpr const char* kName = "CQVTextureString::RenderText";
        // Check does not see the text, so it is tested here first.
        if (!text) return Invalid(kName);
        IGlyphDrawTarget* target = nullptr;
        if (const QVResult checked = Check(string, drawPrim, &target, kName)) return checked;
        // The string merely lends its glyph set: its own text, layout and extents play no part,
        // and the zero anchor and false snap go unused.
        r_RenderText(*string->GetGlyphSet(), text, *target,
                     TextDrawParams{position, colour, {0.0f, 0.0f}, xAxis, yAxis, extentFactors, false});
        return QV_OK;
    }

    QVResult RenderTextClipped(CTextString* string, const char16_t* text, IQVDrawPrim* drawPrim, const QVRect& clip,
                               QVFloatPt position, std::uint32_t colour) override {
        static constexpr const char* kName = "CQVTextureString::RenderTextClipped";
        if (!text) return Invalid(kName);
        IGlyphDrawTarget* target = nullptr;
        if (const QVResult checked = Check(string, drawPrim, &target, kName)) return checked;
        TextDrawParams params;
        params.position = position;
        params.colour = colour;
        // Characters missing from the string's set are skipped, so the call still succeeds when
        // parts of the text have no glyph.
        r_RenderTextClipped(*string->GetGlyphSet(), text, *target, clip, params);
        return QV_OK;
    }

private:
    // 60 for a null string or draw-prim or a string without glyphs; 1 while
    // the draw-prim cannot be drawn through.
    static QVResult Check(CTextString* string, IQVDrawPrim* drawPrim, IGlyphDrawTarget** target,
                          const char* operation) {
        // Arguments are tested before the draw-prim is resolved, so a bad call is told apart from
        // a draw-prim that has no target.
        if (!string || !drawPrim || !string->GetGlyphSet()) return Invalid(operation);
        *target = r_GetGlyphDrawTarget(drawPrim);
        return *target ? QV_OK : Report(QV_ERROR, operation);
    }
};

// The registration and r_GetTextureStringInterface both lead to this one object.
CQVTextureString g_TextureString;
QV_REGISTER_IMPL(g_TextureString, kQVTextureStringName, kQVTextureStringVersion);

}  // namespace

IQVTextureString& r_GetTextureStringInterface() { return g_TextureString; }
