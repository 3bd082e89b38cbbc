// What the GL tests of the shadow-volume effects share: the view they look
// through (the eye looking along +z with a quarter-turn field of view, near
// plane 1) and the marker that turns the stencil into a picture, red over
// every pixel whose count is not zero.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/gfx/gfx_device.h"
#include "qv_math_vector.h"
#include "render/effects/global_shader_params.h"
#include "render/scene/view_params.h"
#include "render/support/gl_test_util.h"

namespace shadow_test {

// Sets "mObjectToClip" for objects placed in world space.
inline void UseView(const QVVector& camera, std::uint32_t width, std::uint32_t height) {
    SceneDesc desc;
    desc.viewport[2] = static_cast<std::int32_t>(width);
    desc.viewport[3] = static_cast<std::int32_t>(height);
    desc.fov[0] = desc.fov[1] = 1.5707964f;
    desc.cameraPos = camera;
    ViewParams view;
    view.SetFrustum(1.0f, 1000.0f, desc.fov, false);
    const float rect[4] = {0, 0, static_cast<float>(width), static_cast<float>(height)};
    view.Build(desc, view.frustum, rect);
    ShaderMatrix4x4 toClip;
    for (int i = 0; i < 16; ++i) toClip[i] = view.worldToClip.m[i];
    sp::mObjectToClip = toClip;
}

// The depth of a wall at z `wall` seen from the camera at z `eye` through
// that view (its far plane at infinity).
inline float WallDepth(float wall, float eye) { return 1.0f - 1.0f / (wall - eye); }

class StencilMarker {
public:
    static constexpr std::uint32_t kRed = 0xFFFF0000u;

    void Create(gfx::IDevice* device) {
        using namespace gfx;
        device_ = device;
        const VertexElement marker[] = {{0, 0, DECLTYPE_FLOAT4, 0, DECLUSAGE_POSITION, 0},
                                        {0, 16, DECLTYPE_D3DCOLOR, 0, DECLUSAGE_COLOR, 0},
                                        {0, 20, DECLTYPE_FLOAT2, 0, DECLUSAGE_TEXCOORD, 0},
                                        DeclEnd()};
        ASSERT_EQ(device->CreateVertexDeclaration(marker, &decl_), OK);
        ASSERT_EQ(device->CreateVertexShader(gl_test::kVertexShader, sizeof(gl_test::kVertexShader) - 1, &vs_), OK);
        ASSERT_EQ(device->CreatePixelShader(gl_test::kPixelShader, sizeof(gl_test::kPixelShader) - 1, &ps_), OK);
    }
    void Release() {
        if (decl_) decl_->Release();
        if (vs_) vs_->Release();
        if (ps_) ps_->Release();
        decl_ = nullptr;
        vs_ = nullptr;
        ps_ = nullptr;
    }

    // Red over the whole width x height target where the stencil is not 0;
    // the stencil test and the shaders are off again afterwards.
    void Mark(std::uint32_t width, std::uint32_t height) const {
        using namespace gfx;
        device_->SetVertexDeclaration(decl_);
        device_->SetVertexShader(vs_);
        device_->SetPixelShader(ps_);
        const float vertexConstants[4] = {2.0f / static_cast<float>(width), -2.0f / static_cast<float>(height), -1, 1};
        device_->SetVertexShaderConstantF(0, vertexConstants, 1);
        const float pixelConstants[4] = {0, 0, 0, 0};
        device_->SetPixelShaderConstantF(0, pixelConstants, 1);
        device_->SetRenderState(RS_ZENABLE, 0);
        device_->SetRenderState(RS_COLORWRITEENABLE, 15);
        device_->SetRenderState(RS_TWOSIDEDSTENCILMODE, 0);
        device_->SetRenderState(RS_STENCILENABLE, 1);
        device_->SetRenderState(RS_STENCILFUNC, CMP_NOTEQUAL);
        device_->SetRenderState(RS_STENCILREF, 0);
        device_->SetRenderState(RS_STENCILPASS, STENCILOP_KEEP);
        device_->SetRenderState(RS_STENCILZFAIL, STENCILOP_KEEP);
        device_->SetRenderState(RS_STENCILFAIL, STENCILOP_KEEP);
        const float l = -0.5f, t = -0.5f, r = static_cast<float>(width) - 0.5f, b = static_cast<float>(height) - 0.5f;
        const gl_test::Vertex quad[4] = {
            {l, t, 0, 1, kRed, 0, 0}, {r, t, 0, 1, kRed, 1, 0}, {l, b, 0, 1, kRed, 0, 1}, {r, b, 0, 1, kRed, 1, 1}};
        EXPECT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(gl_test::Vertex)), OK);
        device_->SetRenderState(RS_STENCILENABLE, 0);
        device_->SetVertexShader(nullptr);
        device_->SetPixelShader(nullptr);
    }

private:
    gfx::IDevice* device_ = nullptr;
    gfx::IVertexDeclaration* decl_ = nullptr;
    gfx::IVertexShader* vs_ = nullptr;
    gfx::IPixelShader* ps_ = nullptr;
};

}  // namespace shadow_test
