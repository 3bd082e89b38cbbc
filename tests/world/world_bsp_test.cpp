/*
 * Writes small BSP records to bytes, loads them, and checks the planes, bounding spheres, depth
 * and point tests of the result. WriteBsp turns a source description into a record and LoadedBsp
 * reads it back; damage is done to the bytes in between, at offsets worked out from the source.
 * Polygons name their normals by index, so the normals used to build a source must be in the
 * loader before it loads. A child or root of -1 is a free leaf and -2 a solid one. A refused
 * record must leave no root behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "tests/world/support/bsp_test_support.h"
#include "tools/world/box_bsp.h"

namespace {

constexpr std::size_t kHeadBytes = 48;
// Place of the total of vertex references, which the vertex counts of the polygons must not
// exceed.
constexpr std::size_t kOffsetRefs = 12;
// The root index fills the last four bytes of the head, 44 to 47.
constexpr std::size_t kOffsetRoot = 44;

// A triangle in the z = 0 plane, facing +z, split once: front free, back solid.
BspSource TriangleBsp(std::vector<QVVector>& normals) {
    BspSource bsp;
    normals.push_back({0, 0, 1});
    bsp.vertices = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    BspSourcePoly poly;
    // Points at the normal just added, so the helper also works with a list that already holds
    // some.
    poly.normalIndex = static_cast<std::uint32_t>(normals.size() - 1);
    poly.vertexIndices = {0, 1, 2};
    bsp.polys = {poly};
    // The values are the polygon, the child behind the plane and the child in front of it.
    bsp.nodes = {{0, -2, -1}};
    bsp.root = 0;
    // Comes after the vertices are set, since the box is taken from them.
    bsp.FitBox();
    return bsp;
}

TEST(WorldBsp, RootLeavesAreAllFreeOrAllSolid) {
    // Without nodes the root itself is a leaf, so the answer is the same for any point and the
    // depth is zero.
    for (const auto& [root, outside] : {std::pair{-1, true}, std::pair{-2, false}}) {
        BspSource source;
        source.root = root;
        LoadedBsp loaded;
        ASSERT_TRUE(loaded.Load(WriteBsp(source))) << root;
        EXPECT_EQ(loaded.bsp.depth, 0u);
        for (const QVVector& p : {QVVector{0, 0, 0}, QVVector{1e6f, -5, 3}, QVVector{-1, -1, -1}}) {
            EXPECT_EQ(IsPointOutsideSolid(loaded.bsp.root, p), outside) << root;
        }
    }
}

TEST(WorldBsp, TrianglePlaneSphereAndClassification) {
    LoadedBsp loaded;
    BspSource source = TriangleBsp(loaded.normals);
    // The upper half is filled to show that only the low 16 bits are kept.
    source.flags = 0xABCD0003;
    ASSERT_TRUE(loaded.Load(WriteBsp(source)));
    const WorldBsp& bsp = loaded.bsp;
    EXPECT_EQ(bsp.flags, 0x0003);
    EXPECT_TRUE(bsp.IsMainWorldModel());
    EXPECT_TRUE(bsp.IsInOwnSpace());
    const WorldPoly* poly = bsp.GetPoly(0);
    ASSERT_NE(poly, nullptr);
    EXPECT_EQ(poly->GetVertexCount(), 3u);
    // This is the middle of the bounding box, 0 to 2 on x and y, and not the average of the
    // corners, which would be 2/3. The farthest corner is the square root of 2 away, and the
    // radius adds 0.2 to that.
    EXPECT_EQ(poly->centre, QVVector(1, 1, 0));
    EXPECT_FLOAT_EQ(poly->radius, std::sqrt(2.0f) + 0.2f);
    // Compares addresses: polygons refer to the model's shared vertices and hold no copies.
    EXPECT_EQ(&poly->Vertex(1), &bsp.vertices[1]);
    EXPECT_EQ(bsp.nodes[0].axisClass, 4);
    EXPECT_EQ(bsp.depth, 1u);
    // On the plane goes back (solid); just in front is free.
    EXPECT_FALSE(IsPointOutsideSolid(bsp.root, {0.5f, 0.5f, 0.0f}));
    EXPECT_TRUE(IsPointOutsideSolid(bsp.root, {0.5f, 0.5f, 0.001f}));
    EXPECT_FALSE(IsPointOutsideSolid(bsp.root, {0.5f, 0.5f, -0.001f}));
    EXPECT_EQ(bsp.GetPoly(bsp.polyCount), nullptr);
    EXPECT_EQ(bsp.GetCentre(), QVVector(1, 1, 0));
    EXPECT_EQ(bsp.GetHalfExtents(), QVVector(1, 1, 0));
}

TEST(WorldBsp, AxisClassesInTestOrder) {
    const struct {
        QVVector normal;
        int axisClass;
    } cases[] = {
        {{1, 0, 0}, 0},          {{-1, 0, 0}, 1},         {{0, 1, 0}, 2}, {{0, -1, 0}, 3},
        {{0, 0, 1}, 4},          {{0, 0, -1}, 5},         {{0.6f, 0.8f, 0}, 6},
        {{0.999995f, 0.003f, 0}, 0}, {{0.99999f, 0.0045f, 0}, 6},
    };
    // Classes 0 to 5 are the signed axes and 6 is none of them. A slightly tilted normal still
    // counts as an axis: 0.999995 is accepted and 0.99999 is not, so the limit lies between the
    // two.
    for (const auto& c : cases) EXPECT_EQ(bsp_ClassifyNormal(c.normal), c.axisClass) << c.normal.x;
}

TEST(WorldBsp, PolyHandleCarriesPolygonAndModelIndex) {
    LoadedBsp loaded;
    BspSource source;
    loaded.normals.push_back({0, 1, 0});
    source.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    // Six equal polygons, so that the node can refer to number 5 and a handle that always said 0
    // would be noticed.
    for (int i = 0; i < 6; ++i) source.polys.push_back({0, 0, 0, 0, 0.0f, {0, 2, 1}});
    source.nodes = {{5, -2, -1}};
    source.root = 0;
    ASSERT_TRUE(loaded.Load(WriteBsp(source)));
    // The test sets the model index after loading, and the handle combines it with the node's
    // polygon number.
    loaded.bsp.index = 2;
    EXPECT_EQ(loaded.bsp.GetPolyHandle(*loaded.bsp.root), (PolyHandle{5, 2}));
    // A leaf has no polygon, so its handle equals a default one.
    EXPECT_EQ(loaded.bsp.GetPolyHandle(g_bspEmptyLeaf), PolyHandle{});
    EXPECT_EQ(loaded.bsp.GetPoly(5)->GetIndex(), 5u);
}

TEST(WorldBsp, BoxChainSeparatesInsideFromOutside) {
    LoadedBsp loaded;
    ASSERT_TRUE(loaded.Load(WriteBsp(MakeBoxBsp({-1, -2, -3}, {1, 2, 3}, loaded.normals))));
    // One node for each face, linked in a single chain, so the depth is the number of faces.
    EXPECT_EQ(loaded.bsp.depth, 6u);
    const struct {
        QVVector p;
        bool outside;
    } cases[] = {
        {{0, 0, 0}, false}, {{0.9f, 1.9f, 2.9f}, false}, {{1.1f, 0, 0}, true}, {{0, -2.1f, 0}, true},
        {{0, 0, 3.5f}, true}, {{-1.5f, 0, 0}, true}, {{1, 2, 3}, false},  // a corner is on every plane
    };
    // A point is free at the first plane it lies in front of, and solid if it is behind or on all
    // six. That is why the corner counts as inside.
    for (const auto& c : cases) EXPECT_EQ(IsPointOutsideSolid(loaded.bsp.root, c.p), c.outside) << c.p.x;
}

// Every polygon record starts after the head and the count bytes.
std::size_t PolyRecordOffset(const BspSource& source, std::size_t polygon) {
    // One count byte for each polygon follows the head, and a polygon takes 12 bytes plus 4 for
    // each vertex. For a box with four corners on each face, polygon 0 starts at 48 + 6 = 54 and
    // polygon 2 at 54 + 2 * 28 = 110.
    std::size_t at = kHeadBytes + source.polys.size();
    for (std::size_t i = 0; i < polygon; ++i) at += 12 + 4 * source.polys[i].vertexIndices.size();
    return at;
}

std::size_t NodeRecordOffset(const BspSource& source, std::size_t node) {
    // Asking for the polygon after the last gives the end of the polygons, where the nodes begin.
    // In the box that is 54 + 6 * 28 = 222, so node 4 starts at 270.
    return PolyRecordOffset(source, source.polys.size()) + 12 * node;
}

TEST(WorldBsp, DamagedRecordsAreRefusedAndCleared) {
    std::vector<QVVector> normals;
    // The box has 8 vertices and 6 each of normals, polygons and nodes, so the patched values 8
    // and 6 are the first out of range.
    const BspSource box = MakeBoxBsp({0, 0, 0}, {1, 1, 1}, normals);
    const struct {
        const char* name;
        std::function<void(BspSource&, std::vector<std::uint8_t>&)> damage;
    } cases[] = {
        {"vertex index V", [](BspSource& s, auto& b) { PatchU32(b, PolyRecordOffset(s, 2) + 12, 8); }},
        {"normal index = count", [](BspSource& s, auto& b) { PatchU32(b, PolyRecordOffset(s, 3) + 4, 6); }},
        {"node polygon P", [](BspSource& s, auto& b) { PatchU32(b, NodeRecordOffset(s, 1), 6); }},
        {"child N", [](BspSource& s, auto& b) { PatchU32(b, NodeRecordOffset(s, 4) + 4, 6); }},
        {"child -3", [](BspSource& s, auto& b) { PatchU32(b, NodeRecordOffset(s, 4) + 8, 0xFFFFFFFD); }},
        {"root N", [](BspSource&, auto& b) { PatchU32(b, kOffsetRoot, 6); }},
        {"cycle through the root", [](BspSource& s, auto& b) { PatchU32(b, NodeRecordOffset(s, 5) + 4, 0); }},
        {"cycle below the root",
         [](BspSource& s, auto& b) {
             // Nodes 3 and 5 now lead to each other and the root is not on the loop, so watching
             // for a return to the root would not find it.
             PatchU32(b, NodeRecordOffset(s, 2) + 4, 4);
             PatchU32(b, NodeRecordOffset(s, 3) + 4, 5);
             PatchU32(b, NodeRecordOffset(s, 5) + 4, 3);
         }},
        {"shared child", [](BspSource& s, auto& b) { PatchU32(b, NodeRecordOffset(s, 1) + 8, 3); }},
        {"vertex counts beyond R", [](BspSource&, auto& b) { PatchU32(b, kOffsetRefs, 23); }},
        {"polygon with no vertices", [](BspSource&, auto& b) { b[kHeadBytes + 5] = 0; }},
        {"P = 2^24", [](BspSource&, auto& b) { PatchU32(b, 8, 1u << 24); }},
    };
    for (const auto& c : cases) {
        BspSource source = box;
        std::vector<std::uint8_t> bytes = WriteBsp(source);
        // The bytes are already written, so a case changes the record alone and uses the source to
        // find its offsets.
        c.damage(source, bytes);
        LoadedBsp loaded;
        loaded.normals = normals;
        // Sized for the intact record: damage may not reach past it.
        const WorldBspCounts intact = LoadedBsp::HeadCounts(WriteBsp(box));
        EXPECT_FALSE(loaded.Load(bytes, &intact)) << c.name;
        EXPECT_EQ(loaded.bsp.root, nullptr) << c.name;
        EXPECT_EQ(loaded.bsp.polyCount, 0u) << c.name;
    }
}

TEST(WorldBsp, CountsBeyondTheBlockAreRefused) {
    std::vector<QVVector> normals;
    const BspSource box = MakeBoxBsp({0, 0, 0}, {1, 1, 1}, normals);
    const WorldBspCounts intact = LoadedBsp::HeadCounts(WriteBsp(box));
    // Each of these head fields is raised alone, among them the polygon count at 8 and the
    // reference total at 12.
    for (const std::size_t field : {std::size_t{4}, std::size_t{8}, std::size_t{12}, std::size_t{16}}) {
        std::vector<std::uint8_t> bytes = WriteBsp(box);
        // The block is still sized from the intact counts, so 64 more of anything must be refused
        // before it is stored.
        PatchU32(bytes, field, LoadedBsp::ReadU32(bytes, field) + 64);
        LoadedBsp loaded;
        loaded.normals = normals;
        EXPECT_FALSE(loaded.Load(bytes, &intact)) << field;
        EXPECT_EQ(loaded.bsp.root, nullptr);
    }
}

TEST(WorldBsp, CutRecordIsRefusedAtEveryByte) {
    std::vector<QVVector> normals;
    BspSource source = MakeBoxBsp({0, 0, 0}, {4, 4, 4}, normals);
    const std::vector<std::uint8_t> whole = WriteBsp(source);
    {
        // The whole record loads, so each refusal below comes from the cut and not from the
        // record.
        LoadedBsp loaded;
        loaded.normals = normals;
        ASSERT_TRUE(loaded.Load(whole));
    }
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        LoadedBsp loaded;
        loaded.normals = normals;
        const std::vector<std::uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        // The counts come from the whole record, because a short part may not even contain its
        // head.
        const WorldBspCounts intact = LoadedBsp::HeadCounts(whole);
        EXPECT_FALSE(loaded.Load(part, &intact)) << cut;
        EXPECT_EQ(loaded.bsp.root, nullptr) << cut;
    }
}

TEST(WorldBsp, LargeRecordsCrossTheReadBatches) {
    // More polygons than one batch of count bytes, more nodes than one of
    // node records: a long chain of planes z = i, solid below the last.
    LoadedBsp loaded;
    loaded.normals.push_back({0, 0, 1});
    BspSource source;
    const int n = 1500;
    for (int i = 0; i < n; ++i) {
        source.vertices.push_back({0, 0, float(i)});
        source.polys.push_back({0, 0, 0, 0, float(i), {static_cast<std::uint32_t>(i)}});
        // The child behind leads to the next plane, the last one ends in solid, and the child in
        // front is always free.
        source.nodes.push_back({static_cast<std::uint32_t>(i), i + 1 < n ? i + 1 : -2, -1});
    }
    source.root = 0;
    ASSERT_TRUE(loaded.Load(WriteBsp(source)));
    EXPECT_EQ(loaded.bsp.depth, static_cast<std::uint32_t>(n));
    EXPECT_EQ(loaded.bsp.GetPoly(n - 1)->GetIndex(), static_cast<std::uint32_t>(n - 1));
    // Each plane's distance equals its number, so a record read out of step after a batch boundary
    // would give another value.
    EXPECT_EQ(loaded.bsp.GetPoly(1400)->distance, 1400.0f);
    // Z = -1 is behind all 1500 planes and walks the entire chain, while 0.5 is in front of plane
    // 0 and leaves at once.
    EXPECT_FALSE(IsPointOutsideSolid(loaded.bsp.root, {0, 0, -1}));
    EXPECT_TRUE(IsPointOutsideSolid(loaded.bsp.root, {0, 0, 0.5f}));
}

TEST(WorldBsp, SphereUsesEveryAxisOfEveryVertex) {
    // Extents that differ on each axis, negative and fractional values, a
    // vertex count that is not a multiple of four: the sphere must match
    // the box-centre rule worked out here in plain arithmetic, to the bit.
    LoadedBsp loaded;
    loaded.normals.push_back({0, 0, 1});
    BspSource source;
    source.vertices = {{-3.25f, 7.5f, 0.125f}, {5.0f, -1.75f, 9.5f}, {0.5f, 2.0f, -6.25f},
                       {1.0f, 11.0f, 3.0f},    {-0.0f, 0.0f, 40.5f}, {2.5f, -8.0f, -1.0f}, {4.0f, 3.0f, 2.0f}};
    // The counts leave 3, 1, 3 and 1 when divided by four, so leftover vertices are covered, and
    // so is a polygon of a single vertex, whose radius is just the 0.2.
    for (std::uint32_t count : {7u, 5u, 3u, 1u}) {
        BspSourcePoly poly;
        for (std::uint32_t i = 0; i < count; ++i) poly.vertexIndices.push_back(i);
        source.polys.push_back(poly);
    }
    source.nodes = {{0, -2, -1}};
    source.root = 0;
    ASSERT_TRUE(loaded.Load(WriteBsp(source)));
    for (std::uint32_t p = 0; p < source.polys.size(); ++p) {
        const std::vector<std::uint32_t>& refs = source.polys[p].vertexIndices;
        // The box starts from the first vertex and not from zero, which would wrongly pull the
        // origin into it.
        QVVector lo = source.vertices[refs[0]];
        QVVector hi = lo;
        for (std::uint32_t r : refs) {
            const QVVector& v = source.vertices[r];
            lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
            hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
        }
        const QVVector centre = (lo + hi) * 0.5f;
        float largest = 0.0f;
        // Compares squared distances and takes one root at the end. The checks below ask for exact
        // equality, so the order of these operations matters.
        for (std::uint32_t r : refs) largest = std::max(largest, (source.vertices[r] - centre).MagSqr());
        const WorldPoly* poly = loaded.bsp.GetPoly(p);
        ASSERT_NE(poly, nullptr);
        EXPECT_EQ(poly->centre, centre) << p;
        EXPECT_EQ(poly->radius, std::sqrt(largest) + 0.2f) << p;
    }
}

TEST(WorldBsp, DepthDoesNotDependOnNodeOrder) {
    // The same trees with parents listed before and after their children,
    // and a chain no parent reaches, which does not count.
    struct Case {
        std::vector<BspSourceNode> nodes;
        std::int32_t root;
        std::uint32_t depth;
    };
    // Depth counts the nodes on the longest path from the root. In the last case the unreached
    // chain has three nodes and the reachable one two, so measuring from each node instead of from
    // the root would give 3.
    const Case cases[] = {
        // A chain 0 -> 1 -> 2 -> 3, parents first.
        {{{0, 1, -1}, {0, 2, -1}, {0, 3, -1}, {0, -2, -1}}, 0, 4},
        // The same chain listed from its end: 3 -> 2 -> 1 -> 0.
        {{{0, -2, -1}, {0, 0, -1}, {0, 1, -1}, {0, 2, -1}}, 3, 4},
        // A fork whose deeper side is listed before the root: root 2 has
        // children 0 and 3; 0 has child 1.
        {{{0, 1, -1}, {0, -2, -1}, {0, 0, 3}, {0, -2, -1}}, 2, 3},
        // Root 0 with one child; nodes 2 -> 3 -> 4 hang below no one.
        {{{0, 1, -1}, {0, -2, -1}, {0, 3, -1}, {0, 4, -1}, {0, -2, -1}}, 0, 2},
    };
    for (const Case& c : cases) {
        LoadedBsp loaded;
        loaded.normals.push_back({0, 0, 1});
        BspSource source;
        source.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        // All the nodes share this one polygon, because only the links between them affect the
        // depth.
        source.polys.push_back({0, 0, 0, 0, 0.0f, {0, 1, 2}});
        source.nodes = c.nodes;
        source.root = c.root;
        ASSERT_TRUE(loaded.Load(WriteBsp(source))) << c.root;
        EXPECT_EQ(loaded.bsp.depth, c.depth) << c.root;
    }
}

}  // namespace
