// A headless GL device with a pixel-space shader pair and a readback, for
// the GL backend's pixel tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gfx/gl/gl_shell.h"

namespace gl_test {

// The device's render target 0 as 0xAARRGGBB rows; empty when it cannot be read.
inline std::vector<std::uint32_t> ReadBackBuffer(gfx::IDevice* device) {
    // GetRenderTarget hands out a reference, so once it has succeeded the code runs on to the
    // releases at the end, whatever fails in between.
    gfx::ISurface* back = nullptr;
    gfx::SurfaceDesc desc;
    if (gfx::Failed(device->GetRenderTarget(0, &back)) || !back) return {};
    back->GetDesc(&desc);
    gfx::ISurface* copy = nullptr;
    std::vector<std::uint32_t> pixels;
    // The copy has the target's own size, so this works for a target of any size. If creating,
    // copying or locking fails, pixels stays empty.
    if (gfx::Succeeded(device->CreateOffscreenPlainSurface(desc.width, desc.height, gfx::FMT_A8R8G8B8, gfx::POOL_SYSTEMMEM,
                                                           &copy)) &&
        gfx::Succeeded(device->GetRenderTargetData(back, copy))) {
        gfx::LockedRect locked;
        if (gfx::Succeeded(copy->LockRect(&locked, nullptr, gfx::lock::READONLY))) {
            for (std::uint32_t y = 0; y < desc.height; ++y) {
                // The pitch is in bytes and may be larger than width * 4, so the row address is
                // worked out on a byte pointer and the padding is left out of the result.
                const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(locked.bits) +
                                                                         std::size_t{y} * locked.pitch);
                pixels.insert(pixels.end(), row, row + desc.width);
            }
            copy->UnlockRect();
        }
    }
    if (copy) copy->Release();
    back->Release();
    return pixels;
}

// Positions in pixels of the viewport (D3D9 convention: centres on whole
// coordinates), mapped by c0 = (2 / width, -2 / height, -1, 1).
inline constexpr char kVertexShader[] = R"(#version 450
layout(location = 0) in vec4 position;
layout(location = 4) in vec4 colour;
layout(location = 8) in vec2 uv;
layout(location = 0) out vec4 vColour;
layout(location = 1) out vec2 vUv;
uniform vec4 qv_constants[256];
void main() {
    vec4 c = qv_constants[0];
    gl_Position = vec4(position.x * c.x + c.z, position.y * c.y + c.w, position.z, 1.0);
    vColour = colour;
    vUv = uv;
}
)";

// c0.x > 0.5 samples texture 0, else the vertex colour.
inline constexpr char kPixelShader[] = R"(#version 450
layout(location = 0) in vec4 vColour;
layout(location = 1) in vec2 vUv;
layout(location = 0) out vec4 fragColour;
layout(binding = 0) uniform sampler2D tex;
uniform vec4 qv_constants[256];
void main() {
    fragColour = qv_constants[0].x > 0.5 ? texture(tex, vUv) : vColour;
}
)";

// The layout must agree with the vertex declarations below: position at byte 0, colour at 16, uv
// at 20, 28 bytes in all. The vertex shader ignores w and outputs 1.0 in its place.
struct Vertex {
    float x, y, z, w;
    std::uint32_t colour;
    float u, v;
};

// Inside a scene: the colour over every pixel of the width x height target
// whose stencil value is not zero, depth and blending off; the stencil test
// and the shaders are off again after.
inline void PaintNonZeroStencil(gfx::IDevice* device, std::uint32_t width, std::uint32_t height, std::uint32_t colour) {
    const gfx::VertexElement elements[] = {{0, 0, gfx::DECLTYPE_FLOAT4, 0, gfx::DECLUSAGE_POSITION, 0},
                                           {0, 16, gfx::DECLTYPE_D3DCOLOR, 0, gfx::DECLUSAGE_COLOR, 0},
                                           {0, 20, gfx::DECLTYPE_FLOAT2, 0, gfx::DECLUSAGE_TEXCOORD, 0},
                                           gfx::DeclEnd()};
    gfx::IVertexDeclaration* decl = nullptr;
    gfx::IVertexShader* vs = nullptr;
    gfx::IPixelShader* ps = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &decl), gfx::OK);
    // The length passed leaves out the terminating zero of the source array.
    ASSERT_EQ(device->CreateVertexShader(kVertexShader, sizeof(kVertexShader) - 1, &vs), gfx::OK);
    ASSERT_EQ(device->CreatePixelShader(kPixelShader, sizeof(kPixelShader) - 1, &ps), gfx::OK);
    device->SetVertexDeclaration(decl);
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    const float vertexConstants[4] = {2.0f / static_cast<float>(width), -2.0f / static_cast<float>(height), -1, 1};
    device->SetVertexShaderConstantF(0, vertexConstants, 1);
    const float pixelConstants[4] = {0, 0, 0, 0};
    device->SetPixelShaderConstantF(0, pixelConstants, 1);
    device->SetRenderState(gfx::RS_ZENABLE, 0);
    device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
    // Scissoring and the colour mask are set too, because a value left by the caller could cut off
    // part of the quad or hold back a channel.
    device->SetRenderState(gfx::RS_SCISSORTESTENABLE, 0);
    device->SetRenderState(gfx::RS_COLORWRITEENABLE, 15);
    device->SetRenderState(gfx::RS_TWOSIDEDSTENCILMODE, 0);
    device->SetRenderState(gfx::RS_STENCILENABLE, 1);
    // With reference 0 and NOTEQUAL, a pixel holding stencil 0 is rejected and one holding 1 or
    // more is painted. The three KEEP operations leave the stencil values as they were, so they
    // can be examined again afterwards.
    device->SetRenderState(gfx::RS_STENCILFUNC, gfx::CMP_NOTEQUAL);
    device->SetRenderState(gfx::RS_STENCILREF, 0);
    device->SetRenderState(gfx::RS_STENCILPASS, gfx::STENCILOP_KEEP);
    device->SetRenderState(gfx::RS_STENCILZFAIL, gfx::STENCILOP_KEEP);
    device->SetRenderState(gfx::RS_STENCILFAIL, gfx::STENCILOP_KEEP);
    // Pixel centres lie on whole coordinates, so the edges sit half a pixel outside them: for a
    // width of 32 the quad runs from -0.5 to 31.5 and takes in centres 0 to 31.
    const float l = -0.5f, t = -0.5f, r = static_cast<float>(width) - 0.5f, b = static_cast<float>(height) - 0.5f;
    // Strip order: top left, top right, bottom left, bottom right, which makes two triangles
    // sharing the diagonal.
    const Vertex quad[4] = {
        {l, t, 0, 1, colour, 0, 0}, {r, t, 0, 1, colour, 1, 0}, {l, b, 0, 1, colour, 0, 1}, {r, b, 0, 1, colour, 1, 1}};
    EXPECT_EQ(device->DrawPrimitiveUP(gfx::PT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), gfx::OK);
    device->SetRenderState(gfx::RS_STENCILENABLE, 0);
    // Only the stencil test and the shaders are switched off. The vertex declaration, both c0
    // constants and the other render states stay as set here, so a caller that goes on drawing
    // must set its own shaders and whatever else it relies on.
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    decl->Release();
    vs->Release();
    ps->Release();
}

// Fixture with a headless device ready to draw: shaders, declaration and pixel-space constants are
// already set when the test body starts. A test draws with DrawQuad and checks the result with
// ReadPixels. The fixture begins no scene itself.
class GLDevice : public ::testing::Test {
public:
    static constexpr std::uint32_t kWidth = 32, kHeight = 24;

protected:
    void SetUp() override {
        shell_ = MakeShell();
        ASSERT_NE(shell_, nullptr) << "no GL 4.5 core context (LIBGL_ALWAYS_SOFTWARE=1, GALLIUM_DRIVER=llvmpipe)";
        gfx::PresentParameters parameters;
        parameters.backBufferWidth = kWidth;
        parameters.backBufferHeight = kHeight;
        parameters.backBufferFormat = gfx::FMT_A8R8G8B8;
        parameters.backBufferCount = 1;
        parameters.swapEffect = gfx::SWAPEFFECT_COPY;
        parameters.windowed = true;
        parameters.enableAutoDepthStencil = true;
        parameters.autoDepthStencilFormat = gfx::FMT_D24S8;
        ASSERT_EQ(shell_->CreateDevice(0, gfx::DEVTYPE_HAL, 0, gfx::create::HARDWARE_VERTEXPROCESSING, &parameters, &device_),
                  gfx::OK);
        // The fixture keeps its own references to the shaders and the declaration, so a test can
        // set them again after something else has replaced them.
        ASSERT_EQ(device_->CreateVertexShader(kVertexShader, sizeof(kVertexShader) - 1, &vertexShader_), gfx::OK);
        ASSERT_EQ(device_->CreatePixelShader(kPixelShader, sizeof(kPixelShader) - 1, &pixelShader_), gfx::OK);
        const gfx::VertexElement elements[] = {
            {0, 0, gfx::DECLTYPE_FLOAT4, 0, gfx::DECLUSAGE_POSITION, 0},
            {0, 16, gfx::DECLTYPE_D3DCOLOR, 0, gfx::DECLUSAGE_COLOR, 0},
            {0, 20, gfx::DECLTYPE_FLOAT2, 0, gfx::DECLUSAGE_TEXCOORD, 0},
            gfx::DeclEnd()};
        ASSERT_EQ(device_->CreateVertexDeclaration(elements, &declaration_), gfx::OK);
        device_->SetVertexShader(vertexShader_);
        device_->SetPixelShader(pixelShader_);
        device_->SetVertexDeclaration(declaration_);
        // Made once with the back buffer's size and format, and reused by each ReadPixels call.
        ASSERT_EQ(device_->CreateOffscreenPlainSurface(kWidth, kHeight, gfx::FMT_A8R8G8B8, gfx::POOL_SYSTEMMEM, &readback_),
                  gfx::OK);
        UsePixelsOf(kWidth, kHeight, false);
    }

    void TearDown() override {
        // GoogleTest runs TearDown even when SetUp stopped at a failed assertion, so each pointer
        // may still be null. The objects made from the device go first, then the device, then the
        // shell; the counts of 0 expected from the last two reveal a reference that was left
        // unreleased.
        if (readback_) readback_->Release();
        if (declaration_) declaration_->Release();
        if (vertexShader_) vertexShader_->Release();
        if (pixelShader_) pixelShader_->Release();
        if (device_) {
            EXPECT_EQ(device_->Release(), 0u);
        }
        if (shell_) {
            EXPECT_EQ(shell_->Release(), 0u);
        }
    }

    // Virtual so that a derived fixture can run the same set-up on a shell of its own. A null
    // result fails the set-up.
    virtual gfx::IShell* MakeShell() { return gfx::gl::CreateHeadlessShell(); }

    // Vertex positions are pixels of a viewport this big.
    void UsePixelsOf(std::uint32_t width, std::uint32_t height, bool textured) {
        // For a width of 32 the x scale is 2 / 32 = 0.0625, so x = 0 gives -1, 16 gives 0 and 32
        // gives 1. The y scale is negative because pixel rows count downwards while clip space
        // points up: with height 24, y = 0 gives 1 and 24 gives -1.
        const float vertexConstants[4] = {2.0f / static_cast<float>(width), -2.0f / static_cast<float>(height), -1, 1};
        device_->SetVertexShaderConstantF(0, vertexConstants, 1);
        const float pixelConstants[4] = {textured ? 1.0f : 0.0f, 0, 0, 0};
        device_->SetPixelShaderConstantF(0, pixelConstants, 1);
    }

    // The edges are used as given, so covering whole pixels takes edges at halves: -0.5 to 3.5
    // covers columns 0 to 3. The uv run from 0,0 at the top left to 1,1 at the bottom right, and z
    // passes through the shader unchanged.
    void DrawQuad(float left, float top, float right, float bottom, std::uint32_t colour, float z = 0) {
        const Vertex vertices[4] = {{left, top, z, 1, colour, 0, 0},
                                    {right, top, z, 1, colour, 1, 0},
                                    {left, bottom, z, 1, colour, 0, 1},
                                    {right, bottom, z, 1, colour, 1, 1}};
        ASSERT_EQ(device_->DrawPrimitiveUP(gfx::PT_TRIANGLESTRIP, 2, vertices, sizeof(Vertex)), gfx::OK);
    }

    std::vector<std::uint32_t> ReadPixels() {
        gfx::ISurface* back = nullptr;
        // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function
        // returning void.
        EXPECT_EQ(device_->GetRenderTarget(0, &back), gfx::OK);
        EXPECT_EQ(device_->GetRenderTargetData(back, readback_), gfx::OK);
        back->Release();
        gfx::LockedRect locked;
        std::vector<std::uint32_t> pixels(std::size_t{kWidth} * kHeight);
        // A failed lock returns the full-sized vector of zeros, so a test that indexes the result
        // stays in range; ReadBackBuffer returns an empty one instead.
        if (readback_->LockRect(&locked, nullptr, gfx::lock::READONLY) != gfx::OK) return pixels;
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            // Copied row by row because the surface's pitch may exceed the 32 * 4 = 128 bytes of a
            // packed row.
            std::memcpy(&pixels[std::size_t{y} * kWidth], static_cast<const std::uint8_t*>(locked.bits) + std::size_t{y} * locked.pitch,
                        kWidth * 4);
        }
        readback_->UnlockRect();
        return pixels;
    }

    // Each pointer below owns one reference, released in TearDown, and is null until SetUp has
    // created its object.
    gfx::IShell* shell_ = nullptr;
    gfx::IDevice* device_ = nullptr;
    gfx::IVertexShader* vertexShader_ = nullptr;
    gfx::IPixelShader* pixelShader_ = nullptr;
    gfx::IVertexDeclaration* declaration_ = nullptr;
    gfx::ISurface* readback_ = nullptr;
};

}  // namespace gl_test
