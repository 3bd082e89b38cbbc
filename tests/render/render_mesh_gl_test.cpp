// A mesh from the writer, read on the resource loader thread and finalised on
// the main thread, drawn piece by piece on the GL device: each piece covers
// exactly the pixels of its own vertices.
#include <gtest/gtest.h>

#include "platform/gfx/gl/gl_shell.h"
#include "render/device/clear_target.h"
#include "support/gl_test_util.h"
#include "support/mesh_fixture.h"

namespace {

using namespace mesh_test;

// The window handle goes unused, since a headless shell draws without a window; the parameter is
// there to suit r_SetGfxShellFactory.
gfx::IShell* HeadlessShell(PlatformWindowHandle) { return gfx::gl::CreateHeadlessShell(); }

// Runs the renderer on the GL shell. The factory goes in after the base set-up and before Start,
// so that Start makes its shell through it.
class GLMeshes : public render_test::Renderer {
protected:
    void SetUp() override {
        Renderer::SetUp();
        r_SetGfxShellFactory(HeadlessShell);
        Console("Windowed 1");
        ASSERT_TRUE(Start(render_test::Mode(kWidth, kHeight)))
            << "no GL 4.5 core context (LIBGL_ALWAYS_SOFTWARE=1, GALLIUM_DRIVER=llvmpipe)";
    }

    static constexpr std::uint32_t kWidth = 640, kHeight = 480;
};

TEST_F(GLMeshes, TwoPiecesCoverExactlyTheirPixels) {
    gfx::IDevice& device = *r_GetDevice().GetDevice();
    MeshContent content(true);
    ASSERT_TRUE(content.Ready());
    // Edges on half pixels, so no pixel centre lies on a quad's outline.
    const MeshBlockDesc quads = MeshTwoQuadBlock({-0.5f, -0.5f, 7.5f, 7.5f, kRed}, {9.5f, 1.5f, 13.5f, 5.5f, kGreen});
    const std::string name = content.Write("quads", WriteMeshFile(MeshOf({quads})));
    RenderMeshRef ref;
    ASSERT_TRUE(content.Refer(ref, name, 0, device));
    // The load must be finished here, because Lock gives null until the mesh has been finalised
    // and has its buffers.
    ASSERT_TRUE(MeshContent::FinishLoads());
    RenderBlock* const block = ref.Lock();
    ASSERT_NE(block, nullptr);

    gfx::IVertexShader* vertexShader = nullptr;
    gfx::IPixelShader* pixelShader = nullptr;
    // The size leaves out the closing zero byte of the source array.
    ASSERT_EQ(device.CreateVertexShader(gl_test::kVertexShader, sizeof(gl_test::kVertexShader) - 1, &vertexShader), gfx::OK);
    ASSERT_EQ(device.CreatePixelShader(gl_test::kPixelShader, sizeof(gl_test::kPixelShader) - 1, &pixelShader), gfx::OK);
    device.SetVertexShader(vertexShader);
    device.SetPixelShader(pixelShader);
    // Scale in the first two values, offset in the last two: x = 0 goes to -1 and x = 640 to 1,
    // while the negative y scale puts y = 0 at 1, the top row.
    const float toClip[4] = {2.0f / kWidth, -2.0f / kHeight, -1, 1};
    const float untextured[4] = {};
    device.SetVertexShaderConstantF(0, toClip, 1);
    device.SetPixelShaderConstantF(0, untextured, 1);
    ASSERT_TRUE(r_GetDevice().BeginScene());
    ClearRenderTargetRect(nullptr, 7, 0xFF000000u);
    for (std::uint32_t i = 0; i < block->GetPieceCount(); ++i) {
        // A quad is two triangles over four vertices.
        EXPECT_EQ(block->DrawPieces(device, block->GetPieces()[i], 2, 4), gfx::OK) << i;
    }
    ASSERT_TRUE(r_GetDevice().EndScene());

    const std::vector<std::uint32_t> pixels = gl_test::ReadBackBuffer(&device);
    ASSERT_EQ(pixels.size(), std::size_t{kWidth} * kHeight);
    // This corner holds both quads and a margin of black. With pixel centres at whole numbers,
    // edges -0.5 to 7.5 take in pixels 0 to 7, and 9.5 to 13.5 take in 10 to 13. Alpha is masked
    // out of the comparison.
    for (std::uint32_t y = 0; y < 12; ++y) {
        for (std::uint32_t x = 0; x < 20; ++x) {
            const bool red = x < 8 && y < 8;
            const bool green = x >= 10 && x < 14 && y >= 2 && y < 6;
            const std::uint32_t expected = (red ? kRed : green ? kGreen : 0xFF000000u) & 0xFFFFFFu;
            ASSERT_EQ(pixels[std::size_t{y} * kWidth + x] & 0xFFFFFFu, expected) << x << "," << y;
        }
    }
    // Counts over the whole frame, so a stray pixel outside the corner fails too: 8 x 8 red and 4
    // x 4 green.
    EXPECT_EQ(std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t p) { return (p & 0xFFFFFFu) != 0; }), 64 + 16);

    // Unbinds first, so that the device no longer refers to the shaders and buffers given up
    // below.
    device.SetStreamSource(0, nullptr, 0, 0);
    device.SetIndices(nullptr);
    device.SetVertexDeclaration(nullptr);
    device.SetVertexShader(nullptr);
    device.SetPixelShader(nullptr);
    vertexShader->Release();
    pixelShader->Release();
    ref.Unlock();
    MeshContent::Drop(ref);
}

}  // namespace
