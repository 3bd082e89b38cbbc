// A shadowed point light through the whole scene on the GL device: a box's
// shadow-volume mesh (a world shadow block drawing with the engine's rigid
// volume material from the sample archive) over a floor that an ambient
// pass and the light's additive pass draw. Seen from above, the floor the
// box hides from the light keeps its ambient value and its stencil count.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "files/manager/file_mgr.h"
#include "objects/kinds/light_object.h"
#include "platform/gfx/gl/gl_shell.h"
#include "render/console/render_console_vars.h"
#include "render/device/d3d_device.h"
#include "render/scene/lights/light_rules.h"
#include "render/scene/render_scene.h"
#include "render/scene/shadows/shadow_volume_material.h"
#include "render/scene_support/scene_fixture.h"
#include "render/scene_support/scene_world.h"
#include "render/scene_support/scoped_value.h"
#include "render/support/box_volume_mesh.h"
#include "render/support/gl_test_util.h"
#include "render/support/renderer_fixture.h"
#include "support/temp_folder.h"
#include "tools/material/material_writer.h"
#include "tools/mesh/mesh_writer.h"

namespace {

using ConsoleInt = scene_test::ScopedConsoleValue<CRenderConsoleVarInt>;
using ConsoleFloat = scene_test::ScopedConsoleValue<CRenderConsoleVarFloat>;

constexpr std::uint32_t kWidth = 640, kHeight = 480;

gfx::IShell* HeadlessShell(PlatformWindowHandle) { return gfx::gl::CreateHeadlessShell(); }

// Ambient a quarter grey, the light adds half: 64 in the shadow, 191 lit.
constexpr char kFloorEffect[] = R"(shared row_major float4x4 mObjectToClip;
float4 VS(float3 position : POSITION) : POSITION { return mul(mObjectToClip, float4(position, 1.0)); }
float4 AmbientPS() : COLOR0 { return float4(0.25, 0.25, 0.25, 1.0); }
float4 PointPS() : COLOR0 { return float4(0.5, 0.5, 0.5, 1.0); }
technique Ambient { pass P0 { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 AmbientPS(); } }
technique Point { pass P0 { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PointPS(); } }
)";

void PutF32(std::vector<std::uint8_t>& out, float value) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + 4);
}

// One piece over the positions (and normals, when given) as a triangle list.
MeshBlockDesc Block(const std::vector<QVVector>& positions, const std::vector<QVVector>* normals,
                    const std::vector<std::uint16_t>& indices) {
    MeshBlockDesc block;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        for (const float v : {positions[i].x, positions[i].y, positions[i].z}) PutF32(block.vertexData, v);
        if (normals) {
            for (const float v : {(*normals)[i].x, (*normals)[i].y, (*normals)[i].z}) PutF32(block.vertexData, v);
        }
    }
    block.indices = indices;
    MeshDeclarationDesc declaration;
    declaration.elements = {{0, 0, meshdecl::FLOAT3, 0, meshdecl::POSITION, 0}};
    if (normals) declaration.elements.push_back({0, 12, meshdecl::FLOAT3, 0, meshdecl::NORMAL, 0});
    block.declarations = {declaration};
    MeshPieceDesc piece;
    piece.vertexCount = static_cast<std::uint32_t>(positions.size());
    piece.stride = normals ? 24 : 12;
    piece.triangleCount = static_cast<std::uint32_t>(indices.size() / 3);
    block.pieces = {piece};
    return block;
}

// Floor y = 0 over x -350..-50, z -150..150; the box x -210..-190, y 10..30,
// z -10..10; the light above and to the west of it, so its shadow falls
// east of it on the floor.
constexpr QVVector kBoxMin{-210, 10, -10}, kBoxMax{-190, 30, 10};
constexpr QVVector kLightPos{-240, 60, 0};

class GLShadowedScene : public render_test::Renderer {
protected:
    void SetUp() override {
        Renderer::SetUp();
        r_SetGfxShellFactory(HeadlessShell);
        Console("Windowed 1");
        ASSERT_TRUE(Start(render_test::Mode(kWidth, kHeight))) << "no GL 4.5 core context";
        content_.MakeFolder("effects");
        content_.MakeFolder("materials");
        content_.WriteFile("effects/floor.fx", kFloorEffect);
        MaterialDesc floor;
        floor.effect = "effects\\floor.fx";
        const std::vector<std::uint8_t> bytes = WriteMaterialFile(floor);
        content_.WriteFile("materials/floor.Mat00", std::string(bytes.begin(), bytes.end()));
        ASSERT_NE(GetFileMgr().AddTree(content_.Disk().c_str()), nullptr);
        const std::string archive = std::string(QV_TEST_BINARY_DIR) + "/bin/Drossvale.qvar";
        ASSERT_NE(GetFileMgr().AddTree(archive.c_str()), nullptr) << archive;
        // The renderer started before the archive was there.
        CShadowVolumeMaterial::Instance().Load();
        ASSERT_NE(CShadowVolumeMaterial::Instance().Get(), nullptr);

        ClientWorldDesc desc = MakeClientWorld(TwoRoomSectors({{-400, -50, -400}, {400, 200, 400}}, 0));
        RenderObjectSource floorObject;
        floorObject.mesh.inlineBlock =
            Block({{-350, 0, -150}, {-50, 0, -150}, {-350, 0, 150}, {-50, 0, 150}}, nullptr, {0, 2, 1, 1, 2, 3});
        floorObject.materials = {"materials\\floor.Mat00"};
        desc.render.objects.push_back(floorObject);
        // The volume's data names no material: it draws with the engine's.
        const ShadowVolumeMesh volume = shadow_test::BoxVolume(kBoxMin, kBoxMax);
        std::vector<QVVector> positions, normals;
        for (const ShadowVolumeVertex& v : volume.vertices) {
            positions.push_back(v.position);
            normals.push_back(v.normal);
        }
        RenderObjectSource volumeObject;
        volumeObject.mesh.inlineBlock =
            Block(positions, &normals, std::vector<std::uint16_t>(volume.indices.begin(), volume.indices.end()));
        volumeObject.materials = {"materials\\none.Mat00"};
        desc.render.objects.push_back(volumeObject);
        WorldBlockSource floorBlock = scene_test::SceneBlock({-350, 0, -150}, {-50, 0, 150});
        WorldBlockSource volumeBlock = scene_test::SceneBlock(kBoxMin, kBoxMax, 0, 1);
        volumeBlock.renderObject = 1;
        desc.render.bsps[0].nodes[0].blocks = {floorBlock, volumeBlock};
        ASSERT_TRUE(world_.Load(desc));

        light_ = &world_.AddLight(kLightPos, 400);
        light_->SetLightType(kLightPoint);
        light_->colour[0] = light_->colour[1] = light_->colour[2] = light_->colour[3] = 255;
        device_ = r_GetDevice().GetDevice();
        values_.push_back(std::make_unique<ConsoleInt>(g_CV_Light_ShadowVolume, 1.0f));
        values_.push_back(std::make_unique<ConsoleInt>(g_CV_LODShadows, 2.0f));
        values_.push_back(std::make_unique<ConsoleInt>(g_CV_Light_ShadowBlur, 0.0f));
        nearZ_ = std::make_unique<ConsoleFloat>(g_CV_NearZ, 1.0f);
    }
    void TearDown() override {
        values_.clear();
        nearZ_.reset();
        world_.Unload();
        CShadowVolumeMaterial::Instance().Release();
        Renderer::TearDown();
        GetFileMgr().Term();
    }

    // The frame seen from the camera looking down (screen up is +z), and
    // where the stencil count is not zero afterwards.
    struct Frame {
        std::vector<std::uint32_t> colour;
        std::vector<std::uint32_t> stencilMarked;
    };
    Frame Render(const QVVector& camera, std::int32_t zPass) {
        ConsoleInt mode(g_CV_Light_ShadowVolumeZPass, static_cast<float>(zPass));
        scene_test::CameraDesc view;
        view.desc.viewport[2] = kWidth;
        view.desc.viewport[3] = kHeight;
        view.At(camera).Turned({0.70710678f, 0, 0, 0.70710678f});
        Frame frame;
        EXPECT_EQ(device_->Clear(0, nullptr, gfx::clear::TARGET | gfx::clear::ZBUFFER | gfx::clear::STENCIL,
                                 0xFF000000u, 1.0f, 0),
                  gfx::OK);
        EXPECT_TRUE(r_GetDevice().BeginScene());
        EXPECT_TRUE(RenderScene(&view.desc));
        r_GetDevice().EndScene();
        frame.colour = gl_test::ReadBackBuffer(device_);
        MarkStencil();
        frame.stencilMarked = gl_test::ReadBackBuffer(device_);
        return frame;
    }

    // Red over every pixel whose stencil is not zero.
    void MarkStencil() {
        EXPECT_TRUE(r_GetDevice().BeginScene());
        gl_test::PaintNonZeroStencil(device_, kWidth, kHeight, 0xFFFF0000u);
        device_->SetRenderState(gfx::RS_STENCILFUNC, gfx::CMP_EQUAL);
        device_->SetRenderState(gfx::RS_ZENABLE, 1);
        r_GetDevice().EndScene();
    }

    static std::uint32_t At(const std::vector<std::uint32_t>& pixels, int x, int y) {
        return pixels.empty() ? 0 : pixels[static_cast<std::size_t>(y) * kWidth + x];
    }
    static std::uint32_t Red(std::uint32_t pixel) { return (pixel >> 16) & 0xFF; }

    TempFolder content_;
    scene_test::SceneWorld world_;
    CLightObject* light_ = nullptr;
    gfx::IDevice* device_ = nullptr;
    std::vector<std::unique_ptr<ConsoleInt>> values_;
    std::unique_ptr<ConsoleFloat> nearZ_;
};

// From (-200, 150, 0) the floor spans x -350..-50 over the width and z
// 150..-150 down the height: (-170, 0, 0), east of the box, is in its
// shadow at pixel (384, 240); (-280, 0, 0) at (149, 240) is lit.
constexpr QVVector kAbove{-200, 150, 0};
constexpr int kShadowX = 384, kLitX = 149, kRow = 240;

TEST_F(GLShadowedScene, TheShadowedFloorKeepsItsAmbientValueAndItsStencilCount) {
    light_->flags = 0;
    const Frame ambient = Render(kAbove, 0);
    ASSERT_EQ(ambient.colour.size(), std::size_t{kWidth} * kHeight);
    light_->flags = kFlagVisible;
    const Frame shadowed = Render(kAbove, 0);
    ASSERT_EQ(shadowed.colour.size(), std::size_t{kWidth} * kHeight);

    EXPECT_NEAR(static_cast<int>(Red(At(ambient.colour, kShadowX, kRow))), 64, 1);
    EXPECT_EQ(At(shadowed.colour, kShadowX, kRow), At(ambient.colour, kShadowX, kRow)) << "ambient only in the shadow";
    EXPECT_NEAR(static_cast<int>(Red(At(shadowed.colour, kLitX, kRow))), 191, 2) << "lit beside it";
    EXPECT_EQ(At(shadowed.stencilMarked, kShadowX, kRow), 0xFFFF0000u) << "counted into the stencil";
    EXPECT_NE(At(shadowed.stencilMarked, kLitX, kRow), 0xFFFF0000u);
}

TEST_F(GLShadowedScene, WithTheCameraOutsideEveryVolumeBothMethodsGiveOneImage) {
    const Frame robust = Render(kAbove, 0);
    const Frame fast = Render(kAbove, 3);
    ASSERT_EQ(robust.colour.size(), std::size_t{kWidth} * kHeight);
    EXPECT_EQ(fast.colour, robust.colour);
    EXPECT_EQ(fast.stencilMarked, robust.stencilMarked);
}

TEST_F(GLShadowedScene, WithTheCameraInsideTheVolumeOnlyTheRobustSettingIsRight) {
    // At (-170, 5, 0) the camera sits in the box's shadow, 5 above the floor
    // that fills its view: every pixel it sees is shadowed.
    const QVVector inside{-170, 5, 0};
    const Frame robust = Render(inside, 0);
    const Frame fast = Render(inside, 3);
    ASSERT_EQ(robust.colour.size(), std::size_t{kWidth} * kHeight);
    EXPECT_NEAR(static_cast<int>(Red(At(robust.colour, 320, 240))), 64, 1);
    EXPECT_GT(Red(At(fast.colour, 320, 240)), 150u) << "the depth-pass count starts inside the volume and misses it";
}

}  // namespace
