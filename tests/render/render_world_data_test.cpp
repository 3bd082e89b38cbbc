// The renderer's part of the client world: render sections written by the
// client world writer, read on the recording device with materials from a
// content folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "core/base/le_fields.h"
#include "files/streams/streams.h"
#include "render/mesh/render_block.h"
#include "render/mesh/vertex_decl_cache.h"
#include "render/world/render_world_data.h"
#include "support/byte_in_stream.h"
#include "support/little_endian.h"
#include "support/material_fixture.h"
#include "support/print_capture.h"
#include "tools/world/client_world_writer.h"
#include "world/parts/world_render_hooks.h"

namespace {

// Builds render sections in memory, writes them with the client world writer and loads the bytes
// back, through CRenderWorldData or through the r_ entries that share one global world. Sample is
// the common valid section, and the refusal tests change either this source before it is written
// or the bytes afterwards. Success is judged by the objects, BSPs and nodes read, failure by what
// is left: no live buffers and no loaded material. The last two tests use no fixture, and one of
// them loads without a device.
constexpr std::uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u;
// What follows the section in a client world file; the reader leaves it.
constexpr std::uint32_t kAfterSection = 0x5EC7085;
// Byte offset of the main BSP index within a written section. It must follow the writer's layout,
// or the "huge main index" case would damage some other field.
constexpr std::size_t kMainIndexAt = 36;

// Makes a block with a unit box starting at x. Tests of the order give each block its own x and
// recognise it by that after loading. A shadowLevel of 0 marks a block that is not counted as a
// shadow block.
WorldBlockSource Block(std::uint32_t object, std::uint32_t piece, std::uint32_t shadowLevel = 0, float x = 0) {
    WorldBlockSource block;
    block.boxMin = {x, 0, 0};
    block.boxMax = {x + 1, 1, 1};
    block.renderObject = object;
    block.piece = piece;
    block.shadowLevel = shadowLevel;
    return block;
}

RenderObjectSource TwoQuadObject(std::vector<std::string> materials) {
    RenderObjectSource object;
    object.mesh.inlineBlock = MeshTwoQuadBlock({0, 0, 8, 8, kRed}, {8, 0, 16, 8, kGreen});
    // The count is taken before the list is moved away on the next line, since a moved-from vector
    // cannot be relied on for its size.
    object.mesh.inlineBlock.materialCount = static_cast<std::uint32_t>(materials.size());
    object.materials = std::move(materials);
    return object;
}

// Two render objects; the main BSP's two nodes list blocks of both, the
// second seeing the sky through a triangle and a quad; a world model's BSP
// with one node of its own block.
RenderSectionSource Sample(const std::string& material) {
    RenderSectionSource render;
    // In all the sample has 2 objects, 4 pieces, 3 material slots, 3 nodes and 2 sky polygons with
    // 3 + 4 = 7 vertices. Several refusal cases set a header count one below these totals, so a
    // change here needs a change there.
    render.objects = {TwoQuadObject({material, material}), TwoQuadObject({material})};
    render.bsps.resize(2);
    render.bsps[0].nodes.resize(2);
    render.bsps[0].nodes[0].blocks = {Block(0, 0), Block(0, 1, 1)};
    render.bsps[0].nodes[1].blocks = {Block(1, 1)};
    render.bsps[0].nodes[1].skyPolygons = {{{0, 1, 0}, {1, 1, 0}, {1, 1, 1}},
                                           {{0, 2, 0}, {1, 2, 0}, {1, 2, 1}, {0, 2, 1}}};
    render.bsps[1].nodes.resize(1);
    render.bsps[1].nodes[0].blocks = {Block(1, 0)};
    return render;
}

LeBytes Section(const RenderSectionSource& render) {
    CWorldRecordWriter writer;
    WriteRenderSection(writer, render);
    return writer.Take();
}

// Adds one material, "wall", to the content folder. Its name is kept in wall_, for the sections to
// refer to and for tests to look up whether it is loaded.
class RenderWorldData : public material_test::Materials {
protected:
    void SetUp() override {
        Materials::SetUp();
        wall_ = Write("wall", material_test::WallMaterial());
    }


    // Reads the section with a word after it; false unless it read exactly
    // the section.
    bool Read(CRenderWorldData& data, LeBytes section) {
        // The length is noted before the extra word is added, so a reader that goes too far ends
        // up past it instead of at the end of the stream.
        const std::size_t end = section.size();
        le_Append(section, kAfterSection, 4);
        ByteInStream stream(section);
        if (!data.Load(stream, &Device())) return false;
        EXPECT_EQ(stream.GetPos(), end);
        return stream.GetPos() == end;
    }

    std::string wall_;
};

TEST_F(RenderWorldData, ASectionIsReadToItsEndIntoObjectsBspsAndNodes) {
    CRenderWorldData data;
    ASSERT_TRUE(Read(data, Section(Sample(wall_))));
    ASSERT_EQ(data.GetObjectCount(), 2u);
    ASSERT_EQ(data.GetBspCount(), 2u);
    EXPECT_EQ(data.GetMainBsp(), data.GetBsp(0));
    const RenderObject& first = data.GetObjects()[0];
    ASSERT_EQ(first.materials.Count(), 2u);
    CMaterial* const wall = r_FindLoadedMaterial(wall_.c_str());
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(first.materials.Get(0), wall);
    EXPECT_EQ(first.materials.Get(1), wall);
    // Two slots of the first object and one of the second make 3. Looking the material up does not
    // add a use.
    EXPECT_EQ(wall->GetUseCount(), 3u) << "one use per filled slot";
    ASSERT_NE(first.mesh->GetInlineBlock(), nullptr);
    EXPECT_EQ(first.mesh->GetInlineBlock()->GetPieceCount(), 2u);
    EXPECT_EQ(LiveBuffers(), 4u) << "a vertex and an index buffer per inline block";

    const RenderSectorNode& node = data.GetMainBsp()->nodes[1];
    ASSERT_EQ(node.blockCount, 1u);
    // The block's object index 1 has become a pointer into the object array, so that array must
    // not move while nodes refer to it.
    EXPECT_EQ(node.blocks[0].object, &data.GetObjects()[1]);
    EXPECT_EQ(node.blocks[0].piece, 1u);
    EXPECT_EQ(node.blocks[0].flags, 0u);
    ASSERT_EQ(node.skyPolygonCount, 2u);
    EXPECT_EQ(node.skyPolygons[1].vertexCount, 4u);
    // The third corner of the quad was written as (1, 2, 1), so polygons of different lengths are
    // told apart correctly.
    EXPECT_EQ(node.skyPolygons[1].vertices[2].z, 1.0f);
    EXPECT_EQ(data.GetBsp(1)->nodes[0].blocks[0].object, &data.GetObjects()[1]) << "a world model's own BSP";

    // Free has to give back the buffers as well as the material uses, and with no use left the
    // material itself is unloaded.
    data.Free();
    EXPECT_FALSE(data.IsLoaded());
    EXPECT_EQ(LiveBuffers(), 0u);
    EXPECT_EQ(r_FindLoadedMaterial(wall_.c_str()), nullptr) << "unused once the world is gone";
}

TEST_F(RenderWorldData, ShadowBlocksComeFirstAndAreCounted) {
    // Blocks with a level above 0 move to the front, and both groups keep their written order.
    // Levels {0, 2, 0, 1} put boxes 1 and 3 first, then 0 and 2. The size of the level does not
    // sort: level 2 stays ahead of level 1 only because it was written earlier.
    const struct {
        std::vector<std::uint32_t> levels;
        std::uint32_t shadowCount;
        std::vector<float> order;  // the boxes' x, as read
    } cases[] = {
        {{0, 0, 0}, 0, {0, 1, 2}},
        {{1, 3}, 2, {0, 1}},
        {{0, 2, 0, 1}, 2, {1, 3, 0, 2}},
        {{}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.levels));
        RenderSectionSource render;
        render.objects = {TwoQuadObject({wall_})};
        render.bsps.resize(1);
        render.bsps[0].nodes.resize(1);
        for (std::size_t i = 0; i < c.levels.size(); ++i) {
            // The position in the list becomes the box's x, which is how the order is read back
            // below.
            render.bsps[0].nodes[0].blocks.push_back(Block(0, 0, c.levels[i], static_cast<float>(i)));
        }
        CRenderWorldData data;
        ASSERT_TRUE(Read(data, Section(render)));
        const RenderSectorNode& node = data.GetMainBsp()->nodes[0];
        EXPECT_EQ(node.shadowBlockCount, c.shadowCount);
        ASSERT_EQ(node.blockCount, c.order.size());
        for (std::size_t i = 0; i < c.order.size(); ++i) EXPECT_EQ(node.blocks[i].boxMin[0], c.order[i]) << i;
    }
}

TEST_F(RenderWorldData, AMaterialThatDoesNotOpenLeavesItsSlotEmpty) {
    RenderSectionSource render = Sample(wall_);
    // One missing material does not fail the load. Code that uses a slot has to expect null there.
    render.objects[0].materials[1] = "materials\\missing.Mat00";
    CRenderWorldData data;
    ASSERT_TRUE(Read(data, Section(render)));
    EXPECT_NE(data.GetObjects()[0].materials.Get(0), nullptr);
    EXPECT_EQ(data.GetObjects()[0].materials.Get(1), nullptr);
}

TEST_F(RenderWorldData, BadSectionsAreRefusedLeavingNothing) {
    // A row either changes the source before writing or damages the bytes after it, and the unused
    // function is empty. The sample has 2 BSPs, 2 objects and 2 pieces per block, so index 2 is
    // the first invalid one. Piece 0x10000 would become a valid 0 if it were cut to 16 bits before
    // the check.
    const struct {
        const char* name;
        std::function<void(RenderSectionSource&)> change;
        std::function<void(LeBytes&)> damage;
    } cases[] = {
        {"main index at the BSP count", [](RenderSectionSource& r) { r.mainIndex = 2; }, nullptr},
        {"no BSP", [](RenderSectionSource& r) { r.bsps.clear(); }, nullptr},
        {"render object index at the count", [](RenderSectionSource& r) { r.bsps[1].nodes[0].blocks[0].renderObject = 2; },
         nullptr},
        {"piece index at the block's pieces", [](RenderSectionSource& r) { r.bsps[1].nodes[0].blocks[0].piece = 2; },
         nullptr},
        {"piece index past 16 bits", [](RenderSectionSource& r) { r.bsps[1].nodes[0].blocks[0].piece = 0x10000; },
         nullptr},
        {"more nodes than the header's", [](RenderSectionSource& r) { r.counts.sectorNodes = 2; }, nullptr},
        {"more world blocks than the room", [](RenderSectionSource& r) { r.counts.blockRoomB = 1; }, nullptr},
        {"more material slots than the header's", [](RenderSectionSource& r) { r.counts.materialSlots = 2; }, nullptr},
        {"more sky polygons than the header's", [](RenderSectionSource& r) { r.counts.skyPolygons = 1; }, nullptr},
        {"more sky vertices than the header's", [](RenderSectionSource& r) { r.counts.skyVertices = 6; }, nullptr},
        {"more pieces than the header's", [](RenderSectionSource& r) { r.counts.pieces = 3; }, nullptr},
        {"counts the stream cannot hold", [](RenderSectionSource& r) { r.counts.skyVertices = 0xFFFFFFFF; }, nullptr},
        {"a name of 261 characters", [](RenderSectionSource& r) { r.objects[1].materials[0] = std::string(261, 'm'); },
         nullptr},
        {"a bad inline block", [](RenderSectionSource& r) { r.objects[1].mesh.inlineBlock.pieces[0].stride = 0; },
         nullptr},
        {"a huge main index", nullptr, [](LeBytes& s) { le_PutU32(s, kMainIndexAt, 0xFFFFFFFF); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RenderSectionSource render = Sample(wall_);
        if (c.change) c.change(render);
        LeBytes section = Section(render);
        if (c.damage) c.damage(section);
        PrintCapture prints;
        CRenderWorldData data;
        ByteInStream stream(section);
        // Whatever was loaded before the bad value was met must be undone, so the checks below
        // look for buffers and materials as well as the object count.
        EXPECT_FALSE(data.Load(stream, &Device()));
        EXPECT_FALSE(data.IsLoaded());
        EXPECT_EQ(data.GetObjectCount(), 0u);
        EXPECT_EQ(LiveBuffers(), 0u);
        EXPECT_EQ(r_FindLoadedMaterial(wall_.c_str()), nullptr);
        EXPECT_TRUE(prints.Contains("Render")) << "a debug line names the refusal";
    }
}

TEST_F(RenderWorldData, EveryCutIsRefused) {
    const LeBytes section = Section(Sample(wall_));
    // Tries each length from 0 to one byte short of the whole, so a read that runs out at any
    // point must fail and free what it had made.
    for (std::size_t cut = 0; cut < section.size(); ++cut) {
        CRenderWorldData data;
        ByteInStream stream(LeBytes(section.begin(), section.begin() + static_cast<std::ptrdiff_t>(cut)));
        EXPECT_FALSE(data.Load(stream, &Device())) << cut;
        EXPECT_EQ(LiveBuffers(), 0u) << cut;
    }
}

// Counts the calls of the replaced cleanup steps. The lambdas capture nothing, so the counts sit
// in a global, which the test sets back to zero before use.
struct CleanupCounts {
    int resolved = 0, materialsFreed = 0, animsFreed = 0;
};
CleanupCounts g_counts;

TEST_F(RenderWorldData, FreeingResolvesParametersAndFreesUnusedOnce) {
    RenderWorldCleanup counting;
    // These replace the real steps and only count, so freeing the world here leaves its material
    // loaded.
    counting.resolveAllParams = [] { ++g_counts.resolved; };
    counting.freeUnusedMaterials = [] { ++g_counts.materialsFreed; };
    counting.freeUnusedTextureAnims = [] { ++g_counts.animsFreed; };
    g_counts = {};
    {
        CRenderWorldData data(counting);
        ASSERT_TRUE(Read(data, Section(Sample(wall_))));
        EXPECT_EQ(g_counts.resolved, 0);
        data.Free();
        EXPECT_EQ(g_counts.resolved, 1);
        EXPECT_EQ(g_counts.materialsFreed, 1);
        EXPECT_EQ(g_counts.animsFreed, 1);
        // A second Free must do nothing, because the cleanup steps reach beyond this one world.
        data.Free();
        EXPECT_EQ(g_counts.resolved, 1) << "nothing loaded, nothing to free";
    }
    // Read after the world's destructor has run, which must not repeat the cleanup that Free
    // already did.
    EXPECT_EQ(g_counts.materialsFreed, 1);
    // The counting step freed no material, so the unused wall is unloaded here and does not reach
    // the next test.
    CMaterialMgr::Instance().FreeUnused();
}

TEST_F(RenderWorldData, TheEntriesReadIntoTheOneWorldAndFreeIt) {
    LeBytes section = Section(Sample(wall_));
    ByteInStream stream(section);
    EXPECT_EQ(r_LoadWorldRenderData(stream), 1u);
    EXPECT_TRUE(r_GetRenderWorldData().IsLoaded());
    ByteInStream again(section);
    EXPECT_EQ(r_LoadWorldRenderData(again), 1u) << "the previous data freed first";
    // The cut load comes while good data is in place. It returns 0 and the old data is gone too,
    // so a caller cannot fall back on the previous world.
    ByteInStream cut(LeBytes(section.begin(), section.begin() + 20));
    EXPECT_EQ(r_LoadWorldRenderData(cut), 0u);
    EXPECT_FALSE(r_GetRenderWorldData().IsLoaded()) << "a failed load keeps neither";
    ByteInStream last(section);
    // Loaded once more so that the free entry has something to release.
    EXPECT_EQ(r_LoadWorldRenderData(last), 1u);
    r_FreeWorldRenderData();
    EXPECT_FALSE(r_GetRenderWorldData().IsLoaded());
    EXPECT_EQ(LiveBuffers(), 0u);
}

TEST(RenderWorldDataHooks, InstallThemselvesAsTheClientWorldsRenderer) {
    r_InstallWorldRenderHooks();
    const WorldRenderHooks& hooks = world_GetRenderHooks();
    EXPECT_EQ(hooks.loadWorldRenderData, &r_LoadWorldRenderData);
    EXPECT_EQ(hooks.freeWorldRenderData, &r_FreeWorldRenderData);
    EXPECT_EQ(hooks.freeUnusedRenderResources, &r_FreeUnusedRenderResources);
    // The hooks are shared by the whole process, so they are emptied again for the tests that
    // follow.
    world_SetRenderHooks(WorldRenderHooks{});
}

// A client without a renderer still loads its world: the section is read
// through and checked, and only what needs no device is kept.
TEST(RenderWorldDataHooks, WithoutADeviceASectionIsCheckedAndWhatNeedsNoDeviceKept) {
    const LeBytes section = Section(Sample("materials\\wall.Mat00"));
    ByteInStream objects(section);
    // The return value and IsLoaded differ here: 1 says that the section is valid, yet its objects
    // and blocks need a device, so no world is kept.
    EXPECT_EQ(r_LoadWorldRenderData(objects), 1u);
    EXPECT_FALSE(r_GetRenderWorldData().IsLoaded());
    EXPECT_TRUE(objects.AtEnd()) << "read to its end";
    EXPECT_EQ(VertexDeclCache::Instance().Count(), 0u);
    // The checks are as strict without a device: a section one byte short is still refused.
    ByteInStream cut(LeBytes(section.begin(), section.end() - 1));
    EXPECT_EQ(r_LoadWorldRenderData(cut), 0u);
    RenderSectionSource sky = Sample("");
    // With the objects gone the blocks must go too, since their object indices would now be out of
    // range and the section refused. Only the sky polygons are left in the nodes.
    sky.objects.clear();
    for (RenderBspSource& bsp : sky.bsps) {
        for (RenderSectorNodeSource& node : bsp.nodes) node.blocks.clear();
    }
    ByteInStream skyOnly(Section(sky));
    EXPECT_EQ(r_LoadWorldRenderData(skyOnly), 1u);
    // Sky polygons are plain data, so they can be read from the main BSP although no device
    // exists.
    EXPECT_EQ(r_GetRenderWorldData().GetMainBsp()->nodes[1].skyPolygonCount, 2u);
    r_FreeWorldRenderData();
}

}  // namespace
