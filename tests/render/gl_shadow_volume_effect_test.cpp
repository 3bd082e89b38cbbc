// The engine's rigid shadow-volume effect from the sample archive, on the GL
// device: its vertex shader pushes a box's volume mesh away from a light and
// its passes count the volume into the stencil. A wall of constant depth
// stands behind the box; the test marks every pixel whose count is not zero.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/manager/file_mgr.h"
#include "platform/gfx/gl/gl_shell.h"
#include "render/device/d3d_device.h"
#include "render/effects/effect.h"
#include "render/effects/global_shader_params.h"
#include "render/effects/shader_mgr.h"
#include "render/scene/shadows/shadow_volume_pass.h"
#include "render/scene/view_params.h"
#include "render/support/box_volume_mesh.h"
#include "render/support/renderer_fixture.h"
#include "render/support/shadow_effect_view.h"
#include "support/gl_test_util.h"
#include "tools/mesh/shadow_volume_builder.h"

namespace {

using namespace gfx;

constexpr std::uint32_t kWidth = 640, kHeight = 480;
constexpr std::uint32_t kBlack = 0xFF000000u, kRed = 0xFFFF0000u;

gfx::IShell* HeadlessShell(PlatformWindowHandle) { return gfx::gl::CreateHeadlessShell(); }

struct VolumeVertex {
    float x, y, z, nx, ny, nz;
};

class GLShadowVolumeEffect : public render_test::Renderer {
protected:
    void SetUp() override {
        Renderer::SetUp();
        r_SetGfxShellFactory(HeadlessShell);
        Console("Windowed 1");
        ASSERT_TRUE(Start(render_test::Mode(kWidth, kHeight))) << "no GL 4.5 core context";
        const std::string archive = std::string(QV_TEST_BINARY_DIR) + "/bin/Drossvale.qvar";
        ASSERT_NE(GetFileMgr().AddTree(archive.c_str()), nullptr) << archive;
        device_ = r_GetDevice().GetDevice();
        char path[260] = {};
        MakeEngineFilePath(kEngineFileShader, "ShadowVolume.fx", path, sizeof(path));
        effect_ = CShaderMgr::Instance().LoadEffect(path);
        ASSERT_NE(effect_, nullptr);

        const VertexElement volume[] = {{0, 0, DECLTYPE_FLOAT3, 0, DECLUSAGE_POSITION, 0},
                                        {0, 12, DECLTYPE_FLOAT3, 0, DECLUSAGE_NORMAL, 0},
                                        DeclEnd()};
        ASSERT_EQ(device_->CreateVertexDeclaration(volume, &volumeDecl_), OK);
        const ShadowVolumeMesh mesh = shadow_test::BoxVolume({-1, -1, 4}, {1, 1, 6});
        for (const std::uint32_t index : mesh.indices) {
            const ShadowVolumeVertex& v = mesh.vertices[index];
            volume_.push_back({v.position.x, v.position.y, v.position.z, v.normal.x, v.normal.y, v.normal.z});
        }
    }

    void TearDown() override {
        if (volumeDecl_) volumeDecl_->Release();
        Renderer::TearDown();
        GetFileMgr().Term();
    }

    // The box's volume from a light at (3, 0, 0), seen from the camera, with
    // the technique; the pixels, red where the stencil count is not zero.
    std::vector<std::uint32_t> Shadowed(const QVVector& camera, std::uint32_t technique) {
        shadow_test::UseView(camera, kWidth, kHeight);
        sp::vObjectSpaceLightPos = ShaderFloat3{3, 0, 0};

        // The wall at z 10 stands behind everything at one depth.
        const float wallDepth = shadow_test::WallDepth(10.0f, camera.z);
        EXPECT_EQ(device_->Clear(0, nullptr, clear::TARGET | clear::ZBUFFER | clear::STENCIL, kBlack, wallDepth, 0), OK);
        EXPECT_TRUE(r_GetDevice().BeginScene());
        device_->SetRenderState(RS_ZENABLE, 1);
        device_->SetRenderState(RS_ZFUNC, CMP_LESS);
        device_->SetVertexDeclaration(volumeDecl_);
        std::uint32_t passes = 0;
        EXPECT_TRUE(effect_->Begin(technique, 0, &passes));
        for (std::uint32_t pass = 0; pass < passes; ++pass) {
            EXPECT_TRUE(effect_->BeginPass(pass));
            effect_->CommitChanges();
            EXPECT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLELIST, static_cast<std::uint32_t>(volume_.size() / 3),
                                               volume_.data(), sizeof(VolumeVertex)),
                      OK);
            effect_->EndPass();
        }
        effect_->End();

        gl_test::PaintNonZeroStencil(device_, kWidth, kHeight, kRed);
        r_GetDevice().EndScene();
        return gl_test::ReadBackBuffer(device_);
    }

    static std::uint32_t At(const std::vector<std::uint32_t>& pixels, int x, int y) {
        return pixels.empty() ? 0 : pixels[static_cast<std::size_t>(y) * kWidth + x];
    }

    IDevice* device_ = nullptr;
    CEffect* effect_ = nullptr;
    IVertexDeclaration* volumeDecl_ = nullptr;
    std::vector<VolumeVertex> volume_;
};

TEST_F(GLShadowVolumeEffect, BothMethodsMarkTheShadowOnTheWall) {
    // The wall at x -4 has its ray to the light through the box; at x 2.5
    // and high above it does not.
    const std::vector<std::uint32_t> robust = Shadowed({0, 0, 0}, kShadowPassDepthFail);
    ASSERT_EQ(robust.size(), std::size_t{kWidth} * kHeight);
    EXPECT_EQ(At(robust, 192, 240), kRed);
    EXPECT_EQ(At(robust, 400, 240), kBlack);
    EXPECT_EQ(At(robust, 192, 20), kBlack);
    // With the eye outside every volume the fast method agrees everywhere.
    EXPECT_EQ(Shadowed({0, 0, 0}, kShadowPassDepthPass), robust);
}

TEST_F(GLShadowVolumeEffect, WithTheEyeInsideTheVolumeOnlyDepthFailIsRight) {
    // From (-3, 0, 8), inside the box's shadow, the wall straight ahead at
    // (-3, 0, 10) is shadowed too: the count that starts at the eye misses it.
    const std::vector<std::uint32_t> robust = Shadowed({-3, 0, 8}, kShadowPassDepthFail);
    const std::vector<std::uint32_t> fast = Shadowed({-3, 0, 8}, kShadowPassDepthPass);
    ASSERT_EQ(robust.size(), std::size_t{kWidth} * kHeight);
    EXPECT_EQ(At(robust, 320, 240), kRed);
    EXPECT_EQ(At(fast, 320, 240), kBlack);
}

}  // namespace
