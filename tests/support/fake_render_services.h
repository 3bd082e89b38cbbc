// The renderer as the console window and the perf graphs see it, scripted:
// a screen size, glyph rectangles per character, and failures on request.
// It records what was made and counts what is still alive. Installed while
// it lives.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/render_services/render_services.h"

struct RenderGlyphText {
    std::u16string text;
    RenderFontRequest font;
};
struct RenderImage {
    std::uint32_t width;
    std::uint32_t height;
};
struct RenderTexture {
    int id;
};

class FakeRenderServices final : public IRenderServices {
public:
    FakeRenderServices() { core_SetRenderServices(this); }
    ~FakeRenderServices() { core_SetRenderServices(nullptr); }
    FakeRenderServices(const FakeRenderServices&) = delete;
    FakeRenderServices& operator=(const FakeRenderServices&) = delete;

    // Script. Without a screen size there is no device.
    void SetScreen(std::uint32_t width, std::uint32_t height) {
        width_ = width;
        height_ = height;
    }
    // The rectangle every character gets unless it has its own.
    void SetGlyph(RenderRect rect) { defaultGlyph_ = rect; }
    void SetGlyph(char16_t character, RenderRect rect) { glyphs_[character] = rect; }
    // The next glyph texts, images or textures fail (from the n-th request
    // on, counting from 0; -1 never).
    int failTextFrom = -1;
    int failImageFrom = -1;
    int failTextureFrom = -1;

    // What was asked for.
    std::vector<RenderGlyphText> madeTexts;
    std::vector<RenderImage> madeImages;
    int madeTextures = 0;
    int LiveTexts() const { return liveTexts_; }
    int LiveImages() const { return liveImages_; }
    int LiveTextures() const { return liveTextures_; }
    int Live() const { return liveTexts_ + liveImages_ + liveTextures_; }

    bool GetScreenSize(std::uint32_t* width, std::uint32_t* height) override {
        *width = width_;
        *height = height_;
        return width_ != 0 && height_ != 0;
    }
    RenderGlyphText* CreateGlyphText(const char16_t* text, const RenderFontRequest& font) override {
        const int request = textRequests_++;
        if (failTextFrom >= 0 && request >= failTextFrom) return nullptr;
        madeTexts.push_back({text ? text : u"", font});
        ++liveTexts_;
        return new RenderGlyphText{madeTexts.back()};
    }
    bool GetCharacterRect(RenderGlyphText* text, std::uint32_t index, RenderRect* rect) override {
        if (!text || index >= text->text.size()) return false;
        const auto found = glyphs_.find(text->text[index]);
        *rect = found == glyphs_.end() ? defaultGlyph_ : found->second;
        return true;
    }
    void ReleaseGlyphText(RenderGlyphText* text) override {
        if (!text) return;
        delete text;
        --liveTexts_;
    }
    RenderImage* CreateImage(std::uint32_t width, std::uint32_t height) override {
        const int request = imageRequests_++;
        if ((failImageFrom >= 0 && request >= failImageFrom) || width == 0 || height == 0) return nullptr;
        madeImages.push_back({width, height});
        ++liveImages_;
        return new RenderImage{width, height};
    }
    void FreeImage(RenderImage* image) override {
        if (!image) return;
        delete image;
        --liveImages_;
    }
    RenderTexture* AllocTexture() override {
        const int request = textureRequests_++;
        if (failTextureFrom >= 0 && request >= failTextureFrom) return nullptr;
        ++madeTextures;
        ++liveTextures_;
        return new RenderTexture{madeTextures};
    }
    void ReleaseTexture(RenderTexture* texture) override {
        if (!texture) return;
        delete texture;
        --liveTextures_;
    }

private:
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    RenderRect defaultGlyph_{0, 0, 8, 15};
    std::map<char16_t, RenderRect> glyphs_;
    int textRequests_ = 0;
    int imageRequests_ = 0;
    int textureRequests_ = 0;
    int liveTexts_ = 0;
    int liveImages_ = 0;
    int liveTextures_ = 0;
};
