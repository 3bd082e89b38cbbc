// Stand-ins for what glyph text takes from outside, for the text tests: a
// glyph seam whose glyphs are filled boxes of one coverage, texture handles
// that keep their image and count references, and a draw target that
// records every call. Each installs itself while it lives.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/glyphs/glyph_seam.h"
#include "render/image/texture_image.h"
#include "render/text/glyph_draw.h"
#include "render/text/glyph_services.h"

namespace text_test {

struct FakeGlyph {
    GlyphOutlineMetrics box;  // blackBox, origin, advance
    std::uint8_t coverage = 255;
};

struct FakeFace {
    GlyphFontMetrics metrics;
    std::map<char16_t, FakeGlyph> glyphs;
};

// A box glyph whose black box starts at the origin and rests on the baseline.
inline FakeGlyph BoxGlyph(std::uint32_t width, std::uint32_t height, std::int32_t advance,
                          std::uint8_t coverage = 255) {
    FakeGlyph glyph;
    glyph.box.blackBoxX = width;
    glyph.box.blackBoxY = height;
    glyph.box.originX = 0;
    glyph.box.originY = static_cast<std::int32_t>(height);
    glyph.box.advance = advance;
    glyph.coverage = coverage;
    return glyph;
}

// A face with outlines, ascent 12 of a 16 cell, whose characters are the
// given ones as 8 x 10 boxes advancing 10, and a default glyph (code 0).
inline FakeFace BoxFace(const std::u16string& characters, std::int32_t advance = 10) {
    FakeFace face;
    face.metrics.ascent = 12;
    face.metrics.height = 16;
    face.metrics.maxCharWidth = 8;
    face.metrics.outlines = true;
    face.metrics.defaultChar = 0;
    for (char16_t c : characters) face.glyphs[c] = BoxGlyph(8, 10, advance);
    face.glyphs[0] = BoxGlyph(4, 4, 5, 128);
    return face;
}

struct DrawCall {
    char16_t character;
    std::int32_t x;
    std::int32_t y;
    std::uint32_t canvasWidth;
    std::uint32_t canvasHeight;
};

class FakeGlyphFont final : public IGlyphFont {
public:
    FakeGlyphFont(FakeFace face, std::vector<DrawCall>* draws) : face_(std::move(face)), draws_(draws) {}

    const GlyphFontMetrics& GetMetrics() const override { return face_.metrics; }
    bool GetOutlineMetrics(char16_t c, GlyphOutlineMetrics* metrics) override {
        const FakeGlyph* glyph = Find(c);
        if (!glyph) return false;
        *metrics = glyph->box;
        return true;
    }
    bool GetCharWidth(char16_t c, std::int32_t* width) override {
        const FakeGlyph* glyph = Find(c);
        if (!glyph) return false;
        *width = glyph->box.advance;
        return true;
    }
    bool DrawGlyph(char16_t c, std::int32_t x, std::int32_t y, const GlyphCanvas& canvas) override {
        draws_->push_back({c, x, y, canvas.width, canvas.height});
        const FakeGlyph* glyph = Find(c);
        if (!glyph) glyph = Find(face_.metrics.defaultChar);
        if (!glyph) return false;
        // Faces without outlines draw their box at the cell's top-left.
        const std::int32_t left = face_.metrics.outlines ? x + glyph->box.originX : x;
        const std::int32_t top = face_.metrics.outlines ? y + face_.metrics.ascent - glyph->box.originY : y;
        for (std::uint32_t row = 0; row < glyph->box.blackBoxY; ++row) {
            for (std::uint32_t column = 0; column < glyph->box.blackBoxX; ++column) {
                const std::int64_t px = std::int64_t{left} + column;
                const std::int64_t py = std::int64_t{top} + row;
                // Outline glyphs are drawn where their box fits the canvas:
                // ink outside it is a fault of its size. Bitmap glyphs may
                // ink past their advance and are clipped.
                if (px < 0 || py < 0 || px >= canvas.width || py >= canvas.height) {
                    if (face_.metrics.outlines) {
                        ADD_FAILURE() << "glyph " << int(c) << " inks (" << px << ", " << py << ") outside a "
                                      << canvas.width << " x " << canvas.height << " canvas";
                    }
                    continue;
                }
                canvas.pixels[py * canvas.pitch + px] = glyph->coverage;
            }
        }
        return true;
    }

private:
    const FakeGlyph* Find(char16_t c) const {
        const auto found = face_.glyphs.find(c);
        return found == face_.glyphs.end() ? nullptr : &found->second;
    }

    FakeFace face_;
    std::vector<DrawCall>* draws_;
};

// Opens the one face for every request; installs what it is told to.
class FakeGlyphRasterizer final : public IGlyphRasterizer {
public:
    explicit FakeGlyphRasterizer(FakeFace face = BoxFace(u"")) : face(std::move(face)) { r_SetGlyphRasterizer(this); }
    ~FakeGlyphRasterizer() { r_SetGlyphRasterizer(nullptr); }

    std::unique_ptr<IGlyphFont> OpenFont(const GlyphFontRequest& request) override {
        requests.push_back({request.face ? request.face : "", request.height, request.bold, request.italic});
        if (refuseOpen) return nullptr;
        return std::make_unique<FakeGlyphFont>(face, &draws);
    }
    bool InstallFontFile(const char* path) override {
        if (refuseInstall) return false;
        installed.push_back(path);
        return true;
    }
    bool RemoveFontFile(const char* path) override {
        removed.push_back(path);
        return true;
    }

    struct Request {
        std::string face;
        std::int32_t height;
        bool bold;
        bool italic;
    };

    FakeFace face;
    bool refuseOpen = false;
    bool refuseInstall = false;
    std::vector<Request> requests;
    std::vector<DrawCall> draws;
    std::vector<std::string> installed;
    std::vector<std::string> removed;
};

// A texture handle that keeps a copy of its image's texels.
struct FakeTexture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint16_t> texels;
    int refs = 1;

    std::uint16_t At(std::uint32_t x, std::uint32_t y) const { return texels[std::size_t{y} * width + x]; }
};

inline FakeTexture* AsFake(CTextureHandle* handle) { return reinterpret_cast<FakeTexture*>(handle); }
inline CTextureHandle* AsHandle(FakeTexture* texture) { return reinterpret_cast<CTextureHandle*>(texture); }

// Installs texture hooks over FakeTexture records; every record made stays
// readable until the end of the test.
class FakeTextures {
public:
    FakeTextures() {
        Current() = this;
        static const GlyphTextureHooks hooks = {&Create, &AddRef, &Release};
        r_SetGlyphTextureHooks(&hooks);
    }
    ~FakeTextures() {
        r_SetGlyphTextureHooks(nullptr);
        Current() = nullptr;
    }

    bool refuse = false;
    std::vector<std::unique_ptr<FakeTexture>> made;

    // References held across every texture made.
    int LiveReferences() const {
        int total = 0;
        for (const auto& texture : made) total += texture->refs;
        return total;
    }

private:
    static FakeTextures*& Current() {
        static FakeTextures* current = nullptr;
        return current;
    }
    static CTextureHandle* Create(CTextureImage& image) {
        FakeTextures* const self = Current();
        if (!self || self->refuse) return nullptr;
        auto texture = std::make_unique<FakeTexture>();
        const ImageSurface* surface = image.GetSurface(0);
        EXPECT_TRUE(surface && image.GetFormat() == CPixelFormat::GetA4R4G4B4() && image.GetSurfaceCount() == 1);
        if (!surface) return nullptr;
        texture->width = surface->width;
        texture->height = surface->height;
        const std::uint8_t* bytes = image.GetSurfaceData(0);
        for (std::uint32_t y = 0; y < surface->height; ++y) {
            for (std::uint32_t x = 0; x < surface->width; ++x) {
                const std::uint8_t* texel = bytes + std::size_t{y} * surface->pitch + 2 * x;
                texture->texels.push_back(static_cast<std::uint16_t>(texel[0] | texel[1] << 8));
            }
        }
        self->made.push_back(std::move(texture));
        return AsHandle(self->made.back().get());
    }
    static void AddRef(CTextureHandle* handle) { ++AsFake(handle)->refs; }
    static void Release(CTextureHandle* handle) {
        FakeTexture* const texture = AsFake(handle);
        EXPECT_GT(texture->refs, 0) << "a texture released more often than referenced";
        --texture->refs;
    }
};

// Records the draw-prim calls of glyph drawing, and stands for the game's
// draw-prim while it lives.
class RecordingDrawTarget final : public IGlyphDrawTarget {
public:
    RecordingDrawTarget() { r_SetGlyphDrawTargetFn(&FromDrawPrim); }
    ~RecordingDrawTarget() { r_SetGlyphDrawTargetFn(nullptr); }

    // The pointer the game would hold.
    IQVDrawPrim* AsDrawPrim() { return reinterpret_cast<IQVDrawPrim*>(this); }

    struct Call {
        enum Kind { Texture, Blend, Draw } kind;
        CTextureHandle* texture = nullptr;
        std::int32_t mode = 0;
        std::vector<GlyphVertex> vertices;  // 4 per quad
    };

    QVResult SetTextureHandle(CTextureHandle* texture) override {
        calls.push_back({Call::Texture, texture, 0, {}});
        return QV_OK;
    }
    QVResult SetBlendMode(std::int32_t mode) override {
        calls.push_back({Call::Blend, nullptr, mode, {}});
        return QV_OK;
    }
    QVResult DrawTexturedQuads(const GlyphVertex* vertices, std::uint32_t quadCount) override {
        calls.push_back({Call::Draw, nullptr, 0, std::vector<GlyphVertex>(vertices, vertices + 4 * quadCount)});
        return QV_OK;
    }

    // The quads of every draw, in order.
    std::vector<GlyphVertex> AllVertices() const {
        std::vector<GlyphVertex> all;
        for (const Call& call : calls) all.insert(all.end(), call.vertices.begin(), call.vertices.end());
        return all;
    }
    std::vector<std::size_t> BatchSizes() const {
        std::vector<std::size_t> sizes;
        for (const Call& call : calls) {
            if (call.kind == Call::Draw) sizes.push_back(call.vertices.size() / 4);
        }
        return sizes;
    }

    std::vector<Call> calls;

private:
    static IGlyphDrawTarget* FromDrawPrim(IQVDrawPrim* drawPrim) {
        return reinterpret_cast<RecordingDrawTarget*>(drawPrim);
    }
};

}  // namespace text_test
