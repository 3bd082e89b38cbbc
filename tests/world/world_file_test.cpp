/*
 * Builds world files in memory from a WorldDesc, loads them into the one shared world and checks
 * what reads back, what is refused and how long a world stays. The refusal tests mostly start from
 * good bytes, patch or cut them at a place taken from WorldFileLayout, expect the load to fail and
 * then call ExpectReleased to see that no half-read world is left. World, shapes and blockers are
 * shared state that later loads reuse. A world in use by the server or client side outlasts
 * Release and even the next load, which the last tests cover.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "files/assets/loading_progress.h"
#include "qv_registry.h"
#include "support/byte_in_stream.h"
#include "tests/world/support/world_file_support.h"
#include "tools/physics/shape_record_writer.h"
#include "tools/world/asset_writer.h"
#include "tools/world/box_bsp.h"
#include "tools/world/box_world.h"
#include "world/blockers/blocker_data.h"
#include "world/blockers/particle_blocker_data.h"
#include "world/bsp/world_shared_shapes.h"
#include "world/file/world_shared_bsp.h"
#include "world/physics/physics_world.h"
#include "world/tree/world_tree.h"

namespace {

QV_HOLDER(IWorldSharedBSP, g_pSharedBsp, kWorldSharedBSPName, kWorldSharedBSPVersion);
// The tests cast this pointer and the particle one down to their concrete classes to reach
// GetCount.
QV_HOLDER(IWorldBlockerData, g_pBlockers, kWorldBlockerDataName, kWorldBlockerDataVersion);
QV_HOLDER(IWorldParticleBlockerData, g_pParticleBlockers, kWorldParticleBlockerDataName,
          kWorldParticleBlockerDataVersion);
QV_HOLDER(IQVLoadingProgress, g_pProgress, kQVLoadingProgressName, kQVLoadingProgressVersion);

// One load fills several objects, so a release has to be checked in all of them: the world's own
// tables, the shared shapes and both blocker sets. Asset data is left out because it outlives a
// released world.
void ExpectReleased(const CWorldSharedBSP& world) {
    EXPECT_FALSE(world.IsLoaded());
    EXPECT_EQ(world.GetNumBsps(), 0u);
    EXPECT_EQ(world.GetNameCount(), 0u);
    EXPECT_EQ(world.GetStringTableCount(), 0u);
    EXPECT_EQ(world_GetSharedShapes().GetCount(), 0u);
    EXPECT_EQ(world.GetExtentsMax(), QVVector());
    EXPECT_EQ(static_cast<CWorldBlockerData*>(g_pBlockers)->GetCount(), 0u);
    EXPECT_EQ(static_cast<CWorldParticleBlockerData*>(g_pParticleBlockers)->GetCount(), 0u);
}

using WorldFileTest = SharedWorldFixture;

TEST_F(WorldFileTest, IsTheRegisteredSharedWorld) {
    ASSERT_EQ(g_pSharedBsp, &world_GetSharedBSP());
    EXPECT_STREQ(g_pSharedBsp->GetClassName(), "CWorldSharedBSP");
}

TEST_F(WorldFileTest, WrittenWorldReadsBack) {
    // MakeBoxWorld(n) makes n + 1 models: PhysicsBsp is model 0 and Box0 onwards follow, so box k
    // is model k + 1. Here that gives the four models, names and shapes expected below.
    WorldDesc desc = MakeBoxWorld(3);
    desc.models[2].bsp.polys[1].flags = 0x44;
    desc.models[2].bsp.polys[1].textureFlags = 0x1234;
    ASSERT_TRUE(LoadWorld(WriteWorldFile(desc)));
    CWorldSharedBSP& world = world_GetSharedBSP();
    EXPECT_TRUE(world.IsLoaded());
    ASSERT_EQ(world.GetNumBsps(), 4u);
    ASSERT_EQ(world.GetNameCount(), 4u);
    EXPECT_EQ(world_GetSharedShapes().GetCount(), 4u);
    EXPECT_EQ(world.GetExtentsMin(), desc.extentsMin);
    EXPECT_EQ(world.GetExtentsMax(), desc.extentsMax);
    EXPECT_EQ(*world.GetWorldOffset(), desc.offset);
    EXPECT_FLOAT_EQ(world.GetReciprocalExtents().x, 1.0f / 2048.0f);
    EXPECT_FLOAT_EQ(world.GetReciprocalExtents().y, 1.0f / 512.0f);
    EXPECT_EQ(tree.GetNodeCount(), 5u);
    for (std::uint32_t i = 0; i < desc.models.size(); ++i) {
        // 99 is no model's index, so a lookup that returns true without writing its result is
        // caught.
        std::uint32_t index = 99;
        ASSERT_TRUE(world.FindBspIndex(desc.models[i].name.c_str(), index)) << desc.models[i].name;
        EXPECT_EQ(index, i);
        const WorldBsp* const bsp = world.GetBsp(i);
        ASSERT_NE(bsp, nullptr);
        EXPECT_EQ(bsp->index, i);
        EXPECT_EQ(bsp->polyCount, desc.models[i].bsp.polys.size());
        EXPECT_EQ(bsp->flags, desc.models[i].bsp.flags);
        EXPECT_EQ(bsp->boxMin, desc.models[i].bsp.boxMin);
    }
    // The name table is sorted: entry order is not model order.
    EXPECT_STREQ(world.GetBspName(0), "Box0");
    // Model 0 by index, but last by name, behind Box0, Box1 and Box2.
    EXPECT_STREQ(world.GetBspName(3), "PhysicsBsp");
    // A handle names the polygon first and the model second: {1, 2} is polygon 1 of model 2, the
    // one given its own flags above.
    const WorldPoly* const poly = world.GetPoly({1, 2});
    ASSERT_NE(poly, nullptr);
    EXPECT_EQ(poly->flags, 0x44);
    EXPECT_EQ(poly->textureFlags, 0x1234);
    // Polygons refer to normals and vertices by index in the description; once loaded, they reach
    // the values directly, so the comparison has to go through the indices on one side only.
    EXPECT_EQ(*poly->normal, desc.normals[desc.models[2].bsp.polys[1].normalIndex]);
    EXPECT_EQ(poly->Vertex(0), desc.models[2].bsp.vertices[desc.models[2].bsp.polys[1].vertexIndices[0]]);
    EXPECT_EQ(world.GetBspFromHandle({1, 2}), world.GetBsp(2));
    EXPECT_EQ(static_cast<CWorldBlockerData*>(g_pBlockers)->GetCount(), 1u);
    EXPECT_EQ(static_cast<CWorldParticleBlockerData*>(g_pParticleBlockers)->GetCount(), 1u);
    const char* name = nullptr;
    std::uint32_t value = 0;
    // The second argument has to match what the entry was stored with. Gravity, at index 1,
    // answers to 2; Ambience, at index 0, answers to 1 and is refused for 2.
    ASSERT_TRUE(world.GetStringTableEntry(1, 2, name, value));
    EXPECT_STREQ(name, "Gravity");
    EXPECT_EQ(value, 800u);

    world.Release();
    ExpectReleased(world);
}

TEST_F(WorldFileTest, RefusesOtherTagsAndVersions) {
    const struct {
        const char* what;
        std::size_t at;
        std::uint32_t value;
    } cases[] = {
        {"version 112", 4, 112},
        {"version 114", 4, 114},
        {"the client part's tag", 0, 0x43444C57},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A good world is loaded and released first, so the refusal is tested on a shared world
        // that has held data, not just on a fresh one.
        ASSERT_TRUE(LoadWorld(WriteWorldFile(MakeBoxWorld(1))));
        world_GetSharedBSP().Release();
        std::vector<std::uint8_t> bytes = WriteWorldFile(MakeBoxWorld(1));
        // The tag is the first word of the file and the version the second, at byte 4. A single
        // word is changed, so the rest of the file stays valid.
        PatchU32(bytes, c.at, c.value);
        EXPECT_FALSE(LoadWorld(bytes));
        ExpectReleased(world_GetSharedBSP());
    }
}

TEST_F(WorldFileTest, StreamErrorInAnySectionRefusesTheWorld) {
    WorldFileLayout layout;
    const std::vector<std::uint8_t> bytes = WriteWorldFile(MakeBoxWorld(2), &layout);
    const struct {
        const char* section;
        std::size_t at;
    } cases[] = {
        {"extents", 12},
        {"world tree", layout.tree + 4},
        {"world models", layout.models + 40},
        {"blockers", layout.blockers + 4},
        {"shapes", layout.shapes + 4},
        {"assets", layout.assets + 4},
        {"particle blockers", layout.particleBlockers + 4},
        {"string table", layout.strings + 4},
        {"the last byte", layout.end - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        // The third argument is the position at which the stream starts to fail. The bytes
        // themselves are complete, so only a loader that checks the stream's error state can
        // refuse them. Failing at the last byte catches a missing check after the final read.
        ByteInStream stream(bytes, true, c.at);
        EXPECT_FALSE(world_GetSharedBSP().Load(stream, tree, "worlds\\box.World00p"));
        ExpectReleased(world_GetSharedBSP());
    }
    // With the failure point at the very end nothing fails, which shows that the refusals above
    // came from the errors and not from the bytes.
    ByteInStream whole(bytes, true, bytes.size());
    EXPECT_TRUE(world_GetSharedBSP().Load(whole, tree, "worlds\\box.World00p"));
}

TEST_F(WorldFileTest, FileCutAtEveryByteIsRefused) {
    const std::vector<std::uint8_t> bytes = WriteWorldFile(MakeBoxWorld(1));
    // With a length, a count can be refused by comparing it with the bytes left; without one, the
    // loader only notices when a read comes up short. Both ways have to refuse the same cuts,
    // including cut 0, the empty file.
    for (const bool knownLength : {true, false}) {
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            ByteInStream stream(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)),
                                knownLength);
            // ASSERT stops at the first bad cut, since one mistake could otherwise be reported for
            // thousands of them. The full release check waits until after the loops.
            ASSERT_FALSE(world_GetSharedBSP().Load(stream, tree, nullptr)) << "cut at " << cut;
            ASSERT_FALSE(world_GetSharedBSP().IsLoaded());
            ASSERT_EQ(world_GetSharedBSP().GetNumBsps(), 0u);
        }
    }
    ExpectReleased(world_GetSharedBSP());
    ByteInStream whole(bytes);
    EXPECT_TRUE(world_GetSharedBSP().Load(whole, tree, nullptr));
}

TEST_F(WorldFileTest, AWorldLargerThanTheReadSpansReadsWhole) {
    WorldDesc desc = MakeBoxWorld(1200);
    // MakeBoxWorld already writes two strings, so the table ends up with 3002 entries and the last
    // one, index 3001, is Entry2999.
    for (std::size_t i = 0; i < 3000; ++i) desc.strings.push_back({"Entry" + std::to_string(i), 1, 1});
    const std::vector<std::uint8_t> bytes = WriteWorldFile(desc);
    // Guards the test itself: the file must be longer than the 512 KiB cut used below, or that cut
    // would not be a cut and the boundaries would not be crossed.
    ASSERT_GT(bytes.size(), 600u * 1024u);
    {
        ByteInStream stream(bytes);
        ASSERT_TRUE(world_GetSharedBSP().Load(stream, tree, nullptr));
        // Reading in large spans must not leave bytes behind: the last section has to end exactly
        // where the file does.
        EXPECT_TRUE(stream.AtEnd());
        const CWorldSharedBSP& world = world_GetSharedBSP();
        ASSERT_EQ(world.GetNumBsps(), 1201u);
        ASSERT_EQ(world.GetStringTableCount(), 3002u);
        EXPECT_STREQ(world.GetStringTableEntryAt(3001)->name, "Entry2999");
        const WorldPoly* const last = world.GetPoly({5, 1200});
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->Vertex(2), desc.models[1200].bsp.vertices[desc.models[1200].bsp.polys[5].vertexIndices[2]]);
        world_GetSharedBSP().Release();
    }
    // Cut around the first span boundaries and near the end.
    for (const std::size_t cut : {std::size_t{256 * 1024 - 1}, std::size_t{256 * 1024 + 3}, std::size_t{512 * 1024},
                                  bytes.size() - 1}) {
        SCOPED_TRACE(cut);
        ByteInStream stream(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
        EXPECT_FALSE(world_GetSharedBSP().Load(stream, tree, nullptr));
        ExpectReleased(world_GetSharedBSP());
    }
}

TEST_F(WorldFileTest, RefusesBadOffsetsIndicesAndCounts) {
    WorldFileLayout layout;
    const WorldDesc desc = MakeBoxWorld(1);
    const std::vector<std::uint8_t> good = WriteWorldFile(desc, &layout);
    const std::size_t nameBytes = ReadU32At(good, layout.models + 4);
    // The models section starts with 32 bytes of counts, then the name strings, then the name
    // table, whose entries hold a string offset and a BSP index. The names PhysicsBsp and Box0
    // take 11 + 5 = 16 bytes with their terminators, so the table starts 48 bytes into the
    // section.
    const std::size_t nameTable = layout.models + 32 + nameBytes;
    // The index cases use the first value out of range: an offset equal to the string size, or BSP
    // index 2 where the models are 0 and 1. The huge counts also catch sizes summed in 32 bits:
    // 0xFFFFFFF0 name bytes plus the 32 header bytes would wrap to 16 and seem to fit.
    const struct {
        const char* what;
        std::size_t at;
        std::uint32_t value;
    } cases[] = {
        {"a name offset at the end of the names", nameTable, static_cast<std::uint32_t>(nameBytes)},
        {"a BSP index at the count", nameTable + 4, 2},
        {"more BSPs than an index holds", layout.models + 12, kMaxWorldBsps + 1},
        {"names the file cannot hold", layout.models, 0x10000000},
        {"name strings the file cannot hold", layout.models + 4, 0xFFFFFFF0},
        {"nodes the file cannot hold", layout.models + 16, 0xFFFFFFFF},
        {"vertices the file cannot hold", layout.models + 28, 0x40000000},
        {"a string offset at the end of the strings", layout.end - 4,
         ReadU32At(good, layout.strings + 4)},
        {"string entries the file cannot hold", layout.strings, 0x20000000},
        {"string bytes the file cannot hold", layout.strings + 4, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes = good;
        PatchU32(bytes, c.at, c.value);
        EXPECT_FALSE(LoadWorld(bytes));
        ExpectReleased(world_GetSharedBSP());
    }
    // After all those refusals the unpatched bytes still load, so a refused file doesn't spoil the
    // shared world for the next one.
    EXPECT_TRUE(LoadWorld(good));
}

// Every section reads the same through a stream that cannot tell its
// length: nothing is refused for the missing length.
TEST_F(WorldFileTest, EverySectionReadsThroughAStreamWithoutALength) {
    WorldDesc desc = MakeBoxWorld(3);
    // The sample brings asset volumes with planes, so that the asset section's nested arrays are
    // read through this stream too.
    desc.assets = SampleAssetSource();
    ByteInStream stream(WriteWorldFile(desc), false);
    ASSERT_TRUE(world_GetSharedBSP().Load(stream, tree, "worlds\\test.World00p"));
    EXPECT_TRUE(stream.AtEnd());
    EXPECT_EQ(world_GetSharedBSP().GetNumBsps(), 4u);
    EXPECT_EQ(world_GetSharedShapes().GetCount(), 4u);
    EXPECT_EQ(static_cast<CWorldBlockerData*>(g_pBlockers)->GetCount(), 1u);
    EXPECT_EQ(static_cast<CWorldParticleBlockerData*>(g_pParticleBlockers)->GetCount(), 1u);
    EXPECT_EQ(world_GetSharedBSP().GetStringTableCount(), 2u);
    EXPECT_EQ(tree.GetNodeCount(), 5u);
}

// Without a length no count is trusted before the bytes it needs have been
// read: counts asking for hundreds of megabytes (or gigabytes) are refused
// once the stream runs out, and nothing near their size is allocated.
TEST_F(WorldFileTest, AStreamWithoutALengthCannotAskForHugeBlocks) {
    WorldFileLayout layout;
    WorldDesc desc = MakeBoxWorld(1);
    desc.assets = SampleAssetSource();
    const std::vector<std::uint8_t> good = WriteWorldFile(desc, &layout);
    // Some counts are far beyond any file, others stay moderate. The moderate ones matter because
    // a plain upper limit would let them pass: 200,000,000 string bytes are about 190 MiB, roughly
    // three times the growth allowed below.
    const struct {
        const char* what;
        std::size_t at;
        std::uint32_t value;
    } cases[] = {
        {"world-model nodes", layout.models + 16, 0x7FFFFFFF},
        {"world-model vertices", layout.models + 28, 0x7FFFFFFF},
        {"world-model vertices within a gigabyte", layout.models + 28, 20000000},
        {"string entries", layout.strings, 0x7FFFFFFF},
        {"string bytes", layout.strings + 4, 0x7FFFFFFF},
        {"string bytes within a gigabyte", layout.strings + 4, 200000000},
        {"blockers", layout.blockers, 0x7FFFFFFF},
        {"blocker vertices", layout.blockers + 4, 20000000},
        {"particle blockers", layout.particleBlockers, 20000000},
        {"asset records", layout.assets + 16, 10000000},
        {"asset further items", layout.assets + 40, 20000000},
        {"world-tree nodes", layout.tree + 24, 4194305},
    };
    // ru_maxrss is the process's peak and doesn't fall when memory is freed, so a block that was
    // allocated and given back within a failed load would still show in the difference. The unit
    // is kilobytes on Linux, which makes the limit 64 MiB.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes = good;
        PatchU32(bytes, c.at, c.value);
        ByteInStream stream(bytes, false);
        EXPECT_FALSE(world_GetSharedBSP().Load(stream, tree, "worlds\\test.World00p"));
        ExpectReleased(world_GetSharedBSP());
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "peak resident kilobytes grew";
}

// The tree's node count must be the one its bits describe, whatever the
// rest of the file holds; it is checked before the nodes are allocated
// (4,194,305 nodes would take hundreds of megabytes).
TEST_F(WorldFileTest, ATreeClaimingMillionsOfNodesIsRefusedBeforeItIsAllocated) {
    WorldFileLayout layout;
    std::vector<std::uint8_t> bytes = WriteWorldFile(MakeBoxWorld(1), &layout);
    // Makes sure that the word about to be patched really is the node count, so a change of the
    // file layout fails here and not as a misleading refusal.
    ASSERT_EQ(ReadU32At(bytes, layout.tree + 24), 5u);
    PatchU32(bytes, layout.tree + 24, 4194305);
    // Appends 1 MiB of zeros. Even at one bit for each claimed node the tree would need only about
    // 512 KiB, so the file is long enough and a mere length check can't be what refuses it.
    bytes.resize(bytes.size() + (1u << 20));
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    for (const bool knownLength : {true, false}) {
        SCOPED_TRACE(knownLength ? "stream with a length" : "stream without a length");
        ByteInStream stream(bytes, knownLength);
        EXPECT_FALSE(world_GetSharedBSP().Load(stream, tree, "worlds\\test.World00p"));
        ExpectReleased(world_GetSharedBSP());
        // The refused tree falls back to a single node, not to the 5 of the good file or to the
        // claimed number.
        EXPECT_EQ(tree.GetNodeCount(), 1u);
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "peak resident kilobytes grew";
}

// A mesh record whose vertices cannot be in the file stops the reading: it
// is not skipped as a refused shape, which would read the next sections
// from its middle. Read from there, its tree-code count and bytes would make
// an asset header whose string block swallows the real one, and the world
// would load.
TEST_F(WorldFileTest, AMeshRecordCutShortRefusesTheWorld) {
    CWorldRecordWriter assetHeaderRest;
    for (const std::uint32_t word : {0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0xFFFFFFFFu, 0u, 0u}) assetHeaderRest.U32(word);
    CShapeRecordWriter shapes;
    shapes.ArrayHead(1);
    shapes.Transform({});
    // The mesh is written without vertices or indices, followed by the prepared words as its tree
    // code. Those words are what a reader that went on from the wrong place would take for an
    // asset header.
    shapes.Mesh({}, {}, 1.0f, {}, 1.0f, 0.0f, assetHeaderRest.Bytes());
    WorldDesc desc = MakeBoxWorld(0);
    desc.shapeSection = shapes.Bytes();
    // Adds up the fields ahead of the vertex count and comes to byte 100 of the section. It has to
    // follow any change in what the shape writer puts out, or the patch hits another field.
    constexpr std::size_t kVertexCountAt = 4 + 28 + 4 + 4 + 4 + 48 + 4 + 4;
    PatchU32(desc.shapeSection, kVertexCountAt, 0x10000000);
    EXPECT_FALSE(LoadWorld(WriteWorldFile(desc)));
    ExpectReleased(world_GetSharedBSP());
}

// Queries on a value that is no number answer plainly wrong (a point below
// the floor inside a volume, a blocker that never blocks): every such field
// refuses its file.
TEST_F(WorldFileTest, AValueThatIsNotFiniteRefusesTheWorld) {
    // NaN makes every ordered comparison false, so a check of the form "below the minimum or above
    // the maximum" lets it through. Infinity is tried as well because a test for NaN alone would
    // miss it.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each case spoils a fresh copy, so one bad field can't cause the refusal expected from the
    // next.
    const auto sample = [] {
        WorldDesc desc = MakeBoxWorld(1);
        desc.assets = SampleAssetSource();
        return desc;
    };
    const struct {
        const char* field;
        std::function<void(WorldDesc&)> spoil;
    } cases[] = {
        {"world-tree box minimum", [&](WorldDesc& d) { d.treeBox = {{nan, -256, -1024}, {1024, 256, 1024}}; }},
        {"world-tree box maximum", [&](WorldDesc& d) { d.treeBox = {{-1024, -256, -1024}, {1024, 256, inf}}; }},
        {"blocker normal", [&](WorldDesc& d) { d.blockers[0].normal.y = nan; }},
        {"blocker distance", [&](WorldDesc& d) { d.blockers[0].distance = inf; }},
        {"blocker vertex", [&](WorldDesc& d) { d.blockers[0].vertices[2].z = nan; }},
        {"volume plane normal", [&](WorldDesc& d) { d.assets.volumes[1].planes[3].normal.x = nan; }},
        {"volume plane distance", [&](WorldDesc& d) { d.assets.volumes[0].planes[0].distance = -inf; }},
        {"volume face vertex", [&](WorldDesc& d) { d.assets.volumes[0].planes[5].faceVertices[1].y = nan; }},
        {"particle-blocker vertex", [&](WorldDesc& d) { d.particleBlockers[0].vertices[3].x = nan; }},
        {"particle-blocker normal", [&](WorldDesc& d) { d.particleBlockers[0].normal.z = inf; }},
        {"particle-blocker plane value", [&](WorldDesc& d) { d.particleBlockers[0].d = nan; }},
        {"world-model normal", [&](WorldDesc& d) { d.normals[2].y = nan; }},
        {"world-model vertex", [&](WorldDesc& d) { d.models[1].bsp.vertices[5].x = inf; }},
        {"world-model plane distance", [&](WorldDesc& d) { d.models[1].bsp.polys[4].distance = nan; }},
    };
    // The unspoiled sample must load, otherwise the refusals below would prove nothing about the
    // single field each case changes.
    ASSERT_TRUE(LoadWorld(WriteWorldFile(sample())));
    world_GetSharedBSP().Release();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        WorldDesc desc = sample();
        c.spoil(desc);
        EXPECT_FALSE(LoadWorld(WriteWorldFile(desc)));
        ExpectReleased(world_GetSharedBSP());
    }
}

TEST_F(WorldFileTest, NameStringsOfFiveBytesKeepLaterArraysAligned) {
    WorldDesc desc = MakeBoxWorld(0);
    desc.models[0].name = "Wall";  // 4 letters and the terminator
    WorldFileLayout layout;
    const std::vector<std::uint8_t> bytes = WriteWorldFile(desc, &layout);
    // The file stores the 5 bytes without padding, so arrays laid straight behind them in memory
    // would start at an odd address. The loader has to align them itself.
    ASSERT_EQ(ReadU32At(bytes, layout.models + 4), 5u);
    ASSERT_TRUE(LoadWorld(bytes));
    const WorldBsp* const bsp = world_GetSharedBSP().GetBsp(0);
    ASSERT_NE(bsp, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bsp) % alignof(WorldBsp), 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bsp->polys) % alignof(WorldPoly*), 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bsp->GetPoly(0)->normal) % 4, 0u);
    // Checks the value as well as the address: data moved to an aligned place from a wrongly
    // padded file position would read back shifted.
    EXPECT_EQ(*bsp->GetPoly(0)->normal, desc.normals[0]);
    EXPECT_STREQ(world_GetSharedBSP().GetBspName(0), "Wall");
}

TEST_F(WorldFileTest, LookupsIgnoreLetterCaseAndRefuseWhatIsNotThere) {
    // 30 boxes and PhysicsBsp make 31 models, with valid indices 0 to 30. Box17 is therefore model
    // 18, and Box29 is the last one, model 30.
    ASSERT_TRUE(LoadWorld(WriteWorldFile(MakeBoxWorld(30))));
    const CWorldSharedBSP& world = world_GetSharedBSP();
    std::uint32_t index = 0;
    EXPECT_TRUE(world.FindBspIndex("physicsbsp", index));
    EXPECT_EQ(index, 0u);
    EXPECT_TRUE(world.FindBspIndex("BOX17", index));
    EXPECT_EQ(index, 18u);
    EXPECT_EQ(world.GetBspByName("box29"), world.GetBsp(30));
    EXPECT_FALSE(world.FindBspIndex("Box30", index));
    EXPECT_FALSE(world.FindBspIndex(nullptr, index));
    // "Box" is the start of thirty names but is not a name itself; only a whole name matches.
    EXPECT_EQ(world.GetBspByName("Box"), nullptr);
    // Indices at or past the counts give nothing.
    EXPECT_EQ(world.GetBsp(31), nullptr);
    EXPECT_EQ(world.GetBspName(31), nullptr);
    EXPECT_EQ(world.GetBspName(0xFFFFFFFF), nullptr);
    EXPECT_EQ(world.GetPoly({}), nullptr);
    EXPECT_EQ(world.GetBspFromHandle({}), nullptr);
    // These models have six polygons, so index 5 is the last that exists and 6 the first that must
    // give null.
    EXPECT_EQ(world.GetPoly({6, 0}), nullptr);
    EXPECT_NE(world.GetPoly({5, 0}), nullptr);

    const char* name = nullptr;
    std::uint32_t value = 0;
    EXPECT_FALSE(world.GetStringTableEntry(0, 2, name, value));
    // name was null before the call and still is: a refused lookup hands out no string.
    EXPECT_EQ(name, nullptr);
    EXPECT_FALSE(world.GetStringTableEntry(2, 1, name, value));
    EXPECT_TRUE(world.GetStringTableEntry(0, 1, name, value));
    EXPECT_STREQ(name, "Ambience");
    EXPECT_EQ(value, 7u);
}

// Another writer sorts the table folding to lower case, as archives do: '_'
// then sorts after 'T', and every name of the table must still be found.
TEST_F(WorldFileTest, ANameTableSortedWithLowerCaseFoldingFindsEveryName) {
    WorldDesc desc = MakeBoxWorld(4);
    // In lower case LIF_01 comes before LIFT1, because '_' is 0x5F and 't' is 0x74. In upper case
    // it would come after, as 'T' is 0x54. A binary search that folds the other way than the table
    // was sorted would turn the wrong way here and miss names that exist.
    const char* const order[] = {"Door", "LIF_01", "LIFT1", "lift^3", "Lift_[2]"};
    ASSERT_EQ(desc.models.size(), std::size(order));
    for (std::size_t i = 0; i < std::size(order); ++i) desc.models[i].name = order[i];
    // Makes the writer keep the order given above; with its own sorting the table would no longer
    // be the one under test.
    desc.namesInModelOrder = true;
    ASSERT_TRUE(LoadWorld(WriteWorldFile(desc)));
    for (std::size_t i = 0; i < std::size(order); ++i) {
        std::uint32_t index = 99;
        EXPECT_TRUE(world_GetSharedBSP().FindBspIndex(order[i], index)) << order[i];
        EXPECT_EQ(index, i) << order[i];
    }
}

TEST_F(WorldFileTest, PhysicsWorldReachesPastTheExtents) {
    WorldDesc desc = MakeBoxWorld(0);
    desc.extentsMin = {-300, -50, -700};
    desc.extentsMax = {400, 60, 800};
    ASSERT_TRUE(LoadWorld(WriteWorldFile(desc)));
    // The caller owns the physics world it gets and hands it back to the physics system by move at
    // the end of the test.
    QVOwned<CPhysicsWorld> physics = world_GetSharedBSP().CreatePhysicsWorld();
    ASSERT_TRUE(physics);
    // The box reaches 100 units past the extents on all sides: x from -300 to -400 and from 400 to
    // 500, y from -50 to -150 and from 60 to 160.
    EXPECT_EQ(physics->GetBoxMin(), QVVector(-400, -150, -800));
    EXPECT_EQ(physics->GetBoxMax(), QVVector(500, 160, 900));
    CPhysicsSystem::Instance().ReleaseWorld(std::move(physics));
}

TEST_F(WorldFileTest, ReportsWorldModelProgress) {
    struct Reports {
        // The callback is a plain function pointer, so it can't capture; the vector to fill comes
        // in through the user pointer.
        static void Record(std::uint32_t stage, float fraction, void* user) {
            static_cast<std::vector<std::pair<std::uint32_t, float>>*>(user)->push_back({stage, fraction});
        }
    };
    // The expected values fit a report at model 0 and each twentieth after it, plus one at the
    // end. 45 models hold two whole steps of 20, so models 0, 20 and 40 give 0, 0.5 and 1, and the
    // end gives 1 again. 20 models give 0 and then 1. One model has no whole step and reports 1
    // both times.
    const struct {
        std::uint32_t models;
        std::vector<float> fractions;
    } cases[] = {
        {1, {1.0f, 1.0f}},
        {20, {0.0f, 1.0f}},
        {45, {0.0f, 0.5f, 1.0f, 1.0f}},
    };
    ASSERT_NE(g_pProgress, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.models);
        std::vector<std::pair<std::uint32_t, float>> reports;
        g_pProgress->SetCallback(&Reports::Record, &reports);
        // One less, because MakeBoxWorld adds PhysicsBsp to the boxes asked for.
        ASSERT_TRUE(LoadWorld(WriteWorldFile(MakeBoxWorld(c.models - 1))));
        // The callback is taken off before the vector it writes to goes out of scope at the end of
        // this pass.
        g_pProgress->SetCallback(nullptr, nullptr);
        world_GetSharedBSP().Release();
        std::vector<float> fractions;
        for (const auto& [stage, fraction] : reports) {
            // Other stages may report through the same callback; only stage 0 counts here.
            if (stage == 0) fractions.push_back(fraction);
        }
        EXPECT_EQ(fractions, c.fractions);
    }
}

TEST_F(WorldFileTest, ReleaseWaitsForBothSides) {
    CWorldSharedBSP& world = world_GetSharedBSP();
    ASSERT_TRUE(LoadWorld(WriteWorldFile(MakeBoxWorld(1))));
    world.SetInUse(WorldSide::kServer, true);
    world.SetInUse(WorldSide::kClient, true);
    world.SetInUse(WorldSide::kServer, false);
    // The server has let go but the client has not, so this Release must leave the world loaded.
    // It takes effect only once neither side uses it.
    world.Release();
    EXPECT_TRUE(world.IsLoaded());
    world.SetInUse(WorldSide::kClient, false);
    world.Release();
    ExpectReleased(world);
}

TEST_F(WorldFileTest, LoadBesideAWorldTheOtherSideHolds) {
    CWorldSharedBSP& world = world_GetSharedBSP();
    // The server's world, taken over by the client.
    ASSERT_TRUE(LoadWorld(WriteWorldFile(MakeBoxWorld(2))));
    world.SetInUse(WorldSide::kServer, true);
    world.SetInUse(WorldSide::kClient, true);
    // Raw pointers into the loaded world, kept across the next load to prove that the old world's
    // memory is neither freed nor reused while the client is marked as using it.
    const WorldBsp* const oldBsp = world.GetBsp(2);
    const WorldPoly* const oldPoly = oldBsp->GetPoly(0);
    const QVVector oldVertex = oldPoly->Vertex(0);
    const char* const oldName = world.GetBspName(1);

    // The server changes world while the client still holds the old one.
    world.SetInUse(WorldSide::kServer, false);
    world.Release();
    // The client still holds the two-box world, so this load sets it aside as a held previous
    // world and makes the five-box world current.
    ASSERT_TRUE(LoadWorld(WriteWorldFile(MakeBoxWorld(5))));
    world.SetInUse(WorldSide::kServer, true);
    EXPECT_EQ(world.GetNumBsps(), 6u);
    EXPECT_EQ(world.GetHeldPreviousWorldCount(), 1u);
    // The client's pointers still read its world.
    EXPECT_EQ(oldBsp->polyCount, 6u);
    EXPECT_EQ(oldPoly->Vertex(0), oldVertex);
    EXPECT_STREQ(oldName, "Box1");

    // The client lets go: its world goes, the server's stays.
    world.SetInUse(WorldSide::kClient, false);
    // This Release frees only the world set aside for the client. The current one is marked in use
    // by the server and stays, with its six models.
    world.Release();
    EXPECT_EQ(world.GetHeldPreviousWorldCount(), 0u);
    EXPECT_EQ(world.GetNumBsps(), 6u);
    world.SetInUse(WorldSide::kServer, false);
    world.Release();
    ExpectReleased(world);
}

TEST_F(WorldFileTest, AFailedLoadBesideAHeldWorldKeepsIt) {
    CWorldSharedBSP& world = world_GetSharedBSP();
    ASSERT_TRUE(LoadWorld(WriteWorldFile(MakeBoxWorld(2))));
    world.SetInUse(WorldSide::kClient, true);
    const WorldBsp* const held = world.GetBsp(1);
    std::vector<std::uint8_t> bad = WriteWorldFile(MakeBoxWorld(1));
    bad.resize(bad.size() / 2);
    // There is no Release before this load: the world is in use by the client, so the load itself
    // sets it aside before reading. The failure then empties the current world only, and the held
    // one still reads.
    EXPECT_FALSE(LoadWorld(bad));
    ExpectReleased(world);
    EXPECT_EQ(world.GetHeldPreviousWorldCount(), 1u);
    EXPECT_EQ(held->polyCount, 6u);
    world.SetInUse(WorldSide::kClient, false);
    // With the client's mark gone, Release frees the held world even though no current world is
    // loaded.
    world.Release();
    EXPECT_EQ(world.GetHeldPreviousWorldCount(), 0u);
}

}  // namespace
