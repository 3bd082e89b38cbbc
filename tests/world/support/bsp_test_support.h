// Loads world-model BSP records the way the world does: one block sized by
// measuring the carve, the shared normals beside it.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "objects/base/chunk_allocator.h"
#include "tests/world/support/physics_test_support.h"
#include "tools/world/bsp_writer.h"
#include "world/bsp/world_bsp.h"

struct LoadedBsp {
    std::vector<QVVector> normals;
    std::vector<std::uint64_t> block;  // 8-aligned
    WorldBsp bsp;
    bool loaded = false;

    // Loads the bytes into a block sized for the counts given (by default
    // the record's own).
    bool Load(const std::vector<std::uint8_t>& bytes, const WorldBspCounts* sizedFor = nullptr) {
        WorldBspCounts counts = sizedFor ? *sizedFor : HeadCounts(bytes);
        CChunkAllocator measure;
        WorldBsp::CarveArrays(counts, measure, nullptr);
        block.assign(measure.GetUsed() / 8 + 1, 0);
        CChunkAllocator carve(block.data(), block.size() * 8);
        VectorInStream stream(bytes);
        loaded = bsp.Load(stream, normals.data(), static_cast<std::uint32_t>(normals.size()), carve);
        return loaded;
    }

    static WorldBspCounts HeadCounts(const std::vector<std::uint8_t>& bytes) {
        WorldBspCounts counts;
        if (bytes.size() < 20) return counts;
        counts.vertices = ReadU32(bytes, 4);
        counts.polygons = ReadU32(bytes, 8);
        counts.vertexRefs = ReadU32(bytes, 12);
        counts.nodes = ReadU32(bytes, 16);
        // Counts a damaged record makes up are not sized for.
        if (counts.polygons >= kMaxBspPolygons || counts.vertices > 1000000 || counts.nodes > 1000000 ||
            counts.vertexRefs > 1000000) {
            counts = {};
        }
        return counts;
    }
    static std::uint32_t ReadU32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
        std::uint32_t value;
        std::memcpy(&value, bytes.data() + at, 4);
        return value;
    }
};

inline std::vector<std::uint8_t> WriteBsp(const BspSource& source) {
    CWorldRecordWriter writer;
    writer.BspRecord(source);
    return writer.Take();
}

inline void PatchU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    std::memcpy(bytes.data() + at, &value, 4);
}

// A BSP of `count` square walls facing -x, one per node at x = count - i,
// each node's front holding the next (nearer to -x) and its back `back`:
// a segment along +x crosses every wall, and the search must hold every
// level at once. Polygon flags as given.
inline BspSource WallChainBsp(std::uint32_t count, float halfSize, std::uint8_t polyFlags,
                              std::int32_t back = kBspIndexEmptyLeaf) {
    BspSource source;
    for (std::uint32_t i = 0; i < count; ++i) {
        const float x = static_cast<float>(count - i);
        const std::uint32_t first = static_cast<std::uint32_t>(source.vertices.size());
        source.vertices.push_back({x, -halfSize, -halfSize});
        source.vertices.push_back({x, -halfSize, halfSize});
        source.vertices.push_back({x, halfSize, halfSize});
        source.vertices.push_back({x, halfSize, -halfSize});
        BspSourcePoly poly;
        poly.flags = polyFlags;
        poly.normalIndex = 0;
        poly.distance = -x;
        poly.vertexIndices = {first, first + 1, first + 2, first + 3};
        source.polys.push_back(poly);
        const std::int32_t next = i + 1 < count ? static_cast<std::int32_t>(i + 1) : kBspIndexEmptyLeaf;
        source.nodes.push_back({i, back, next});
    }
    source.root = 0;
    source.FitBox();
    return source;
}

// Wall i at x = count - i; every node's back is a node of its own whose
// polygon (on y = 0, beyond the wall) never takes part, except the first
// one's, and whose back is the solid leaf only for the first one. A box
// across all the walls leaves every back pending before it reaches the
// first.
inline BspSource PendingChainBsp(std::uint32_t count) {
    BspSource source = WallChainBsp(count, 10, 0);
    const std::uint32_t floorNormal = 1;
    for (std::uint32_t i = 0; i < count; ++i) {
        const float x = static_cast<float>(count - i) + 0.25f;
        const std::uint32_t first = static_cast<std::uint32_t>(source.vertices.size());
        source.vertices.push_back({x - 0.1f, 0, -0.1f});
        source.vertices.push_back({x - 0.1f, 0, 0.1f});
        source.vertices.push_back({x + 0.1f, 0, 0.1f});
        source.vertices.push_back({x + 0.1f, 0, -0.1f});
        BspSourcePoly poly;
        poly.flags = i == 0 ? kPolyFlagBoxCollision : 0;
        poly.normalIndex = floorNormal;
        poly.vertexIndices = {first, first + 1, first + 2, first + 3};
        source.polys.push_back(poly);
        const std::uint32_t backNode = static_cast<std::uint32_t>(source.nodes.size());
        source.nodes.push_back({count + i, i == 0 ? kBspIndexSolidLeaf : kBspIndexEmptyLeaf, kBspIndexEmptyLeaf});
        source.nodes[i].back = static_cast<std::int32_t>(backNode);
    }
    source.FitBox();
    return source;
}
