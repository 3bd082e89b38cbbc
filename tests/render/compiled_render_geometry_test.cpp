// What the content compilers write for the renderer, read back by its own
// readers on the recording device: blocks from the block builder, a
// compiled world's render section, and the sample model's mesh.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include <cstring>
#include <string>
#include <vector>

#include "objects/instances/model_instance.h"
#include "objects/models/model.h"
#include "objects/models/model_db.h"
#include "objects/models/model_render_data.h"
#include "render/mesh/render_block.h"
#include "render/mesh/render_mesh_ref.h"
#include "render/mesh/section_carver.h"
#include "render/models/model_render_data.h"
#include "render/world/render_world_data.h"
#include "support/byte_in_stream.h"
#include "support/material_fixture.h"
#include "tools/mesh/mesh_builder.h"
#include "tools/world/world_render_builder.h"
#include "tools/world/world_source.h"

namespace {

// Builds geometry with the content tools and checks it in two ways: on the description itself, and
// after writing it to bytes that the renderer's readers load. Mesh blocks take the short path from
// the block builder through ReadRef; worlds are compiled from a text source into sectors, render
// objects and blocks, then partly written out and loaded. The area, box and edge checks decode
// positions from the raw vertex bytes, so they judge what would be drawn and not what the compiler
// meant to draw. The tests share a fixture that lends the readers memory and clears the
// process-wide model state afterwards.
std::vector<LitVertex> Quad(float x) {
    std::vector<LitVertex> quad(4);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        quad[i].position = {x + corners[i][0], corners[i][1], 0};
        quad[i].normal = {0, 0, 1};
    }
    return quad;
}

// A position is the first three floats of a vertex, whatever follows it, so this works for both
// vertex layouts given the right stride. The copy avoids reading floats through a byte pointer
// that may not be aligned. `vertex` counts from the start of the block, not of a piece, and must
// lie inside the block.
QVVector VertexAt(const MeshBlockDesc& block, std::uint32_t vertex, std::uint32_t stride) {
    float xyz[3];
    std::memcpy(xyz, block.vertexData.data() + std::size_t{vertex} * stride, sizeof(xyz));
    return {xyz[0], xyz[1], xyz[2]};
}

class CompiledGeometry : public material_test::Materials {
protected:
    // The reader hook and the model database are process-wide, so a test that loads a model must
    // not leave them to the next. Both are dealt with before the base class tears down what it set
    // up.
    void TearDown() override {
        model_SetRenderDataReader(nullptr);
        CModelDB::Instance().Shutdown();
        Materials::TearDown();
    }

    // The reference read as an inline block; the block stays the caller's
    // until `ref` is released.
    bool ReadRef(RenderMeshRef& ref, const MeshRefDesc& desc) {
        // The stream lives only for this call, so a reference that was read must not depend on it
        // afterwards.
        ByteInStream stream(WriteMeshRef(desc));
        return ref.Read(stream, room_, Device());
    }

    // Has to stay declared before room_, whose initializer takes this buffer's address and size,
    // and must not be resized while room_ is in use.
    std::vector<unsigned char> section_ = std::vector<unsigned char>(4096);
    CSectionCarver room_{section_.data(), section_.size()};
};

TEST_F(CompiledGeometry, APieceThatWouldPassSixteenBitIndicesGoesOnInANewPieceTheReaderTakes) {
    CMeshBlockBuilder builder(false);
    builder.BeginPiece(1);
    // 16384 quads of 4 vertices fill a piece exactly: 65536 vertices, numbered 0 to 65535. The one
    // quad more, 16385 in all, can't be reached by a 16-bit index any longer.
    constexpr std::uint32_t kQuads = 65536 / 4 + 1;
    // Quad i spans x from i to i + 1, so a piece's box tells which quads went into it.
    for (std::uint32_t i = 0; i < kQuads; ++i) builder.AddPolygon(Quad(static_cast<float>(i)));
    ASSERT_EQ(builder.PieceCount(), 2u);
    const std::vector<QVBox> boxes = builder.PieceBoxes();
    MeshRefDesc desc;
    desc.materialCount = 2;
    desc.inlineBlock = builder.Take(2);
    const std::vector<MeshPieceDesc>& pieces = desc.inlineBlock.pieces;
    EXPECT_EQ(pieces[0].vertexCount, 65536u);
    EXPECT_EQ(pieces[1].firstVertex, 65536u);
    // The second piece's indices start over from 0 and are offset by this base, which is how they
    // fit in 16 bits again.
    EXPECT_EQ(pieces[1].baseVertex, 65536u);
    EXPECT_EQ(pieces[1].triangleCount, 2u);
    // The piece opened by the overflow keeps the material that BeginPiece was given.
    EXPECT_EQ(pieces[1].materialIndex, 1u);
    // The first piece ends with quad 16383, which reaches x = 16384; the second holds quad 16384
    // alone, from there to 16385. No quad is split or lost at the change.
    EXPECT_EQ(boxes[0].max.x, 16384.0f);
    EXPECT_EQ(boxes[1].min.x, 16384.0f);
    EXPECT_EQ(boxes[1].max.x, 16385.0f);

    RenderMeshRef ref;
    ASSERT_TRUE(ReadRef(ref, desc)) << "every index lies in its piece's vertices";
    EXPECT_EQ(ref.GetInlineBlock()->GetPieceCount(), 2u);
    EXPECT_EQ(ref.GetInlineBlock()->GetPieces()[1].stride, kLitVertexStride);
    // Given back while the fixture's device and `desc` are both still alive.
    ref.Release();
}

TEST_F(CompiledGeometry, SkinnedBoxesCarryTheirBonesSlot) {
    CMeshBlockBuilder builder(true);
    builder.BeginPiece(0, {3, 5});
    AddBoxFaces(builder, {-1, -2, -3}, {1, 2, 3}, 1);
    MeshRefDesc desc;
    desc.inlineBlock = builder.Take(1);
    ASSERT_EQ(desc.inlineBlock.pieces.size(), 1u);
    // Six faces with four corners each give 24 vertices, as corners aren't shared between faces;
    // two triangles a face give 12.
    EXPECT_EQ(desc.inlineBlock.pieces[0].vertexCount, 24u);
    EXPECT_EQ(desc.inlineBlock.pieces[0].triangleCount, 12u);
    // Byte 32 of a skinned vertex holds the slot in the piece's own bone list, not the node's
    // number. The box was added with slot 1, which the list {3, 5} resolves to node 5, as checked
    // below.
    for (std::uint32_t v = 0; v < 24; ++v) EXPECT_EQ(desc.inlineBlock.vertexData[v * kSkinnedVertexStride + 32], 1) << v;
    RenderMeshRef ref;
    ASSERT_TRUE(ReadRef(ref, desc));
    const RenderPiece& piece = ref.GetInlineBlock()->GetPieces()[0];
    EXPECT_EQ(piece.stride, kSkinnedVertexStride);
    ASSERT_EQ(piece.boneCount, 2u);
    EXPECT_EQ(piece.boneNodes[1], 5u);
    ref.Release();
}

// Two sectors cut at x 0; the floor's lower face lies below both, so it goes
// to the nearer; a clip brush and a clip model draw nothing.
constexpr char kTwoRoomWorld[] =
    "model Main 1\n"
    "material materials\\floor.Mat00\n"
    "box -100 -10 -100 100 0 100\n"
    "material materials\\wall.Mat00\n"
    "box -100 0 -100 -90 50 100\n"
    "box 90 0 -100 100 50 100\n"
    "material -\n"
    "box -20 0 -20 20 30 20\n"
    "model Door\n"
    "movable 0 20 0\n"
    "material materials\\door.Mat00\n"
    "box -5 0 -1 5 40 1\n"
    "model Clip\n"
    "box 50 0 50 60 10 60\n"
    "sectors -90 0 -100 90 50 100 0\n";

// Half the length of the two edges' cross product, so winding doesn't matter and a collapsed
// triangle gives 0.
float TriangleArea(const QVVector& a, const QVVector& b, const QVVector& c) {
    const QVVector ab = b - a, ac = c - a;
    const QVVector n(ab.y * ac.z - ab.z * ac.y, ab.z * ac.x - ab.x * ac.z, ab.x * ac.y - ab.y * ac.x);
    return 0.5f * std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
}

// The area the compiled source asks to be drawn, for comparison with the areas of the built
// pieces. Each polygon is summed as a fan around its first vertex, which is right for convex
// polygons only.
float DrawnArea(const BspSource& bsp) {
    float area = 0;
    for (const BspSourcePoly& poly : bsp.polys) {
        // Polygons without a render material, such as those of a clip brush, count for nothing
        // here, as they get no geometry either.
        if (poly.material == kNoRenderMaterial) continue;
        for (std::size_t i = 2; i < poly.vertexIndices.size(); ++i) {
            area += TriangleArea(bsp.vertices[poly.vertexIndices[0]], bsp.vertices[poly.vertexIndices[i - 1]],
                                 bsp.vertices[poly.vertexIndices[i]]);
        }
    }
    return area;
}

// The same sum over a piece's index triples. The indices count from the piece's base vertex, so it
// is added before the vertex is looked up.
float PieceArea(const MeshBlockDesc& block, const MeshPieceDesc& piece) {
    float area = 0;
    for (std::uint32_t t = 0; t < piece.triangleCount; ++t) {
        QVVector corners[3];
        for (std::uint32_t c = 0; c < 3; ++c) {
            corners[c] = VertexAt(block, piece.baseVertex + block.indices[piece.startIndex + t * 3 + c], piece.stride);
        }
        area += TriangleArea(corners[0], corners[1], corners[2]);
    }
    return area;
}

TEST_F(CompiledGeometry, ACompiledWorldGivesEachSectorAndWorldModelItsGeometry) {
    CompiledWorldSource compiled;
    std::string error;
    ASSERT_TRUE(CompileWorldSource(kTwoRoomWorld, compiled, error)) << error;
    EXPECT_EQ(compiled.materials,
              (std::vector<std::string>{"materials\\floor.Mat00", "materials\\wall.Mat00", "materials\\door.Mat00"}));
    const ClientWorldDesc client = MakeRenderedClientWorld(compiled.world, compiled.materials, compiled.sectors);
    const RenderSectionSource& render = client.render;
    // One entry per world model in the source: Main, Door and Clip. The clip model keeps its entry
    // though it draws nothing; its node just has no blocks.
    ASSERT_EQ(render.bsps.size(), 3u);
    EXPECT_EQ(render.mainIndex, 0u);
    ASSERT_EQ(render.bsps[0].nodes.size(), 2u);
    EXPECT_EQ(client.sectors.sectors[1].renderNodeIndex, 1u);
    ASSERT_EQ(render.objects.size(), 3u) << "one per sector, one for the door, none for the clip model";
    EXPECT_TRUE(render.bsps[2].nodes[0].blocks.empty());

    // Nothing drawn is lost: the main world's surface is all in its
    // sectors' objects, each piece has the box of its vertices.
    float mainArea = 0;
    for (const RenderSectorNodeSource& node : render.bsps[0].nodes) {
        ASSERT_FALSE(node.blocks.empty());
        const RenderObjectSource& object = render.objects[node.blocks[0].renderObject];
        EXPECT_EQ(object.materials.size(), 2u) << "floor and wall";
        EXPECT_EQ(node.blocks.size(), object.mesh.inlineBlock.pieces.size());
        for (const WorldBlockSource& block : node.blocks) {
            // A sector's blocks share one render object and differ in the piece they name.
            EXPECT_EQ(block.renderObject, node.blocks[0].renderObject);
            const MeshPieceDesc& piece = object.mesh.inlineBlock.pieces[block.piece];
            mainArea += PieceArea(object.mesh.inlineBlock, piece);
            // Starts from a real vertex: a box starting at zero would take in the origin even
            // where the piece doesn't reach it.
            QVBox box{VertexAt(object.mesh.inlineBlock, piece.firstVertex, piece.stride),
                      VertexAt(object.mesh.inlineBlock, piece.firstVertex, piece.stride)};
            for (std::uint32_t v = piece.firstVertex; v < piece.firstVertex + piece.vertexCount; ++v) {
                VectorMinInto(box.min, VertexAt(object.mesh.inlineBlock, v, piece.stride));
                VectorMaxInto(box.max, VertexAt(object.mesh.inlineBlock, v, piece.stride));
            }
            // Compared exactly, since the box should be made of the very floats stored in the
            // vertices.
            EXPECT_EQ(block.boxMin, box.min);
            EXPECT_EQ(block.boxMax, box.max);
        }
    }
    // A total catches both errors: a polygon dropped on the way to a sector makes it too small,
    // one given to both sectors too large. The margin allows for rounding where polygons are cut.
    EXPECT_NEAR(mainArea, DrawnArea(compiled.world.models[0].bsp), 0.01f);
    const RenderObjectSource& door = render.objects[render.bsps[1].nodes[0].blocks[0].renderObject];
    EXPECT_EQ(door.materials, std::vector<std::string>{"materials\\door.Mat00"});
    EXPECT_EQ(door.mesh.inlineBlock.pieces[0].triangleCount, 12u);
    // The source box runs from y 0 to 40 and the door's origin is at y 20, so its vertices run
    // from -20 to 20.
    EXPECT_EQ(render.bsps[1].nodes[0].blocks[0].boxMin.y, -20.0f) << "in the door's own space";
    EXPECT_EQ(render.bsps[1].nodes[0].blocks[0].boxMax.y, 20.0f);

    // The renderer reads it all; only the material that exists opens.
    Write("wall", material_test::WallMaterial());
    CWorldRecordWriter writer;
    WriteRenderSection(writer, render);
    CRenderWorldData data;
    ByteInStream stream(writer.Bytes());
    ASSERT_TRUE(data.Load(stream, &Device()));
    ASSERT_EQ(data.GetObjectCount(), 3u);
    const std::vector<std::string>& names = render.objects[0].materials;
    const RenderObject& west = data.GetObjects()[0];
    for (std::uint32_t slot = 0; slot < names.size(); ++slot) {
        // Only wall.Mat00 was written to disk, so the floor's slot stays null. A material that
        // can't be opened must not fail the load.
        EXPECT_EQ(west.materials.Get(slot) != nullptr, names[slot] == "materials\\wall.Mat00") << names[slot];
    }
    // The floor and the wall have different materials, so the second sector has a piece and a
    // block for each.
    EXPECT_EQ(data.GetMainBsp()->nodes[1].blockCount, 2u);
    data.Term();
}

// The floor runs under both rooms: drawn whole with the sector holding its
// centre, the other room's half would vanish whenever that sector is out of
// sight. Each part goes with the sector it lies in instead.
TEST_F(CompiledGeometry, APolygonUnderTwoSectorsIsCutAtTheirBoundary) {
    CompiledWorldSource compiled;
    std::string error;
    ASSERT_TRUE(CompileWorldSource(kTwoRoomWorld, compiled, error)) << error;
    const ClientWorldDesc client = MakeRenderedClientWorld(compiled.world, compiled.materials, compiled.sectors);
    const RenderSectionSource& render = client.render;
    ASSERT_EQ(client.sectors.sectors.size(), 2u);
    for (std::size_t n = 0; n < render.bsps[0].nodes.size(); ++n) {
        // Node n of the main model belongs to sector n, so the two lists are walked with one
        // index.
        const QVBox& sector = client.sectors.sectors[n].bounds;
        for (const WorldBlockSource& block : render.bsps[0].nodes[n].blocks) {
            const RenderObjectSource& object = render.objects[block.renderObject];
            const MeshPieceDesc& piece = object.mesh.inlineBlock.pieces[block.piece];
            for (std::uint32_t v = piece.firstVertex; v < piece.firstVertex + piece.vertexCount; ++v) {
                const QVVector p = VertexAt(object.mesh.inlineBlock, v, piece.stride);
                // Inside the sector's box, or beyond the outer walls where
                // no sector is.
                const bool inX = p.x >= sector.min.x - 0.01f && p.x <= sector.max.x + 0.01f;
                const bool inZ = p.z >= sector.min.z - 0.01f && p.z <= sector.max.z + 0.01f;
                // The sectors cover x from -90 to 90 only, but the walls and the floor reach out
                // to 100. A vertex at x = -100 is therefore allowed, while one at x = 40 in the
                // sector from -90 to 0 means that a polygon wasn't cut.
                const bool outside = p.x < -90.01f || p.x > 90.01f;
                // No such exception for z: the sectors span the world's whole depth there.
                EXPECT_TRUE((inX || outside) && inZ) << "node " << n << " has (" << p.x << ", " << p.y << ", " << p.z << ")";
            }
        }
    }
}

// A corner of one triangle inside another's edge (a T-junction) shows as a
// line of pin-holes: every such corner is a corner of the edge as well.
TEST_F(CompiledGeometry, NoCornerOfTheWorldLiesInsideAnotherTrianglesEdge) {
    CompiledWorldSource compiled;
    std::string error;
    ASSERT_TRUE(CompileWorldSource(kTwoRoomWorld, compiled, error)) << error;
    const RenderSectionSource render = BuildWorldRenderSection(compiled.world, compiled.materials, compiled.sectors);
    // Gathered over both sectors, because a corner made by cutting one sector's polygon may lie on
    // an edge of the other's.
    std::vector<std::array<QVVector, 3>> triangles;
    for (const RenderSectorNodeSource& node : render.bsps[0].nodes) {
        for (const WorldBlockSource& block : node.blocks) {
            const MeshBlockDesc& mesh = render.objects[block.renderObject].mesh.inlineBlock;
            const MeshPieceDesc& piece = mesh.pieces[block.piece];
            for (std::uint32_t t = 0; t < piece.triangleCount; ++t) {
                std::array<QVVector, 3> corners;
                for (std::uint32_t c = 0; c < 3; ++c) {
                    corners[c] = VertexAt(mesh, piece.baseVertex + mesh.indices[piece.startIndex + t * 3 + c], piece.stride);
                }
                // Drops triangles with hardly any area. This also keeps edges of length zero out
                // of the division below.
                if (TriangleArea(corners[0], corners[1], corners[2]) > 0.001f) triangles.push_back(corners);
            }
        }
    }
    // With no triangles the count below would be zero and prove nothing.
    ASSERT_FALSE(triangles.empty());
    std::size_t junctions = 0;
    for (const auto& triangle : triangles) {
        for (int e = 0; e < 3; ++e) {
            const QVVector a = triangle[e], b = triangle[(e + 1) % 3], edge = b - a;
            for (const auto& other : triangles) {
                for (const QVVector& p : other) {
                    // The place of p's foot along the edge, 0 at a and 1 at b; `off` is what
                    // remains of p at right angles to the edge. For an edge from x = -100 to 100,
                    // a corner at x = 0 gives t = 0.5.
                    const float t = (p - a).Dot(edge) / edge.Dot(edge);
                    const QVVector off = p - (a + edge * t);
                    // The length of `off` is compared squared, so 1e-6 means closer than 0.001. A
                    // triangle needn't be kept from meeting itself: its edge's own ends give t of
                    // 0 and 1, and its third corner lies off the edge.
                    if (t > 0.001f && t < 0.999f && off.Dot(off) < 1e-6f) ++junctions;
                }
            }
        }
    }
    EXPECT_EQ(junctions, 0u);
}

TEST_F(CompiledGeometry, AWorldWithoutSectorsOrAMainWorldModelStillHasItsEntries) {
    // Without sectors, the main model's geometry goes into a single node. Without a main model, an
    // empty one is put after the others: the second row has Door at index 0 and the main entry at
    // 1, with one node and no blocks. Both rows end with one render object.
    const struct {
        const char* source;
        std::size_t bsps;
        std::uint32_t main;
        std::size_t mainBlocks;
    } cases[] = {
        {"model Main 1\nmaterial w\nbox 0 0 0 1 1 1\n", 1, 0, 1},
        {"model Door\nmaterial w\nbox 0 0 0 1 1 1\n", 2, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        CompiledWorldSource compiled;
        std::string error;
        ASSERT_TRUE(CompileWorldSource(c.source, compiled, error)) << error;
        const RenderSectionSource render = BuildWorldRenderSection(compiled.world, compiled.materials, compiled.sectors);
        ASSERT_EQ(render.bsps.size(), c.bsps);
        EXPECT_EQ(render.mainIndex, c.main);
        ASSERT_EQ(render.bsps[c.main].nodes.size(), 1u);
        EXPECT_EQ(render.bsps[c.main].nodes[0].blocks.size(), c.mainBlocks);
        EXPECT_EQ(render.objects.size(), 1u);
    }
}

// The model file hands its rest to the renderer: the sample's mesh is its
// four render pieces, and an instance gets a slot per material.
TEST_F(CompiledGeometry, TheSampleModelLoadsWithItsMeshAndAnInstanceGetsItsSlots) {
    ASSERT_NE(GetFileMgr().AddTree(QV_TEST_BINARY_DIR "/bin/Drossvale.qvar"), nullptr);
    // Has to be set before the model is loaded, since loading is what calls it.
    model_SetRenderDataReader(r_ReadModelRenderDataOf);
    CModel* const model = CModelDB::Instance().LoadModel("models\\sample.Model00p");
    ASSERT_NE(model, nullptr);
    // The model knows its render data only through a base type, so this cast also proves that the
    // renderer's reader made it.
    auto* const data = dynamic_cast<CModelRenderData*>(model->renderData.get());
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->GetRefCount(), 2u) << "the mesh and its shadow mesh";
    const RenderBlock* const block = data->GetRef(0)->GetInlineBlock();
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->GetPieceCount(), 4u);
    EXPECT_EQ(block->GetMaterialCount(), 3u);
    const RenderPiece& body = block->GetPieces()[0];
    ASSERT_EQ(body.boneCount, 2u);
    EXPECT_EQ(body.boneNodes[0], 1u);  // hips
    EXPECT_EQ(body.boneNodes[1], 2u);  // spine
    EXPECT_EQ(block->GetPieces()[3].materialIndex, 2u) << "the hat's";
    // The shadow mesh follows the render pieces, so the LODs' indices name
    // both: the body and the arms blend two nodes, the head and the hat
    // sit on one.
    const RenderBlock* const shadow = data->GetRef(1)->GetInlineBlock();
    ASSERT_NE(shadow, nullptr);
    ASSERT_EQ(shadow->GetPieceCount(), 4u);
    // Slot 0 is for pieces blending two nodes, slot 1 for those on a single node, so the four
    // pieces alternate: body, head, arms, hat. The bone counts compared below must agree with
    // that.
    const std::uint16_t shadowSlots[4] = {0, 1, 0, 1};
    for (std::uint32_t p = 0; p < 4; ++p) {
        EXPECT_EQ(shadow->GetPieces()[p].materialIndex, shadowSlots[p]) << p;
        EXPECT_EQ(shadow->GetPieces()[p].boneCount, block->GetPieces()[p].boneCount) << p;
        EXPECT_EQ(shadow->GetPieces()[p].boneNodes[0], block->GetPieces()[p].boneNodes[0]) << p;
    }

    // Declared before the render data made for it, so that is destroyed first, and both are gone
    // before TearDown shuts the model database down.
    CModelInstance instance;
    QVOwned<IModelRenderInstance> made = r_MakeModelRenderInstance(*model, instance);
    auto* const slots = dynamic_cast<CModelInstanceRenderData*>(made.get());
    ASSERT_NE(slots, nullptr);
    // One slot per material of the mesh, not per piece: the block has four pieces but three
    // materials.
    EXPECT_EQ(slots->GetMaterials().Count(), 3u);
    ASSERT_EQ(slots->GetShadowMaterials().Count(), 2u);
    // The order matches the slots that the shadow pieces name above: the blended material first,
    // the rigid one second.
    EXPECT_NE(slots->GetShadowMaterials().Get(0), nullptr) << "engine\\ShadowVolumeSkeletal.Mat00";
    EXPECT_NE(slots->GetShadowMaterials().Get(1), nullptr) << "engine\\ShadowVolumeSkeletalRigid.Mat00";
}

}  // namespace
