// The stand-in reader of a client world's render section: it reads exactly
// a section without render objects and refuses everything it cannot place.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "render/world/render_world_data.h"
#include "support/byte_in_stream.h"
#include "support/little_endian.h"
#include "tools/world/client_world_writer.h"
#include "world/parts/world_render_hooks.h"

namespace {

// Header fields, then the first RenderBsp's node count and its first node.
constexpr std::size_t kObjectCountAt = 12;
constexpr std::size_t kSkyPolygonsAt = 28;
constexpr std::size_t kSkyVerticesAt = 32;
constexpr std::size_t kMainIndexAt = 36;
constexpr std::size_t kFirstBspNodesAt = 40;
constexpr std::size_t kFirstNodeBlocksAt = 44;
constexpr std::size_t kFirstNodeSkyAt = 48;
// What follows the section in a client world file; the reader leaves it.
constexpr std::uint32_t kAfterSection = 0x5EC7085;

// Two RenderBsps: the main one with two nodes, the second node seeing the
// sky through a triangle and a quad, and a world model's with one node.
RenderSectionSource TwoBsps() {
    RenderSectionSource render;
    render.bsps.resize(2);
    render.bsps[0].nodes.resize(2);
    render.bsps[0].nodes[1].skyPolygons = {{{0, 1, 0}, {1, 1, 0}, {1, 1, 1}}, {{0, 2, 0}, {1, 2, 0}, {1, 2, 1}, {0, 2, 1}}};
    render.bsps[1].nodes.resize(1);
    return render;
}

LeBytes Section(const RenderSectionSource& render) {
    CWorldRecordWriter writer;
    WriteRenderSection(writer, render);
    return writer.Take();
}

bool ReadsExactly(LeBytes section) {
    const std::size_t end = section.size();
    le_Append(section, kAfterSection, 4);
    ByteInStream stream(section);
    if (r_LoadWorldRenderData(stream) == 0) return false;
    EXPECT_EQ(stream.GetPos(), end);
    return stream.GetPos() == end;
}

TEST(RenderWorldDataStandIn, ReadsASectionWithoutRenderObjectsToItsEnd) {
    EXPECT_TRUE(ReadsExactly(Section(TwoBsps())));
    RenderSectionSource lone;
    lone.bsps.resize(1);
    EXPECT_TRUE(ReadsExactly(Section(lone)));
    RenderSectionSource second = TwoBsps();
    second.mainIndex = 1;
    EXPECT_TRUE(ReadsExactly(Section(second)));
}

// Only the low 16 bits of a node's sky polygon count count.
TEST(RenderWorldDataStandIn, ANodesSkyPolygonCountUsesItsLow16Bits) {
    LeBytes section = Section(TwoBsps());
    const std::size_t secondNodeSkyAt = kFirstNodeSkyAt + 4 + 4;
    ASSERT_EQ(le_GetU32(section, secondNodeSkyAt), 2u);
    le_PutU32(section, secondNodeSkyAt, 0x30002);
    EXPECT_TRUE(ReadsExactly(section));
}

TEST(RenderWorldDataStandIn, RefusesWhatItCannotPlace) {
    const struct {
        const char* name;
        std::function<void(LeBytes&)> damage;
    } cases[] = {
        {"a render object", [](LeBytes& s) { le_PutU32(s, kObjectCountAt, 1); }},
        {"a world block", [](LeBytes& s) { le_PutU32(s, kFirstNodeBlocksAt, 1); }},
        {"the main index at the count", [](LeBytes& s) { le_PutU32(s, kMainIndexAt, 2); }},
        {"more nodes than the header's", [](LeBytes& s) { le_PutU32(s, kFirstBspNodesAt, 3); }},
        {"more sky polygons than the header's", [](LeBytes& s) { le_PutU32(s, kSkyPolygonsAt, 1); }},
        {"more sky vertices than the header's", [](LeBytes& s) { le_PutU32(s, kSkyVerticesAt, 6); }},
        {"counts beyond the stream", [](LeBytes& s) { le_PutU32(s, kSkyVerticesAt, 0xFFFFFFFF); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LeBytes section = Section(TwoBsps());
        c.damage(section);
        ByteInStream stream(section);
        EXPECT_EQ(r_LoadWorldRenderData(stream), 0u);
    }
    // No RenderBsp leaves no main one.
    ByteInStream empty(Section(RenderSectionSource{}));
    EXPECT_EQ(r_LoadWorldRenderData(empty), 0u);
}

TEST(RenderWorldDataStandIn, EveryCutIsRefused) {
    const LeBytes section = Section(TwoBsps());
    for (std::size_t cut = 0; cut < section.size(); ++cut) {
        ByteInStream stream(LeBytes(section.begin(), section.begin() + cut));
        EXPECT_EQ(r_LoadWorldRenderData(stream), 0u) << cut;
    }
}

TEST(RenderWorldDataStandIn, InstallsItselfAsTheClientWorldsRenderer) {
    r_InstallWorldRenderHooks();
    const WorldRenderHooks& hooks = world_GetRenderHooks();
    EXPECT_EQ(hooks.loadWorldRenderData, &r_LoadWorldRenderData);
    EXPECT_EQ(hooks.freeWorldRenderData, &r_FreeWorldRenderData);
    EXPECT_EQ(hooks.freeUnusedRenderResources, &r_FreeUnusedRenderResources);
    world_SetRenderHooks(WorldRenderHooks{});
}

}  // namespace
