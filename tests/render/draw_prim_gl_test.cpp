// Draw-prim on the GL backend, headless, with the engine's draw-prim effects
// from the sample archive: pixel-exact screen quads, a texture manager's
// handle reproduced texel for texel and held while it is the source, the
// three blend modes over a known background, and a world-space quad cut by
// a clip plane of the view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "files/manager/file_mgr.h"
#include "platform/gfx/gl/gl_shell.h"
#include "render/custom/custom_render_device.h"
#include "render/device/clear_target.h"
#include "render/drawprim/draw_prim.h"
#include "render/effects/global_shader_params.h"
#include "render/image/texture_image.h"
#include "render/interface/texture_interfaces.h"
#include "render/scene/view_params.h"
#include "render/interface/renderer_interface.h"
#include "render/textures/texture_handle.h"
#include "support/gl_draw_prim_fixture.h"
#include "support/gl_test_util.h"
#include "support/renderer_fixture.h"

namespace {


// Texels of the test texture, row by row.
constexpr std::uint32_t kTexels[16] = {
    0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu, 0xFF800000u, 0xFF008000u, 0xFF000080u, 0xFF808080u,
    0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u, 0xFF00FFFFu, 0xFFFF00FFu, 0xFFFFFF00u, 0xFF000000u};

// The fixture owns one reference to the test texture through handle_. MakeHandle takes it and
// TearDown gives it back, so a test that releases the handle itself has to null the field.
class GLDrawPrim : public render_test::GLDrawPrim3DRenderer {
protected:
    // The order matters: the draw-prim is reset and the handle released while the renderer is
    // still up, and the base class is torn down last.
    void TearDown() override {
        r_DrawPrim().Reset();
        if (handle_) r_GetTextureMgrInterface().ReleaseTexture(handle_);
        handle_ = nullptr;
        GLDrawPrim3DRenderer::TearDown();
    }

    // Clears depth along with colour, so depth from an earlier case cannot affect the next one.
    // The ASSERT leaves only this helper; the calling test runs on after a failed clear.
    void Clear(std::uint32_t colour) {
        ASSERT_EQ(r_GetRendererInterface().ClearRenderTarget(kClearColour | kClearDepth, colour), QV_OK);
    }

    // Pixel (x, y) is at y * kWidth + x. The size check is an EXPECT because ASSERT needs a void
    // function, and the resize keeps later indexing in range after a short read, with zeros
    // filling the gap.
    std::vector<std::uint32_t> Screen() {
        std::vector<std::uint32_t> pixels = gl_test::ReadBackBuffer(r_GetDevice().GetDevice());
        EXPECT_EQ(pixels.size(), std::size_t{kWidth} * kHeight);
        pixels.resize(std::size_t{kWidth} * kHeight);
        return pixels;
    }

    // The texels as a handle of the game's texture manager.
    void MakeHandle() {
        CTextureImage image;
        ASSERT_TRUE(image.Create(CPixelFormat::GetA8R8G8B8(), 4, 4, 1));
        std::uint32_t width = 0, height = 0, pitch = 0;
        std::uint8_t* bits = nullptr;
        ASSERT_TRUE(image.LockSurface(0, 0, &width, &height, &pitch, &bits));
        // Rows are copied one at a time because the pitch may exceed the 16 bytes of four texels.
        // Row 2 goes from kTexels + 8 to bits + 2 * pitch.
        for (std::uint32_t y = 0; y < 4; ++y) std::memcpy(bits + y * pitch, kTexels + y * 4, 16);
        image.UnlockSurface(0, 0);
        ASSERT_EQ(r_GetTextureMgrInterface().CreateTextureFromImage(&handle_, &image), QV_OK);
    }

    // Needs a screen cleared to opaque black and a top of at least 1, or the unsigned row index
    // wraps. For (40, 30) the two extra pixels are (40, 29) and (44, 30), which show a quad that
    // is shifted or too large.
    void ExpectTexelsAt(std::uint32_t left, std::uint32_t top) {
        const std::vector<std::uint32_t> screen = Screen();
        for (std::uint32_t y = 0; y < 4; ++y) {
            for (std::uint32_t x = 0; x < 4; ++x) {
                EXPECT_EQ(screen[(top + y) * kWidth + left + x], kTexels[y * 4 + x]) << x << ", " << y;
            }
        }
        EXPECT_EQ(screen[(top - 1) * kWidth + left], 0xFF000000u);
        EXPECT_EQ(screen[top * kWidth + left + 4], 0xFF000000u);
    }

    CTextureHandle* handle_ = nullptr;

    static CD3DDrawPrim& DP() { return r_DrawPrim(); }
};

// Pixel centres sit on whole coordinates: a quad from (x - 0.5, y - 0.5)
// covers pixels x to x + w - 1 exactly.
void Quad(float left, float top, float right, float bottom, std::uint32_t colour, QVDrawPrimVertex* out) {
    // Corners run top left, top right, bottom right, bottom left. Quad(10, 5, 20, 12) spans 9.5 to
    // 19.5 across and 4.5 to 11.5 down, so it covers columns 10 to 19 and rows 5 to 11.
    out[0] = {left - 0.5f, top - 0.5f, 0.5f, colour};
    out[1] = {right - 0.5f, top - 0.5f, 0.5f, colour};
    out[2] = {right - 0.5f, bottom - 0.5f, 0.5f, colour};
    out[3] = {left - 0.5f, bottom - 0.5f, 0.5f, colour};
}

// Over a quad four pixels wide each pixel centre meets a texel centre: with left = 40, pixel 40
// lies 0.5 in from the edge, giving u = 0.5 / 4 = 0.125, the middle of the first of four texels.
// White vertices leave the texel values as they are.
void TexturedQuad(float left, float top, float right, float bottom, QVDrawPrimTexVertex* out) {
    out[0] = {left - 0.5f, top - 0.5f, 0.5f, 0xFFFFFFFFu, 0, 0};
    out[1] = {right - 0.5f, top - 0.5f, 0.5f, 0xFFFFFFFFu, 1, 0};
    out[2] = {right - 0.5f, bottom - 0.5f, 0.5f, 0xFFFFFFFFu, 1, 1};
    out[3] = {left - 0.5f, bottom - 0.5f, 0.5f, 0xFFFFFFFFu, 0, 1};
}

TEST_F(GLDrawPrim, AnUntexturedScreenQuadCoversExactlyItsPixels) {
    Clear(0xFF000000u);
    QVDrawPrimVertex quad[4];
    Quad(10, 5, 20, 12, 0xFF30C050u, quad);
    ASSERT_EQ(DP().DrawQuads(quad, 1), QV_OK);
    const std::vector<std::uint32_t> screen = Screen();
    std::uint32_t wrong = 0;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const bool inside = x >= 10 && x < 20 && y >= 5 && y < 12;
            const std::uint32_t expected = inside ? 0xFF30C050u : 0xFF000000u;
            // The counter moves only on a mismatch, so the first five wrong pixels are printed
            // while the total keeps counting.
            if (screen[y * kWidth + x] != expected && wrong++ < 5) {
                ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << screen[y * kWidth + x];
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
}

TEST_F(GLDrawPrim, ATexturedQuadReproducesTheTexels) {
    MakeHandle();
    const struct {
        const char* name;
        bool untexturedFirst;
    } cases[] = {
        {"alone", false},
        // The white texture an untextured draw binds must not stay over the source.
        {"after an untextured draw in the same block", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clear(0xFF000000u);
        ASSERT_EQ(DP().BeginDrawPrim(), QV_OK);
        // The source is set once, ahead of the optional untextured draw, and not again. The
        // textured draw therefore has to bring it back by itself.
        ASSERT_EQ(DP().SetTextureHandle(handle_), QV_OK);
        if (c.untexturedFirst) {
            QVDrawPrimVertex other[4];
            // Placed well away from the 4x4 pixels checked below, so it affects only the bound
            // texture.
            Quad(100, 100, 110, 110, 0xFFFFFFFFu, other);
            ASSERT_EQ(DP().DrawQuads(other, 1), QV_OK);
        }
        QVDrawPrimTexVertex quad[4];
        TexturedQuad(40, 30, 44, 34, quad);
        ASSERT_EQ(DP().DrawTexturedQuads(quad, 1), QV_OK);
        ASSERT_EQ(DP().EndDrawPrim(), QV_OK);
        ExpectTexelsAt(40, 30);
    }
}

TEST_F(GLDrawPrim, AHandleIsHeldWhileItIsTheSource) {
    MakeHandle();
    // The count already includes the test's handle, so it should stay the same as long as any
    // reference to it remains.
    const std::uint32_t before = CTextureHandle::InUse();
    ASSERT_EQ(DP().SetTextureHandle(handle_), QV_OK);
    // The game lets go of its handle: the draw-prim's reference keeps it.
    ASSERT_EQ(r_GetTextureMgrInterface().ReleaseTexture(handle_), QV_OK);
    // A plain pointer without a reference of its own. It is valid only until the source is set to
    // null below.
    CTextureHandle* const held = handle_;
    // Keeps TearDown from releasing the handle a second time.
    handle_ = nullptr;
    EXPECT_EQ(CTextureHandle::InUse(), before);
    ASSERT_NE(held->GetTexture(), nullptr);

    Clear(0xFF000000u);
    QVDrawPrimTexVertex quad[4];
    TexturedQuad(200, 100, 204, 104, quad);
    ASSERT_EQ(DP().DrawTexturedQuads(quad, 1), QV_OK);
    ExpectTexelsAt(200, 100);

    ASSERT_EQ(DP().SetTextureHandle(nullptr), QV_OK);
    EXPECT_EQ(CTextureHandle::InUse(), before - 1) << "the last reference freed it";
}

// The cast keeps the low eight bits: shift 24 gives alpha, 16 red, 8 green and 0 blue.
std::uint8_t Channel(std::uint32_t colour, int shift) { return static_cast<std::uint8_t>(colour >> shift); }

// Each channel of src * srcFactor + dst * dstFactor, rounded and clamped.
std::uint32_t Blend(std::uint32_t src, std::uint32_t dst, float dstFromSrcAlpha, bool invert) {
    // With invert the background factor is 1 - alpha and dstFromSrcAlpha is ignored; otherwise
    // dstFromSrcAlpha is used as it stands. For red 0xC0 at alpha 0x80 over 0x20, adding gives
    // 96.4 + 32 = 128 and translucency 96.4 + 15.9 = 112.
    const float alpha = static_cast<float>(Channel(src, 24)) / 255.0f;
    std::uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float s = Channel(src, shift) * alpha;
        const float d = Channel(dst, shift) * (invert ? 1.0f - alpha : dstFromSrcAlpha);
        // Without the clamp a sum above 255 would spill into the next channel's bits.
        const float sum = std::fmin(std::round(s + d), 255.0f);
        result |= static_cast<std::uint32_t>(sum) << shift;
    }
    return result;
}

TEST_F(GLDrawPrim, BlendModesOverAKnownBackground) {
    constexpr std::uint32_t kBackground = 0xFF204080u;
    constexpr std::uint32_t kDrawn = 0x80C06030u;
    const struct {
        std::int32_t mode;
        std::uint32_t expected;
    } cases[] = {
        {QVDRAWPRIM_BLEND_NONE, kDrawn},
        {QVDRAWPRIM_BLEND_ADD, Blend(kDrawn, kBackground, 1.0f, false)},
        {QVDRAWPRIM_BLEND_TRANSLUCENT, Blend(kDrawn, kBackground, 0.0f, true)},
        // Modes without a meaning draw as no blending.
        {9, kDrawn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Clear(kBackground);
        ASSERT_EQ(DP().SetBlendMode(c.mode), QV_OK);
        QVDrawPrimVertex quad[4];
        Quad(8, 8, 16, 16, kDrawn, quad);
        ASSERT_EQ(DP().DrawQuads(quad, 1), QV_OK);
        const std::vector<std::uint32_t> screen = Screen();
        // Pixel (10, 10) is inside the quad and (20, 20) outside it. Alpha is masked off, so only
        // the blended colour is compared.
        EXPECT_EQ(screen[10 * kWidth + 10] & 0x00FFFFFFu, c.expected & 0x00FFFFFFu)
            << std::hex << screen[10 * kWidth + 10] << " wanted " << c.expected;
        EXPECT_EQ(screen[20 * kWidth + 20], kBackground);
    }
}

// The view's world is the screen's pixels, so the world plane x = 300.25
// keeps the pixel columns from 301 on.
TEST_F(GLDrawPrim, AWorldSpaceQuadIsCutByTheViewsClipPlane) {
    const ShaderMatrix4x4 worldToClip = r_DrawPrimScreenTransform(kWidth, kHeight);
    ViewParams view;
    for (int e = 0; e < 16; ++e) view.worldToClip.m[e] = worldToClip[e];
    CCustomRenderDevice& custom = CCustomRenderDevice::Instance();
    // The device is given a pointer to a local, so it has to be taken back before the test
    // returns.
    custom.SetCurrentObject(&view);
    // Pixel centres are at whole coordinates, so column 300 falls short of the plane and 301
    // passes. The quarter keeps the plane off every centre, where rounding could decide.
    const QVPlane plane{QVVector(1, 0, 0), 300.25f};
    ASSERT_EQ(custom.SetClipPlanes(&plane, 1), QV_OK);
    // The world transform type draws with the value this parameter holds, so it is set before the
    // type is chosen.
    sp::mDrawPrimToClip = worldToClip;
    ASSERT_EQ(DP().SetTransformType(QVDRAWPRIM_TRANSFORM_WORLD), QV_OK);

    Clear(0xFF000000u);
    QVDrawPrimVertex quad[4];
    // The quad fills the whole screen, so any column left black was cut by the plane.
    Quad(0, 0, kWidth, kHeight, 0xFF00FF00u, quad);
    ASSERT_EQ(DP().DrawQuads(quad, 1), QV_OK);
    custom.SetClipPlanes(nullptr, 0);
    custom.SetCurrentObject(nullptr);

    const std::vector<std::uint32_t> screen = Screen();
    std::uint32_t wrong = 0;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const std::uint32_t expected = x >= 301 ? 0xFF00FF00u : 0xFF000000u;
            if (screen[y * kWidth + x] != expected && wrong++ < 5) {
                ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << screen[y * kWidth + x];
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
