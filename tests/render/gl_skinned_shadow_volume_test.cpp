// The engine's model shadow-volume effects from the sample archive, on the
// GL device: a two-node piece's shadow mesh, written by the content
// compilers' block builder in the bind pose, is posed by
// "mModelObjectNodes" in the vertex shader and marks the stencil where the
// rigid effect marks it for the same volumes posed on the CPU.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/manager/file_mgr.h"
#include "platform/gfx/gl/gl_shell.h"
#include "qv_math_rotation.h"
#include "render/device/d3d_device.h"
#include "render/effects/effect.h"
#include "render/effects/global_shader_params.h"
#include "render/effects/shader_mgr.h"
#include "render/scene/shadows/shadow_volume_pass.h"
#include "render/support/renderer_fixture.h"
#include "render/support/shadow_block_mesh.h"
#include "render/support/shadow_effect_view.h"
#include "support/gl_test_util.h"
#include "tools/mesh/mesh_builder.h"
#include "tools/mesh/shadow_volume_block.h"

namespace {

using namespace gfx;

constexpr std::uint32_t kWidth = 640, kHeight = 480;
constexpr std::uint32_t kRed = 0xFFFF0000u;

gfx::IShell* HeadlessShell(PlatformWindowHandle) { return gfx::gl::CreateHeadlessShell(); }

struct RigidVertex {
    float x, y, z, nx, ny, nz;
};

// A pose of the two nodes: node 0 lifted, node 1 turned a quarter about z
// and lowered, so both places and normals change.
QVMatrix34 NodePose(int node, bool posed) {
    QVMatrix34 m = QVMatrix34::Identity();
    if (!posed) return m;
    if (node == 0) {
        m.At(1, 3) = 1.0f;
        return m;
    }
    m.At(0, 0) = 0.0f;
    m.At(0, 1) = -1.0f;
    m.At(1, 0) = 1.0f;
    m.At(1, 1) = 0.0f;
    m.At(1, 3) = -2.5f;
    return m;
}

class GLSkinnedShadowVolume : public render_test::Renderer {
protected:
    void SetUp() override {
        Renderer::SetUp();
        r_SetGfxShellFactory(HeadlessShell);
        Console("Windowed 1");
        ASSERT_TRUE(Start(render_test::Mode(kWidth, kHeight))) << "no GL 4.5 core context";
        const std::string archive = std::string(QV_TEST_BINARY_DIR) + "/bin/Drossvale.qvar";
        ASSERT_NE(GetFileMgr().AddTree(archive.c_str()), nullptr) << archive;
        device_ = r_GetDevice().GetDevice();
        for (const auto& [name, effect] : {std::pair{"ShadowVolume.fx", &rigid_},
                                           std::pair{"ShadowVolumeSkeletal.fx", &skinned_},
                                           std::pair{"ShadowVolumeSkeletalRigid.fx", &oneNode_}}) {
            char path[260] = {};
            MakeEngineFilePath(kEngineFileShader, name, path, sizeof(path));
            *effect = CShaderMgr::Instance().LoadEffect(path);
            ASSERT_NE(*effect, nullptr) << name;
        }
        const VertexElement rigid[] = {{0, 0, DECLTYPE_FLOAT3, 0, DECLUSAGE_POSITION, 0},
                                       {0, 12, DECLTYPE_FLOAT3, 0, DECLUSAGE_NORMAL, 0},
                                       DeclEnd()};
        ASSERT_EQ(device_->CreateVertexDeclaration(rigid, &rigidDecl_), OK);
        const VertexElement skinned[] = {{0, 0, DECLTYPE_FLOAT3, 0, DECLUSAGE_POSITION, 0},
                                         {0, 12, DECLTYPE_FLOAT3, 0, DECLUSAGE_NORMAL, 0},
                                         {0, 24, DECLTYPE_UBYTE4, 0, DECLUSAGE_BLENDINDICES, 0},
                                         {0, 28, DECLTYPE_FLOAT4, 0, DECLUSAGE_BLENDWEIGHT, 0},
                                         DeclEnd()};
        ASSERT_EQ(device_->CreateVertexDeclaration(skinned, &skinnedDecl_), OK);

        // One piece on nodes 0 and 1, a box on each, as the model compiler
        // writes a piece of several bone nodes.
        CShadowBlockBuilder builder(true);
        builder.BeginPiece(0, {0, 1});
        ASSERT_TRUE(builder.Add(shadow_test::BoxShadow({-1.5f, -0.5f, 4}, {-0.5f, 0.5f, 5}), 0));
        ASSERT_TRUE(builder.Add(shadow_test::BoxShadow({0.5f, -0.5f, 4}, {1.5f, 0.5f, 5}), 1));
        block_ = builder.Take(2);
        ASSERT_EQ(block_.pieces.size(), 1u);
        ASSERT_EQ(block_.pieces[0].stride, kSkinnedShadowVertexStride);
    }

    void TearDown() override {
        for (IVertexDeclaration* decl : {rigidDecl_, skinnedDecl_}) {
            if (decl) decl->Release();
        }
        Renderer::TearDown();
        GetFileMgr().Term();
    }

    void SetPose(bool posed) {
        sp::mModelObjectNodes.BeginBatch();
        for (int node = 0; node < 2; ++node) {
            const QVMatrix34 m = NodePose(node, posed);
            ShaderMatrix3x4 shader;
            std::memcpy(shader.data(), m.m, sizeof(m.m));
            sp::mModelObjectNodes.SetElement(static_cast<std::uint32_t>(node), shader);
        }
        sp::mModelObjectNodes.EndBatch();
    }

    // The piece's corners placed on the CPU: by each corner's own node, or
    // by node 0 for all.
    std::vector<RigidVertex> PosedOnTheCpu(bool posed, bool firstNodeOnly) const {
        const std::vector<shadow_test::BlockCorner> corners = shadow_test::PieceCorners(block_, block_.pieces[0]);
        std::vector<RigidVertex> out;
        for (const std::uint16_t index : block_.indices) {
            const shadow_test::BlockCorner& corner = corners[index];
            const QVMatrix34 m = NodePose(firstNodeOnly ? 0 : corner.slots[0], posed);
            const QVVector p = m.Apply(corner.vertex.position);
            const QVVector n = m.Apply3x3(corner.vertex.normal);
            out.push_back({p.x, p.y, p.z, n.x, n.y, n.z});
        }
        return out;
    }

    // The volumes from a light at (3, 0, 0), the eye at the origin, a wall
    // at z 10 behind them; red where the stencil count is not zero.
    template <typename Draw>
    std::vector<std::uint32_t> Shadowed(CEffect* effect, IVertexDeclaration* decl, std::uint32_t technique,
                                        const Draw& draw) {
        shadow_test::UseView({0, 0, 0}, kWidth, kHeight);
        sp::vObjectSpaceLightPos = ShaderFloat3{3, 0, 0};

        const float wallDepth = shadow_test::WallDepth(10.0f, 0.0f);
        EXPECT_EQ(device_->Clear(0, nullptr, clear::TARGET | clear::ZBUFFER | clear::STENCIL, 0xFF000000u, wallDepth, 0),
                  OK);
        EXPECT_TRUE(r_GetDevice().BeginScene());
        device_->SetRenderState(RS_ZENABLE, 1);
        device_->SetRenderState(RS_ZFUNC, CMP_LESS);
        device_->SetVertexDeclaration(decl);
        std::uint32_t passes = 0;
        EXPECT_TRUE(effect->Begin(technique, 0, &passes));
        for (std::uint32_t pass = 0; pass < passes; ++pass) {
            EXPECT_TRUE(effect->BeginPass(pass));
            effect->CommitChanges();
            EXPECT_EQ(draw(), OK);
            effect->EndPass();
        }
        effect->End();

        gl_test::PaintNonZeroStencil(device_, kWidth, kHeight, kRed);
        r_GetDevice().EndScene();
        return gl_test::ReadBackBuffer(device_);
    }

    std::vector<std::uint32_t> Skinned(CEffect* effect, std::uint32_t technique) {
        const MeshPieceDesc& piece = block_.pieces[0];
        return Shadowed(effect, skinnedDecl_, technique, [&] {
            return device_->DrawIndexedPrimitiveUP(PT_TRIANGLELIST, 0, piece.vertexCount, piece.triangleCount,
                                                   block_.indices.data(), FMT_INDEX16, block_.vertexData.data(),
                                                   piece.stride);
        });
    }

    std::vector<std::uint32_t> Rigid(const std::vector<RigidVertex>& vertices, std::uint32_t technique) {
        return Shadowed(rigid_, rigidDecl_, technique, [&] {
            return device_->DrawPrimitiveUP(PT_TRIANGLELIST, static_cast<std::uint32_t>(vertices.size() / 3),
                                            vertices.data(), sizeof(RigidVertex));
        });
    }

    static std::size_t Marked(const std::vector<std::uint32_t>& pixels) {
        std::size_t marked = 0;
        for (const std::uint32_t pixel : pixels) marked += pixel == kRed ? 1 : 0;
        return marked;
    }
    // Pixels marked in one image only; the two placements round apart by a
    // hair, so only the odd pixel along an outline may differ.
    static std::size_t Differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
        std::size_t differing = 0;
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) differing += (a[i] == kRed) != (b[i] == kRed) ? 1 : 0;
        return differing;
    }

    IDevice* device_ = nullptr;
    CEffect* rigid_ = nullptr;
    CEffect* skinned_ = nullptr;
    CEffect* oneNode_ = nullptr;
    IVertexDeclaration* rigidDecl_ = nullptr;
    IVertexDeclaration* skinnedDecl_ = nullptr;
    MeshBlockDesc block_;
};

TEST_F(GLSkinnedShadowVolume, APosedPieceShadowsWhereItsPosedVolumesWould) {
    const std::size_t kTolerance = 64;
    for (const std::uint32_t technique : {kShadowPassDepthFail, kShadowPassDepthPass}) {
        SCOPED_TRACE(technique);
        SetPose(true);
        const std::vector<std::uint32_t> skinned = Skinned(skinned_, technique);
        const std::vector<std::uint32_t> reference = Rigid(PosedOnTheCpu(true, false), technique);
        ASSERT_EQ(skinned.size(), std::size_t{kWidth} * kHeight);
        EXPECT_GT(Marked(reference), 5000u);
        EXPECT_LE(Differing(skinned, reference), kTolerance);
        // The pose moved the shadows: the bind pose marks elsewhere.
        EXPECT_GT(Differing(reference, Rigid(PosedOnTheCpu(false, false), technique)), 1000u);
    }
}

TEST_F(GLSkinnedShadowVolume, TheSingleNodeEffectPlacesEveryCornerByTheFirstNode) {
    SetPose(true);
    const std::vector<std::uint32_t> oneNode = Skinned(oneNode_, kShadowPassDepthFail);
    const std::vector<std::uint32_t> reference = Rigid(PosedOnTheCpu(true, true), kShadowPassDepthFail);
    ASSERT_EQ(oneNode.size(), std::size_t{kWidth} * kHeight);
    EXPECT_GT(Marked(reference), 5000u);
    EXPECT_LE(Differing(oneNode, reference), std::size_t{64});
    // Each corner by its own node is another shadow.
    EXPECT_GT(Differing(oneNode, Rigid(PosedOnTheCpu(true, false), kShadowPassDepthFail)), 1000u);
}

}  // namespace
