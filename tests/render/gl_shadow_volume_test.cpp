// A box's shadow-volume mesh, pushed away from a light as the volume vertex
// shader does, marks the stencil of exactly the floor it shadows on the GL
// device, by depth-fail and by depth-pass counting alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/support/box_volume_mesh.h"
#include "support/gl_test_util.h"
#include "tools/mesh/shadow_volume_builder.h"

namespace {

using namespace gfx;

constexpr std::uint32_t kBlack = 0xFF000000u, kGrey = 0xFF808080u, kRed = 0xFFFF0000u;

// Looking straight down at the floor y = 0: x to the right at two pixels a
// unit, z downwards on screen, depth (10 - y) / 200.
gl_test::Vertex Project(const QVVector& p) {
    return {16.0f + 2.0f * p.x, 12.0f + 2.0f * p.z, (10.0f - p.y) / 200.0f, 1, kBlack, 0, 0};
}

class GLShadowVolume : public gl_test::GLDevice {
protected:
    // The floor, the box's volume counted into the stencil, then red over
    // every pixel whose count is not zero.
    std::vector<std::uint32_t> Shadowed(bool depthFail) {
        const QVVector light{6, 6, 0};
        const ShadowVolumeMesh mesh = shadow_test::BoxVolume({-1, 0.5f, -1}, {1, 2.5f, 1});
        std::vector<gl_test::Vertex> volume;
        for (const std::uint32_t index : mesh.indices) {
            const ShadowVolumeVertex& v = mesh.vertices[index];
            const bool away = v.normal.Dot(light - v.position) < 0.0f;
            volume.push_back(Project(away ? v.position + (v.position - light) * 20.0f : v.position));
        }

        EXPECT_EQ(device_->Clear(0, nullptr, clear::TARGET | clear::ZBUFFER | clear::STENCIL, kBlack, 1, 0), OK);
        EXPECT_EQ(device_->BeginScene(), OK);
        device_->SetRenderState(RS_CULLMODE, CULL_NONE);
        device_->SetRenderState(RS_STENCILENABLE, 0);
        device_->SetRenderState(RS_COLORWRITEENABLE, 15);
        device_->SetRenderState(RS_ZWRITEENABLE, 1);
        device_->SetRenderState(RS_ZENABLE, 1);
        device_->SetRenderState(RS_ZFUNC, CMP_LESS);
        DrawQuad(-0.5f, -0.5f, kWidth - 0.5f, kHeight - 0.5f, kGrey, 0.05f);

        device_->SetRenderState(RS_ZWRITEENABLE, 0);
        device_->SetRenderState(RS_COLORWRITEENABLE, 0);
        device_->SetRenderState(RS_STENCILENABLE, 1);
        device_->SetRenderState(RS_TWOSIDEDSTENCILMODE, 1);
        device_->SetRenderState(RS_STENCILFUNC, CMP_ALWAYS);
        device_->SetRenderState(RS_CCW_STENCILFUNC, CMP_ALWAYS);
        const RenderState counted = depthFail ? RS_STENCILZFAIL : RS_STENCILPASS;
        const RenderState countedCcw = depthFail ? RS_CCW_STENCILZFAIL : RS_CCW_STENCILPASS;
        device_->SetRenderState(counted, depthFail ? STENCILOP_INCR : STENCILOP_DECR);
        device_->SetRenderState(countedCcw, depthFail ? STENCILOP_DECR : STENCILOP_INCR);
        EXPECT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLELIST, static_cast<std::uint32_t>(volume.size() / 3),
                                           volume.data(), sizeof(gl_test::Vertex)),
                  OK);

        device_->SetRenderState(RS_TWOSIDEDSTENCILMODE, 0);
        device_->SetRenderState(counted, STENCILOP_KEEP);
        device_->SetRenderState(countedCcw, STENCILOP_KEEP);
        device_->SetRenderState(RS_STENCILFUNC, CMP_NOTEQUAL);
        device_->SetRenderState(RS_STENCILREF, 0);
        device_->SetRenderState(RS_ZENABLE, 0);
        device_->SetRenderState(RS_COLORWRITEENABLE, 15);
        DrawQuad(-0.5f, -0.5f, kWidth - 0.5f, kHeight - 0.5f, kRed, 0.0f);
        EXPECT_EQ(device_->EndScene(), OK);
        return ReadPixels();
    }
};

TEST_F(GLShadowVolume, MarksTheShadowedFloorOnly) {
    for (const bool depthFail : {true, false}) {
        SCOPED_TRACE(depthFail ? "depth fail" : "depth pass");
        const std::vector<std::uint32_t> pixels = Shadowed(depthFail);
        const auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * kWidth + x]; };
        // Floor at x -4 and -3 on the light's far side: its ray to the light
        // crosses the box.
        EXPECT_EQ(at(8, 12), kRed);
        EXPECT_EQ(at(10, 12), kRed);
        // Beyond the shadow's end, toward the light, and off to the side.
        EXPECT_EQ(at(1, 12), kGrey);
        EXPECT_EQ(at(26, 12), kGrey);
        EXPECT_EQ(at(8, 1), kGrey);
        EXPECT_EQ(at(8, 22), kGrey);
    }
}

TEST_F(GLShadowVolume, BothCountsAgreeWithTheEyeOutsideTheVolume) {
    EXPECT_EQ(Shadowed(true), Shadowed(false));
}

}  // namespace
