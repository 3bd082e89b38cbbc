// Shadow geometry as the content compilers write it: world shadow brushes
// become closed shadow blocks of their level, a model's shadow mesh is its
// reference 1, piece for piece with its mesh; the renderer's readers take
// both, and what cannot make a closed volume is refused with its line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/mesh/render_block.h"
#include "render/mesh/render_mesh_ref.h"
#include "render/models/model_render_data.h"
#include "render/support/shadow_block_mesh.h"
#include "render/world/render_world_data.h"
#include "support/byte_in_stream.h"
#include "support/material_fixture.h"
#include "tools/mesh/mesh_builder.h"
#include "tools/mesh/shadow_volume_block.h"
#include "tools/model/model_source.h"
#include "tools/model/model_writer.h"
#include "tools/world/world_render_builder.h"
#include "tools/world/world_source.h"

namespace {

using shadow_test::BoxShadow;
using shadow_test::ExpectClosed;
using shadow_test::PieceVolume;
using shadow_test::SignedVolume;

// Two sectors split at x 0: a shadow box in the west, a shadow wedge in the
// east, an ordinary box after 'shadow 0', and a door whose shadow box stays
// in the door's own space.
const char* const kShadowWorld =
    "model Main 1\n"
    "material floor\n"
    "box -64 -8 -64 64 0 64\n"
    "shadow 2\n"
    "box -40 0 -40 -20 16 -20\n"
    "wedge 20 0 20 40 16 40\n"
    "shadow 0\n"
    "box 0 0 0 8 8 8\n"
    "model Door\n"
    "movable 0 16 0\n"
    "material door\n"
    "shadow 1\n"
    "box -8 0 -1 8 32 1\n"
    "sectors -64 0 -64 64 32 64 0\n";

// Adds nothing of its own. The tests use it for the fixture's Device(), which the world and model
// readers take when they load what the compilers wrote.
class CompiledShadows : public material_test::Materials {};

// The node's shadow entries, each checked against the object it names.
std::vector<const WorldBlockSource*> ShadowBlocks(const RenderSectionSource& render, const RenderSectorNodeSource& node) {
    // The pointers returned point into node.blocks, so the render section must outlive them and
    // keep its block lists unchanged. The checks inside are EXPECTs because a function that
    // returns a value cannot use ASSERT.
    std::vector<const WorldBlockSource*> shadows;
    for (const WorldBlockSource& block : node.blocks) {
        // Level 0 marks ordinary geometry; any other level makes the block a shadow block.
        if (block.shadowLevel == 0) continue;
        shadows.push_back(&block);
        // A block reaches its triangles in two steps: renderObject picks the object in the
        // section, and piece picks the piece in that object's inline block.
        const RenderObjectSource& object = render.objects[block.renderObject];
        EXPECT_EQ(object.materials, std::vector<std::string>{kWorldShadowMaterial});
        EXPECT_EQ(object.mesh.inlineBlock.pieces[block.piece].stride, kShadowVertexStride);
    }
    return shadows;
}

// Follows the same three shadows twice: first in the built section, where their geometry is
// measured, then through the writer's bytes and the reader, where just their order and levels are
// looked at.
TEST_F(CompiledShadows, ShadowBrushesBecomeClosedBlocksOfTheirLevel) {
    CompiledWorldSource compiled;
    std::string error;
    ASSERT_TRUE(CompileWorldSource(kShadowWorld, compiled, error)) << error;
    ASSERT_EQ(compiled.shadows.size(), 3u) << "the box after 'shadow 0' casts none";
    const RenderSectionSource render =
        BuildWorldRenderSection(compiled.world, compiled.materials, compiled.sectors, compiled.shadows);

    // Bsp 0 is Main, with one node for each side of x 0, and bsp 1 is the door. The door's box
    // runs from y 0 to 32 in the source, and 'movable 0 16 0' puts its origin at y 16, so it is
    // expected from -16 to 16. The wedge fills half of its box: 20 * 16 * 20 / 2 = 3200.
    const struct {
        std::uint32_t bsp, node;
        std::uint32_t level;
        QVVector boxMin, boxMax;
        double volume;
    } expected[] = {
        {0, 0, 2, {-40, 0, -40}, {-20, 16, -20}, 20.0 * 16 * 20},
        {0, 1, 2, {20, 0, 20}, {40, 16, 40}, 20.0 * 16 * 20 / 2},
        {1, 0, 1, {-8, -16, -1}, {8, 16, 1}, 16.0 * 32 * 2},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(testing::Message() << "bsp " << e.bsp << " node " << e.node);
        const std::vector<const WorldBlockSource*> shadows = ShadowBlocks(render, render.bsps[e.bsp].nodes[e.node]);
        ASSERT_EQ(shadows.size(), 1u);
        const WorldBlockSource& block = *shadows[0];
        EXPECT_EQ(block.shadowLevel, e.level);
        // Corners cut from planes may miss the brush's numbers by a hair.
        for (const auto& [got, want] : {std::pair{block.boxMin, e.boxMin}, std::pair{block.boxMax, e.boxMax}}) {
            EXPECT_NEAR(got.x, want.x, 1e-4f);
            EXPECT_NEAR(got.y, want.y, 1e-4f);
            EXPECT_NEAR(got.z, want.z, 1e-4f);
        }
        const MeshBlockDesc& mesh = render.objects[block.renderObject].mesh.inlineBlock;
        const ShadowVolumeMesh volume = PieceVolume(mesh, mesh.pieces[block.piece]);
        ExpectClosed(volume);
        // Closed and facing out: the brush's own volume from any point.
        EXPECT_NEAR(SignedVolume(volume, {0, 0, 0}), e.volume, 0.5);
        // The second point catches an open mesh, whose signed volume would shift with the point it
        // is measured from. A mesh wound inside out would give a negative volume. The slack of 0.5
        // is small beside the least volume here, 16 * 32 * 2 = 1024.
        EXPECT_NEAR(SignedVolume(volume, {100, -50, 30}), e.volume, 0.5);
        for (const ShadowVolumeVertex& corner : volume.vertices) EXPECT_NEAR(corner.normal.Mag(), 1.0f, 1e-5f);
    }

    // The reader sorts the shadow blocks first and counts them.
    CWorldRecordWriter writer;
    WriteRenderSection(writer, render);
    CRenderWorldData data;
    ByteInStream stream(writer.Bytes());
    ASSERT_TRUE(data.Load(stream, &Device()));
    for (const auto& e : expected) {
        const RenderSectorNode& node = data.GetBsp(e.bsp)->nodes[e.node];
        // With exactly one shadow block, it sits at index 0 and the ordinary blocks start at 1,
        // which the loop below relies on.
        ASSERT_EQ(node.shadowBlockCount, 1u);
        EXPECT_EQ(node.blocks[0].shadowLevel, e.level);
        // More than one block also means that the loop below has something to check.
        EXPECT_GT(node.blockCount, 1u) << "the ordinary geometry stays";
        for (std::uint32_t b = 1; b < node.blockCount; ++b) EXPECT_EQ(node.blocks[b].shadowLevel, 0u);
    }
    data.Term();
}

TEST_F(CompiledShadows, WhatMakesNoClosedShadowIsRefusedWithItsLine) {
    const struct {
        const char* source;
        const char* message;
    } cases[] = {
        // Four planes leave the brush open along z: its faces end at the far
        // bound with no cap to meet them.
        {"model M 1\nmaterial m\nshadow 1\nbrush 1 0 0 1 -1 0 0 1 0 1 0 1 0 -1 0 1\n",
         "line 4: the shadow brush is no closed mesh: edge ("},
        {"model M 1\nshadow 256\n", "line 2: shadow levels are 0-255"},
        {"model M 1\nshadow -1\n", "line 2: "},
        {"shadow 1\n", "line 1: no model yet"},
        {"model M 1\nshadow\n", "line 2: a word is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        CompiledWorldSource compiled;
        std::string error;
        EXPECT_FALSE(CompileWorldSource(c.source, compiled, error));
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
    // The open edge is named by its two ends.
    CompiledWorldSource compiled;
    std::string error;
    // Compiled again for the rest of the message: the prefix in the table stops at "edge (", and
    // this looks for the words after the two ends without fixing their coordinates.
    EXPECT_FALSE(CompileWorldSource(cases[0].source, compiled, error));
    EXPECT_NE(error.find("has no partner"), std::string::npos) << error;
}

// Two nodes: a piece on both (skinned), then one on the arm alone (rigid).
const char* const kShadowModel =
    "node root - 0 0 0 0 0 0 0 1\n"
    "node arm root 0 0 10 0 0 0 0 1\n"
    "piece body\n"
    "lod 0 0 0 1 0 1\n"
    "renderpiece 0 root arm\n"
    "renderbox root -1 -1 -1 1 1 1\n"
    "renderbox arm -1 -1 9 1 1 11\n"
    "renderpiece 1 arm\n"
    "renderbox arm -2 -2 12 2 2 14\n"
    "shadow\n";

TEST_F(CompiledShadows, AModelShadowMeshIsReferenceOnePieceForPiece) {
    ModelDesc desc;
    std::string error;
    ASSERT_TRUE(CompileModelSource(kShadowModel, desc, error)) << error;
    CModelRenderData data;
    ByteInStream stream(desc.renderData);
    ASSERT_TRUE(data.Load(stream, Device()));
    // Reference 0 is the mesh and reference 1 its shadow, so both must be there before GetRef(1)
    // is used.
    ASSERT_EQ(data.GetRefCount(), 2u);
    const RenderBlock* const mesh = data.GetRef(0)->GetInlineBlock();
    const RenderBlock* const shadow = data.GetRef(1)->GetInlineBlock();
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->GetMaterialCount(), 2u) << "both shadow slots";
    ASSERT_EQ(shadow->GetPieceCount(), mesh->GetPieceCount());

    // The piece with boxes on root and arm is expected in slot 0 with bones 0 and 1, the piece on
    // the arm alone in slot 1 with bone 1. Bone numbers follow the order of the node commands, and
    // boxes counts the renderbox commands of each piece.
    const struct {
        std::uint16_t slot;
        std::vector<std::uint8_t> bones;
        std::uint32_t boxes;
    } expected[] = {{0, {0, 1}, 2}, {1, {1}, 1}};
    for (std::uint32_t p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        const RenderPiece& piece = shadow->GetPieces()[p];
        EXPECT_EQ(piece.materialIndex, expected[p].slot);
        // Both pieces have the skinned stride, even the one that hangs on a single node.
        EXPECT_EQ(piece.stride, kSkinnedShadowVertexStride);
        ASSERT_EQ(piece.boneCount, expected[p].bones.size());
        for (std::size_t b = 0; b < expected[p].bones.size(); ++b) EXPECT_EQ(piece.boneNodes[b], expected[p].bones[b]);
        // A box: 12 faces of 3 corners, 18 edges of 2 triangles.
        EXPECT_EQ(piece.vertexCount, 36u * expected[p].boxes);
        // 12 face triangles and 18 * 2 = 36 edge triangles make 48 a box, so the first piece has
        // 96 and the second 48.
        EXPECT_EQ(piece.triangleCount, 48u * expected[p].boxes);
    }
    data.Destroy();

    // Without the command the model has no shadow mesh.
    const std::string plain(kShadowModel, std::string(kShadowModel).rfind("shadow\n"));
    // plain is the source cut off before its closing shadow command. desc still holds the first
    // model, so the single reference below also shows that compiling replaces the old render data.
    ASSERT_TRUE(CompileModelSource(plain, desc, error)) << error;
    ByteInStream again(desc.renderData);
    ASSERT_TRUE(data.Load(again, Device()));
    EXPECT_EQ(data.GetRefCount(), 1u);
    data.Destroy();
}

TEST_F(CompiledShadows, AModelShadowIsRefusedWithItsLine) {
    const struct {
        std::string source;
        const char* message;
    } cases[] = {
        {std::string(kShadowModel) + "shadow\n", "line 11: the mesh casts shadows already (line 10)"},
        {"node root - 0 0 0 0 0 0 0 1\nshadow\n", "line 2: a shadow needs render pieces"},
        {"node root - 0 0 0 0 0 0 0 1\nshadow 0\n", "line 2: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        ModelDesc desc;
        std::string error;
        EXPECT_FALSE(CompileModelSource(c.source, desc, error));
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
}

TEST(ShadowBlockBuilder, SkinnedCornersCarryTheirSlotWithTheWholeWeight) {
    CShadowBlockBuilder builder(true);
    // 4 and 7 are the nodes of the piece, and the second argument of Add is a place in that list,
    // not a node number. The first box therefore hangs on node 4 through slot 0, the second on
    // node 7 through slot 1.
    builder.BeginPiece(0, {4, 7});
    ASSERT_TRUE(builder.Add(BoxShadow({0, 0, 0}, {1, 1, 1}), 0));
    ASSERT_TRUE(builder.Add(BoxShadow({0, 0, 2}, {1, 1, 3}), 1));
    const MeshBlockDesc block = builder.Take(2);
    ASSERT_EQ(block.pieces.size(), 1u);
    const MeshPieceDesc& piece = block.pieces[0];
    EXPECT_EQ(piece.boneNodes, (std::vector<std::uint8_t>{4, 7}));
    const std::vector<shadow_test::BlockCorner> corners = shadow_test::PieceCorners(block, piece);
    ASSERT_EQ(corners.size(), 72u);
    for (std::size_t v = 0; v < corners.size(); ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(corners[v].slots[0], v < 36 ? 0 : 1);
        EXPECT_EQ(corners[v].weights[0], 1.0f);
        // Each corner follows a single node, so nothing may be left for the other three weights.
        EXPECT_EQ(corners[v].weights[1] + corners[v].weights[2] + corners[v].weights[3], 0.0f);
        // The first box spans z 0 to 1 and the second z 2 to 3, so z alone tells which box a
        // corner was taken from.
        EXPECT_EQ(corners[v].vertex.position.z >= 2.0f, v >= 36) << "the second box's indices follow its own corners";
    }
    const ShadowVolumeMesh both = PieceVolume(block, piece);
    ExpectClosed(both);
    // Two separate unit cubes in one piece: 1 + 1 = 2.
    EXPECT_NEAR(SignedVolume(both, {5, 5, 5}), 2.0, 1e-4);
    ASSERT_EQ(block.declarations.size(), 1u);
    EXPECT_EQ(block.declarations[0].elements.back().usage, meshdecl::BLENDWEIGHT);
}

TEST(ShadowBlockBuilder, APieceThatWouldPassSixteenBitIndicesContinuesInANewOne) {
    const ShadowVolumeMesh box = BoxShadow({0, 0, 0}, {1, 1, 1});
    // Rounds down to 1820 boxes, or 65520 corners. One more box would need 65556, beyond the 65536
    // that a 16-bit index can reach.
    const std::uint32_t fit = 65536 / 36;  // boxes a piece can index
    CShadowBlockBuilder builder(false);
    builder.BeginPiece(0);
    // Runs fit + 1 times, so the last box is the first one that no longer fits.
    for (std::uint32_t i = 0; i <= fit; ++i) ASSERT_TRUE(builder.Add(box));
    const MeshBlockDesc block = builder.Take(1);
    ASSERT_EQ(block.pieces.size(), 2u);
    EXPECT_EQ(block.pieces[0].vertexCount, fit * 36);
    EXPECT_EQ(block.pieces[1].vertexCount, 36u);
    EXPECT_EQ(block.pieces[1].firstVertex, fit * 36);
    // The draw adds baseVertex to each index, so the indices can start again at 0 while the
    // corners lie at 65520 in the shared vertices.
    EXPECT_EQ(block.pieces[1].baseVertex, fit * 36);
    // The box moves to the new piece whole, faces and edge triangles together, so that piece is
    // closed by itself.
    ExpectClosed(PieceVolume(block, block.pieces[1]));
    EXPECT_EQ(block.indices[block.pieces[1].startIndex], 0u) << "counted from the new piece's first corner";
}

}  // namespace
