// The rasterizer over FreeType and fontconfig. Installed font files are kept
// in a registry of our own, matched by the family name FreeType reads from
// them, before fontconfig is asked: distributions configure fontconfig to
// refuse bitmap fonts, and fontconfig cannot forget one file again.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/glyphs/ft_face.h"

namespace {

// Bounds the scan in InstallFontFile, whatever face count a file reports.
constexpr FT_Long kMaxFacesPerFile = 64;

struct InstalledFace {
    FT_Long index = 0;
    std::string family;
    bool bold = false;
    bool italic = false;
};

// Remembers a path and what its faces are called, not open faces: OpenFont opens the file again by
// path and index.
struct Installation {
    std::string path;
    std::vector<InstalledFace> faces;
};

// Bytes outside A to Z pass unchanged, so non-ASCII letters have to match exactly, and the locale
// plays no part.
unsigned char AsciiLower(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

// Family names compare without regard to ASCII letter case, as face names
// always have.
bool SameFamily(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    // Both names must end together, or a name would match any longer one that starts with it.
    return i == a.size() && !b[i];
}

// Looks in the installed_ registry first and falls back to fontconfig, which is loaded on the
// first request that gets that far.
class CFreeTypeRasterizer final : public IGlyphRasterizer {
public:
    std::unique_ptr<IGlyphFont> OpenFont(const GlyphFontRequest& request) override {
        if (request.height <= 0 || !glyph_Library()) return nullptr;
        const char* const family = request.face ? request.face : "";
        // The installed faces of the family, nearest the style first; one
        // whose file cannot be opened any more gives way to the next.
        for (const Candidate& candidate : InstalledCandidates(family, request)) {
            if (auto font = glyph_MakeFont(glyph_OpenFace(candidate.path->c_str(), candidate.index), request)) {
                return font;
            }
        }
        return MatchSystem(family, request);
    }

    // Faces without a family name are left out, as no request could match them; a file that yields
    // none is not installed. Installing one path twice makes two entries.
    bool InstallFontFile(const char* diskPath) override {
        if (!diskPath || !*diskPath || !glyph_Library()) return false;
        Installation installation{diskPath, {}};
        FT_Long count = 1;
        // count starts at 1 and takes the real number from the first face opened, so a collection
        // of 3 is read at indexes 0, 1 and 2.
        for (FT_Long index = 0; index < count && index < kMaxFacesPerFile; ++index) {
            const FT_Face face = glyph_OpenFace(diskPath, index);
            if (!face) continue;
            count = face->num_faces;
            if (face->family_name && *face->family_name) {
                installation.faces.push_back({index, face->family_name, (face->style_flags & FT_STYLE_FLAG_BOLD) != 0,
                                              (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0});
            }
            FT_Done_Face(face);
        }
        if (installation.faces.empty()) return false;
        installed_.push_back(std::move(installation));
        return true;
    }

    // Removes the earliest entry with exactly this path, so a file installed twice needs two
    // removals. Fonts already opened keep their own face.
    bool RemoveFontFile(const char* diskPath) override {
        if (!diskPath) return false;
        for (auto it = installed_.begin(); it != installed_.end(); ++it) {
            if (it->path == diskPath) {
                installed_.erase(it);
                return true;
            }
        }
        return false;
    }

    // Takes effect only before the first Config call, which reads the flag once.
    void UseEmptyConfig() { wantEmpty_ = true; }

private:
    // path points into installed_, so a candidate must not outlive a change to that list.
    struct Candidate {
        const std::string* path;
        FT_Long index;
        int score;
    };

    // A wrong slant weighs more than a wrong weight; among equals the
    // earliest installation comes first.
    std::vector<Candidate> InstalledCandidates(const char* family, const GlyphFontRequest& request) const {
        std::vector<Candidate> candidates;
        // Without a family no installed font is considered, and the request goes straight to
        // fontconfig.
        if (!*family) return candidates;
        for (const Installation& installation : installed_) {
            for (const InstalledFace& face : installation.faces) {
                if (!SameFamily(face.family, family)) continue;
                // For a bold italic request a bold italic face scores 0, an italic one 1, a bold
                // one 2 and a regular one 3.
                const int score = (face.italic != request.italic ? 2 : 0) + (face.bold != request.bold ? 1 : 0);
                candidates.push_back({&installation.path, face.index, score});
            }
        }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return a.score < b.score; });
        return candidates;
    }

    // Tries once and remembers the outcome, so a failed load is not repeated and later calls
    // return null.
    FcConfig* Config() {
        if (!configTried_) {
            configTried_ = true;
            config_ = wantEmpty_ ? FcConfigCreate() : FcInitLoadConfigAndFonts();
            // Whatever fontconfig looks up on its own uses the same configuration.
            if (config_ && wantEmpty_) FcConfigSetCurrent(config_);
        }
        return config_;
    }

    std::unique_ptr<IGlyphFont> MatchSystem(const char* family, const GlyphFontRequest& request) {
        FcConfig* const config = Config();
        if (!config) return nullptr;
        FcPattern* const pattern = FcPatternCreate();
        if (!pattern) return nullptr;
        if (*family) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
        FcPatternAddInteger(pattern, FC_WEIGHT, request.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        // FcFontMatch expects both substitutions to have run on the pattern first. It returns the
        // nearest font, which may be of another family.
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* const match = FcFontMatch(config, pattern, &result);
        FcPatternDestroy(pattern);
        if (!match) return nullptr;
        FcChar8* file = nullptr;
        int index = 0;
        std::unique_ptr<IGlyphFont> font;
        // file belongs to match, so the face is opened before match is destroyed. index stays 0
        // when the pattern carries none.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            font = glyph_MakeFont(glyph_OpenFace(reinterpret_cast<const char*>(file), index), request);
        }
        FcPatternDestroy(match);
        return font;
    }

    std::vector<Installation> installed_;
    FcConfig* config_ = nullptr;
    bool configTried_ = false;
    bool wantEmpty_ = false;
};

CFreeTypeRasterizer& Rasterizer() {
    static CFreeTypeRasterizer rasterizer;
    return rasterizer;
}

}  // namespace

// The static is initialised once, so a failed start is remembered as null and not tried again.
FT_Library glyph_Library() {
    static FT_Library library = [] {
        FT_Library made = nullptr;
        return FT_Init_FreeType(&made) == 0 ? made : nullptr;
    }();
    return library;
}

// The caller owns the face and must close it or hand it to glyph_MakeFont, which accepts null.
FT_Face glyph_OpenFace(const char* path, FT_Long index) {
    FT_Face face = nullptr;
    if (!path || !glyph_Library() || FT_New_Face(glyph_Library(), path, index, &face) != 0) return nullptr;
    return face;
}

IGlyphRasterizer& glyph_GetRasterizer() { return Rasterizer(); }

void glyph_UseEmptyFontConfig() { Rasterizer().UseEmptyConfig(); }
