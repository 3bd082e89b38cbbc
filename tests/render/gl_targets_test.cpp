// Render targets on the GL backend, pinned by readbacks: rows stay top-first
// through drawing, stretching and sampling, cube faces keep the platform's
// order and orientation, automatic mips average, and StretchRect filters as
// asked.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gfx/gfx_formats.h"
#include "support/gl_test_util.h"
#include "support/golden_image.h"

namespace {

using namespace gfx;

// Packed with alpha in the top byte, then red, green and blue, the same layout Read returns for an
// A8R8G8B8 surface, so pixels are compared as whole numbers.
constexpr std::uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kBlack = 0xFF000000u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// Samples the cube texture on stage 0 in the direction c1.
constexpr char kCubePixelShader[] = R"(#version 450
layout(location = 0) in vec4 vColour;
layout(location = 1) in vec2 vUv;
layout(location = 0) out vec4 fragColour;
layout(binding = 0) uniform samplerCube cube;
uniform vec4 qv_constants[256];
void main() {
    fragColour = texture(cube, qv_constants[1].xyz);
}
)";

// Each helper that fetches a surface gives its reference back before it returns. The reset test
// depends on that, because a default-pool surface still held would keep the reset refused.
// Textures from Target belong to the caller, who releases them.
class GLTargets : public gl_test::GLDevice {
protected:
    // The surface's pixels, rows from the top.
    std::vector<std::uint32_t> Read(ISurface* surface) {
        // A default-pool target is not locked directly: its pixels are first copied to a
        // system-memory surface of the same size and format. The checks are EXPECT because a fatal
        // ASSERT can only be used in a function returning void. If the copy cannot be made, the
        // result is all zeros of the right size, so callers can still index it.
        SurfaceDesc desc;
        EXPECT_EQ(surface->GetDesc(&desc), OK);
        ISurface* copy = nullptr;
        EXPECT_EQ(device_->CreateOffscreenPlainSurface(desc.width, desc.height, desc.format, POOL_SYSTEMMEM, &copy), OK);
        std::vector<std::uint32_t> pixels(std::size_t{desc.width} * desc.height);
        if (!copy) return pixels;
        EXPECT_EQ(device_->GetRenderTargetData(surface, copy), OK);
        LockedRect locked;
        if (copy->LockRect(&locked, nullptr, lock::READONLY) == OK) {
            // Rows are copied one by one because the pitch may be larger than the row's own bytes.
            // The 4 is the size of a pixel, so this serves 32-bit formats only; the half-float
            // target below is read by its own code.
            for (std::uint32_t y = 0; y < desc.height; ++y) {
                std::memcpy(&pixels[std::size_t{y} * desc.width],
                            static_cast<const std::uint8_t*>(locked.bits) + std::size_t{y} * locked.pitch, desc.width * 4);
            }
            copy->UnlockRect();
        }
        copy->Release();
        return pixels;
    }

    ITexture* Target(std::uint32_t width, std::uint32_t height, std::uint32_t usage = usage::RENDERTARGET,
                     Format format = FMT_A8R8G8B8) {
        ITexture* texture = nullptr;
        // Level count 0 asks for the whole chain, which an automatic-mip texture needs; other
        // targets get exactly one level. The parameter does not hide the namespace of the same
        // name, since a name before "::" is looked up among namespaces and types only. On failure
        // the null pointer is returned, for the caller to check.
        EXPECT_EQ(device_->CreateTexture(width, height, usage & usage::AUTOGENMIPMAP ? 0 : 1, usage, format,
                                         POOL_DEFAULT, &texture),
                  OK);
        return texture;
    }

    // Makes level 0 the render target. A fatal failure in here ends this helper only, and the
    // calling test runs on.
    void Bind(ITexture* texture) {
        ISurface* surface = nullptr;
        ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), OK);
        ASSERT_EQ(device_->SetRenderTarget(0, surface), OK);
        surface->Release();
    }

    // Also used to take a texture off the device before it is released or the device is reset.
    void BindBackBuffer() {
        ISurface* back = nullptr;
        ASSERT_EQ(device_->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, &back), OK);
        ASSERT_EQ(device_->SetRenderTarget(0, back), OK);
        back->Release();
    }

    // Right and bottom are exclusive: {0, 0, 2, 4} and {2, 0, 4, 4} split a 4 x 4 target without
    // overlap. Only the colour is cleared, so the depth and stencil arguments have no effect.
    void ClearRect(const Rect& rect, std::uint32_t colour) {
        ASSERT_EQ(device_->Clear(1, &rect, clear::TARGET, colour, 1, 0), OK);
    }

    std::vector<std::uint32_t> ReadBackBuffer() {
        ISurface* back = nullptr;
        EXPECT_EQ(device_->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, &back), OK);
        std::vector<std::uint32_t> pixels = Read(back);
        back->Release();
        return pixels;
    }

    // The texture on stage 0 drawn over the whole back buffer.
    void SampleOntoBackBuffer(IBaseTexture* texture) {
        // The back buffer is bound first because the texture may still be the render target, and
        // in GL sampling from the texture being drawn into is undefined.
        BindBackBuffer();
        device_->SetRenderState(RS_ZENABLE, 0);
        ASSERT_EQ(device_->Clear(0, nullptr, clear::TARGET, kBlack, 1, 0), OK);
        device_->SetTexture(0, texture);
        UsePixelsOf(kWidth, kHeight, true);
        ASSERT_EQ(device_->BeginScene(), OK);
        // Whole coordinates are pixel centres, so edges at -0.5 and kWidth - 0.5 cover exactly
        // pixels 0 to kWidth - 1, and the texture spans the screen from edge to edge.
        DrawQuad(-0.5f, -0.5f, kWidth - 0.5f, kHeight - 0.5f, 0);
        ASSERT_EQ(device_->EndScene(), OK);
        // Taken off the stage so that a test can bind the same texture as a target again, as the
        // automatic mip test does.
        device_->SetTexture(0, nullptr);
    }
};

// With the packing above, shift 16 is red, 8 is green and 0 is blue: for 0xFF202040 shift 0 gives
// 0x40.
std::uint32_t Channel(std::uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

// Drawn with the device's own shaders into a 64 x 64 target, stretched into
// a 32 x 32 one and sampled onto the 32 x 24 back buffer.
TEST_F(GLTargets, ADrawnTargetStretchedAndSampledMatchesItsGolden) {
    ITexture* const first = Target(64, 64);
    ITexture* const second = Target(32, 32);
    ASSERT_NE(second, nullptr);
    Bind(first);
    device_->SetRenderState(RS_ZENABLE, 0);
    ASSERT_EQ(device_->Clear(0, nullptr, clear::TARGET, 0xFF202040u, 1, 0), OK);
    UsePixelsOf(64, 64, false);
    ASSERT_EQ(device_->BeginScene(), OK);
    // From 3.5 to 27.5 the quad covers columns 4 to 27, and from 3.5 to 19.5 rows 4 to 19. The
    // green one covers columns 40 to 59 and rows 44 to 59.
    DrawQuad(3.5f, 3.5f, 27.5f, 19.5f, kRed);  // top left
    DrawQuad(39.5f, 43.5f, 59.5f, 59.5f, kGreen);  // bottom right
    // Strip order: top left, top right, bottom left, bottom right. Four different corner colours
    // make a flip or a swapped axis visible in the golden image. These corners lie on whole
    // coordinates, so the edges run through pixel centres and the fill rule decides which outline
    // pixels are drawn.
    const gl_test::Vertex shaded[4] = {{32, 8, 0, 1, kBlue, 0, 0}, {56, 8, 0, 1, kWhite, 1, 0},
                                       {32, 32, 0, 1, kRed, 0, 1}, {56, 32, 0, 1, kGreen, 1, 1}};
    ASSERT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, shaded, sizeof(gl_test::Vertex)), OK);
    ASSERT_EQ(device_->EndScene(), OK);

    ISurface* from = nullptr;
    ISurface* to = nullptr;
    ASSERT_EQ(first->GetSurfaceLevel(0, &from), OK);
    ASSERT_EQ(second->GetSurfaceLevel(0, &to), OK);
    // Read before the stretch, so a fault in drawing is told apart from one in StretchRect. The
    // index is row * 64 + column: row 4, column 4 is the first pixel of the red quad.
    const std::vector<std::uint32_t> drawn = Read(from);
    EXPECT_EQ(drawn[4 * 64 + 4], kRed) << "the top-left quad is in the first rows";
    EXPECT_EQ(drawn[50 * 64 + 50], kGreen);
    // At exactly half size each destination centre falls between four source texels, so linear
    // filtering averages a 2 x 2 block. The red quad lands on columns 2 to 13 and rows 2 to 9, the
    // green one on columns 20 to 29 and rows 22 to 29.
    ASSERT_EQ(device_->StretchRect(from, nullptr, to, nullptr, TEXF_LINEAR), OK);
    from->Release();
    to->Release();

    // Point sampling adds no second blend to the one made by the stretch. The 32 texel rows are
    // spread over 24 screen rows, so screen row 20 shows texel row 27 (20.5 * 32 / 24 = 27.3),
    // which is inside the green quad.
    device_->SetSamplerState(0, SAMP_MINFILTER, TEXF_POINT);
    device_->SetSamplerState(0, SAMP_MAGFILTER, TEXF_POINT);
    SampleOntoBackBuffer(second);
    const std::vector<std::uint32_t> pixels = ReadBackBuffer();
    EXPECT_EQ(Channel(pixels[3 * kWidth + 3], 16), 0xFFu) << "still at the top left on the screen";
    EXPECT_EQ(Channel(pixels[20 * kWidth + 26], 8), 0xFFu) << "the bottom-right quad, its lowest rows cut by the screen";
    // Each channel may be off by up to 2, which leaves room for rounding in the gradient and the
    // linear stretch. The GoldenImage test at the end reads the same stored image.
    EXPECT_TRUE(golden::MatchesGolden("target_stretch_sample", golden::Image{kWidth, kHeight, pixels}, 2));
    first->Release();
    second->Release();
}

TEST_F(GLTargets, CubeFacesClearInTheirOrderAndSampleWithThePlatformsOrientation) {
    ICubeTexture* cube = nullptr;
    ASSERT_EQ(device_->CreateCubeTexture(8, 1, usage::RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &cube), OK);
    // Indexed by face number: +X red, -X green, +Y blue, -Y yellow, +Z cyan, -Z magenta. All six
    // differ, so a swapped pair of faces cannot pass.
    const std::uint32_t colours[6] = {kRed, kGreen, kBlue, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
    for (std::uint32_t face = 0; face < 6; ++face) {
        ISurface* surface = nullptr;
        ASSERT_EQ(cube->GetCubeMapSurface(static_cast<CubeFace>(face), 0, &surface), OK);
        ASSERT_EQ(device_->SetRenderTarget(0, surface), OK);
        ASSERT_EQ(device_->Clear(0, nullptr, clear::TARGET, colours[face], 1, 0), OK);
        surface->Release();
    }
    // Read only after all six clears, so a clear that also reached another face would show. Pixels
    // 0 and 63 are opposite corners of the 8 x 8 face.
    for (std::uint32_t face = 0; face < 6; ++face) {
        ISurface* surface = nullptr;
        ASSERT_EQ(cube->GetCubeMapSurface(static_cast<CubeFace>(face), 0, &surface), OK);
        const std::vector<std::uint32_t> pixels = Read(surface);
        EXPECT_EQ(pixels[0], colours[face]) << "face " << face;
        EXPECT_EQ(pixels[63], colours[face]) << "face " << face;
        surface->Release();
    }

    // +X: the top rows white; +Z: the left columns white. Up is +Y, and the
    // +Z face runs from -X on its left, as on the original platform.
    for (const auto& [face, rect] : {std::pair{CUBEMAP_FACE_POSITIVE_X, Rect{0, 0, 8, 4}},
                                     std::pair{CUBEMAP_FACE_POSITIVE_Z, Rect{0, 0, 4, 8}}}) {
        ISurface* surface = nullptr;
        ASSERT_EQ(cube->GetCubeMapSurface(face, 0, &surface), OK);
        ASSERT_EQ(device_->SetRenderTarget(0, surface), OK);
        ClearRect(rect, kWhite);
        surface->Release();
    }
    IPixelShader* cubeShader = nullptr;
    // The length leaves out the literal's terminating zero.
    ASSERT_EQ(device_->CreatePixelShader(kCubePixelShader, sizeof(kCubePixelShader) - 1, &cubeShader), OK);
    device_->SetPixelShader(cubeShader);
    device_->SetSamplerState(0, SAMP_MINFILTER, TEXF_POINT);
    device_->SetSamplerState(0, SAMP_MAGFILTER, TEXF_POINT);
    struct Look {
        float x, y, z;
        std::uint32_t expected;
    };
    // The component of size 1 picks the face and the others the place on it. {1, 0.5, 0} is a
    // quarter of the way down +X, row 2 of 8, in the white rows; y = -0.5 gives row 6, still red.
    // {-0.5, 0, 1} is column 2 of +Z, in the white columns, and x = 0.5 is column 6, still cyan.
    const Look looks[] = {{1, 0.5f, 0, kWhite}, {1, -0.5f, 0, kRed},       {-0.5f, 0, 1, kWhite},
                          {0.5f, 0, 1, 0xFF00FFFFu}, {0, 1, 0, kBlue},     {0, -1, 0, 0xFFFFFF00u},
                          {-1, 0, 0, kGreen},      {0, 0, -1, 0xFFFF00FFu}};
    for (const Look& look : looks) {
        const float direction[4] = {look.x, look.y, look.z, 0};
        // Register 1 is the qv_constants[1] the shader reads. It ignores the quad's texture
        // coordinates, so the whole screen has one colour and pixel 0 is enough to check.
        device_->SetPixelShaderConstantF(1, direction, 1);
        SampleOntoBackBuffer(cube);
        EXPECT_EQ(ReadBackBuffer()[0], look.expected) << look.x << " " << look.y << " " << look.z;
    }
    // The fixture's shader goes back on before this one is released.
    device_->SetPixelShader(pixelShader_);
    cubeShader->Release();
    cube->Release();
}

TEST_F(GLTargets, AnAutomaticChainsLastLevelHoldsTheAverage) {
    ITexture* const texture = Target(64, 64, usage::RENDERTARGET | usage::AUTOGENMIPMAP);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetLevelCount(), 1u) << "the chain is the device's own";
    Bind(texture);
    // Half red and half blue: every level down to 2 x 2 can keep the halves apart, and only the 1
    // x 1 level has to mix them. The mean of 255 and 0 is 127.5, hence 128 with a tolerance of 1.
    ClearRect(Rect{0, 0, 32, 64}, 0xFFFF0000u);
    ClearRect(Rect{32, 0, 64, 64}, 0xFF0000FFu);
    device_->SetSamplerState(0, SAMP_MINFILTER, TEXF_POINT);
    device_->SetSamplerState(0, SAMP_MAGFILTER, TEXF_POINT);
    device_->SetSamplerState(0, SAMP_MIPFILTER, TEXF_POINT);
    // Level 6 is the finest level the sampler may use, and 64 halved six times is 1. Without this
    // limit a 64-texel texture on a 32-pixel screen would be sampled near level 1, where pixel (5,
    // 5) is plain red.
    device_->SetSamplerState(0, SAMP_MAXMIPLEVEL, 6);
    SampleOntoBackBuffer(texture);
    const std::uint32_t average = ReadBackBuffer()[5 * kWidth + 5];
    EXPECT_NEAR(static_cast<int>(Channel(average, 16)), 128, 1);
    EXPECT_NEAR(static_cast<int>(Channel(average, 0)), 128, 1);
    EXPECT_EQ(Channel(average, 8), 0u);

    // Drawn into again, the chain follows.
    Bind(texture);
    // A chain left over from the first drawing would still give the red and blue mix here instead
    // of pure green.
    ASSERT_EQ(device_->Clear(0, nullptr, clear::TARGET, kGreen, 1, 0), OK);
    SampleOntoBackBuffer(texture);
    EXPECT_EQ(ReadBackBuffer()[5 * kWidth + 5], kGreen);
    device_->SetSamplerState(0, SAMP_MAXMIPLEVEL, 0);
    texture->Release();
}

TEST_F(GLTargets, StretchRectFiltersAsAskedAndKeepsRectanglesFromTheTop) {
    ITexture* const source = Target(4, 4);
    ITexture* const destination = Target(8, 8);
    ASSERT_NE(destination, nullptr);
    Bind(source);
    ClearRect(Rect{0, 0, 2, 4}, kBlack);
    ClearRect(Rect{2, 0, 4, 4}, kWhite);
    ISurface* from = nullptr;
    ISurface* to = nullptr;
    ASSERT_EQ(source->GetSurfaceLevel(0, &from), OK);
    ASSERT_EQ(destination->GetSurfaceLevel(0, &to), OK);
    struct Case {
        TextureFilterType filter;
        int third, fourth;  // red of destination columns 3 and 4
        int tolerance;
    };
    // The scale is 2, so the centre of column 3 is at source 1.75, a quarter of the way from black
    // texel 1 to white texel 2: 255 * 0.25 is about 64. Column 4 is at 2.25, three quarters of the
    // way, about 191. Without blending the two columns take texels 1 and 2 whole, and TEXF_NONE
    // must act like TEXF_POINT.
    for (const Case& c : {Case{TEXF_NONE, 0, 255, 0}, Case{TEXF_POINT, 0, 255, 0}, Case{TEXF_LINEAR, 64, 191, 2}}) {
        ASSERT_EQ(device_->StretchRect(from, nullptr, to, nullptr, c.filter), OK);
        const std::vector<std::uint32_t> pixels = Read(to);
        EXPECT_NEAR(static_cast<int>(Channel(pixels[2 * 8 + 3], 16)), c.third, c.tolerance) << c.filter;
        EXPECT_NEAR(static_cast<int>(Channel(pixels[2 * 8 + 4], 16)), c.fourth, c.tolerance) << c.filter;
    }

    // The source's top rows land in the destination's bottom rows, and only there.
    Bind(destination);
    // Blue is not in the source, so a row the stretch should not touch is recognised. The source's
    // lower rows stay black and white, so reading them by mistake would not give red.
    ASSERT_EQ(device_->Clear(0, nullptr, clear::TARGET, kBlue, 1, 0), OK);
    Bind(source);
    ClearRect(Rect{0, 0, 4, 2}, kRed);
    const Rect top{0, 0, 4, 2}, bottom{0, 6, 8, 8};
    ASSERT_EQ(device_->StretchRect(from, &top, to, &bottom, TEXF_POINT), OK);
    const std::vector<std::uint32_t> pixels = Read(to);
    for (std::uint32_t y = 0; y < 8; ++y) EXPECT_EQ(pixels[y * 8 + 1], y >= 6 ? kRed : kBlue) << "row " << y;

    // Refused: a rectangle outside, a copy onto itself, a filter past linear.
    const Rect outside{0, 0, 5, 4};
    EXPECT_EQ(device_->StretchRect(from, &outside, to, nullptr, TEXF_POINT), ERR_INVALIDCALL);
    EXPECT_EQ(device_->StretchRect(to, nullptr, to, nullptr, TEXF_POINT), ERR_INVALIDCALL);
    EXPECT_EQ(device_->StretchRect(from, nullptr, to, nullptr, TEXF_ANISOTROPIC), ERR_INVALIDCALL);
    from->Release();
    to->Release();
    source->Release();
    destination->Release();
}

TEST_F(GLTargets, ATargetDrawsWithItsOwnDepthSurface) {
    ITexture* const texture = Target(16, 16);
    ISurface* depth = nullptr;
    ASSERT_EQ(device_->CreateDepthStencilSurface(16, 16, FMT_D24S8, MULTISAMPLE_NONE, 0, true, &depth), OK);
    Bind(texture);
    ASSERT_EQ(device_->SetDepthStencilSurface(depth), OK);
    ISurface* bound = nullptr;
    ASSERT_EQ(device_->GetDepthStencilSurface(&bound), OK);
    // The getter returns the same surface with a reference of its own, which has to be released or
    // the reset at the end would stay refused.
    EXPECT_EQ(bound, depth);
    bound->Release();
    device_->SetRenderState(RS_ZENABLE, 1);
    device_->SetRenderState(RS_ZFUNC, CMP_LESSEQUAL);
    ASSERT_EQ(device_->Clear(0, nullptr, clear::TARGET | clear::ZBUFFER | clear::STENCIL, kBlack, 1, 0), OK);
    UsePixelsOf(16, 16, false);
    ASSERT_EQ(device_->BeginScene(), OK);
    // The nearer quad is drawn first. Without a working depth test the later red one would simply
    // paint over it.
    DrawQuad(-0.5f, -0.5f, 15.5f, 15.5f, kGreen, 0.25f);
    DrawQuad(-0.5f, -0.5f, 15.5f, 15.5f, kRed, 0.75f);
    ASSERT_EQ(device_->EndScene(), OK);
    ISurface* surface = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), OK);
    EXPECT_EQ(Read(surface)[8 * 16 + 8], kGreen) << "the farther quad is hidden";
    surface->Release();

    // Without a depth surface depth clears are refused and no test is made.
    ASSERT_EQ(device_->SetDepthStencilSurface(nullptr), OK);
    EXPECT_EQ(device_->Clear(0, nullptr, clear::ZBUFFER, 0, 1, 0), ERR_INVALIDCALL);
    // The pointer still holds the old address from the earlier call, so this also checks that a
    // failed get clears it.
    EXPECT_EQ(device_->GetDepthStencilSurface(&bound), ERR_NOTFOUND);
    EXPECT_EQ(bound, nullptr);

    // Default-pool targets and depth surfaces hold a reset back.
    BindBackBuffer();
    PresentParameters parameters;
    parameters.backBufferWidth = kWidth;
    parameters.backBufferHeight = kHeight;
    parameters.backBufferFormat = FMT_A8R8G8B8;
    parameters.enableAutoDepthStencil = true;
    parameters.autoDepthStencilFormat = FMT_D24S8;
    // The reset is tried after each release: refused with texture and depth surface alive, refused
    // with the depth surface alone, accepted once both are gone. This shows that each of them
    // blocks it by itself.
    EXPECT_EQ(device_->Reset(&parameters), ERR_INVALIDCALL);
    texture->Release();
    EXPECT_EQ(device_->Reset(&parameters), ERR_INVALIDCALL);
    depth->Release();
    EXPECT_EQ(device_->Reset(&parameters), OK);
}

TEST_F(GLTargets, FormatsAndCapabilitiesSayWhatTargetsTheDeviceMakes) {
    struct Case {
        Format format;
        std::uint32_t usage;
        ResourceType type;
        bool supported;
    };
    const Case cases[] = {
        {FMT_A8R8G8B8, usage::RENDERTARGET, RTYPE_TEXTURE, true},
        {FMT_X8R8G8B8, usage::RENDERTARGET | usage::AUTOGENMIPMAP, RTYPE_CUBETEXTURE, true},
        {FMT_A16B16G16R16F, usage::RENDERTARGET | usage::QUERY_POSTPIXELSHADER_BLENDING, RTYPE_TEXTURE, true},
        {FMT_DXT1, usage::RENDERTARGET, RTYPE_TEXTURE, false},
        {FMT_D24S8, usage::DEPTHSTENCIL, RTYPE_SURFACE, true},
        {FMT_NVDB, 0, RTYPE_SURFACE, false},
    };
    for (const Case& c : cases) {
        // Only success or refusal is compared; which error code a refusal returns is not pinned.
        EXPECT_EQ(shell_->CheckDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, c.usage, c.type, c.format) == OK, c.supported)
            << c.format << " usage 0x" << std::hex << c.usage;
    }
    Caps caps;
    ASSERT_EQ(device_->GetDeviceCaps(&caps), OK);
    EXPECT_TRUE(caps.caps2 & caps::CAPS2_CANAUTOGENMIPMAP);
    EXPECT_EQ(caps.stretchRectFilterCaps & (caps::PTFILTER_MINFPOINT | caps::PTFILTER_MAGFLINEAR),
              caps::PTFILTER_MINFPOINT | caps::PTFILTER_MAGFLINEAR);

    ITexture* const half = Target(4, 4, usage::RENDERTARGET, FMT_A16B16G16R16F);
    ASSERT_NE(half, nullptr);
    Bind(half);
    ASSERT_EQ(device_->Clear(0, nullptr, clear::TARGET, 0xFF00FF00u, 1, 0), OK);
    ISurface* surface = nullptr;
    ASSERT_EQ(half->GetSurfaceLevel(0, &surface), OK);
    ISurface* copy = nullptr;
    ASSERT_EQ(device_->CreateOffscreenPlainSurface(4, 4, FMT_A16B16G16R16F, POOL_SYSTEMMEM, &copy), OK);
    // Read is not used because a pixel here takes 8 bytes, four 16-bit floats stored red, green,
    // blue, alpha. The first texel is enough after a full clear.
    ASSERT_EQ(device_->GetRenderTargetData(surface, copy), OK);
    LockedRect locked;
    ASSERT_EQ(copy->LockRect(&locked, nullptr, 0), OK);
    std::uint16_t halves[4];
    std::memcpy(halves, locked.bits, sizeof(halves));
    copy->UnlockRect();
    EXPECT_EQ(halves[0], 0x0000u) << "red";
    // As a half float 0x3C00 has sign 0, biased exponent 15 and an empty fraction, which is 1.0.
    EXPECT_EQ(halves[1], 0x3C00u) << "green is 1.0";
    EXPECT_EQ(halves[3], 0x3C00u) << "alpha is 1.0";
    copy->Release();
    surface->Release();
    BindBackBuffer();
    half->Release();
}

}  // namespace

namespace {

// The comparison itself: within the tolerance an image matches; past it the
// actual image and the difference are written where the failure says.
TEST(GoldenImage, AMismatchNamesAndWritesTheActualImageAndTheDifference) {
    golden::Image image;
    ASSERT_TRUE(golden::ReadImage(golden::GoldenPath("target_stretch_sample"), image));
    golden::Image near = image;
    // Pixel 0 is the clear colour 0xFF202040, so blue goes from 0x40 to 0x42 without a carry into
    // green. A distance equal to the tolerance must still match.
    near.pixels[0] += 2;  // blue by two
    EXPECT_TRUE(golden::MatchesGolden("target_stretch_sample", near, 2));
    golden::Image far = image;
    // Flipping all red bits turns 0x20 into 0xDF, a distance of 191 in one channel of one pixel,
    // which is why the message counts a single channel.
    far.pixels[5] ^= 0x00FF0000u;
    // Removed first, so the image read below can only come from this comparison and not from an
    // earlier run.
    std::filesystem::remove(golden::OutputPath("target_stretch_sample.difference"));
    const ::testing::AssertionResult result = golden::MatchesGolden("target_stretch_sample", far, 2);
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("1 channels differ"), std::string::npos) << result.message();
    golden::Image difference;
    ASSERT_TRUE(golden::ReadImage(golden::OutputPath("target_stretch_sample.difference"), difference));
    EXPECT_EQ(difference.pixels[5], 0xFFFF0000u) << "the red channel's distance, scaled";
    EXPECT_EQ(difference.pixels[4], 0xFF000000u);
}

}  // namespace
