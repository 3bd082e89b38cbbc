// The sector lists of a world's render section: per world BSP a RenderBsp of
// one RenderSectorNode per sector, each listing its world blocks (shadow
// blocks first) and the sky polygons seen through it. All of it lives in
// the section's one allocation.
#pragma once

#include <cstdint>

#include "qv_math_rotation.h"
#include "render/mesh/render_mesh_ref.h"
#include "render/world/material_slots.h"

class CLEFieldReader;
class CSectionCarver;

struct RenderObject {
    RenderMeshRef* mesh = nullptr;
    MaterialSlots materials;
};

// Flag bits, set and cleared within a view.
inline constexpr std::uint8_t kBlockSeenByView = 0x01;
inline constexpr std::uint8_t kBlockInList = 0x02;
// A block record of a node in the file: six box floats, shadow level,
// render object and piece words.
inline constexpr std::uint32_t kWorldBlockRecordBytes = 36;
inline constexpr std::uint32_t kSectorNodeRecordMinBytes = 8;

struct WorldBlockEntry {
    RenderObject* object = nullptr;
    std::uint16_t piece = 0;
    std::uint8_t flags = 0;
    // 0 ordinary geometry; n >= 1 shadow-volume geometry drawn when
    // "LODShadows" >= n - 1.
    std::uint8_t shadowLevel = 0;
    float boxMin[3] = {};
    float boxMax[3] = {};
};

// Orders shadow blocks before ordinary ones.
inline bool IsShadowBlockFirst(const WorldBlockEntry& a, const WorldBlockEntry& b) {
    return a.shadowLevel != 0 && b.shadowLevel == 0;
}

struct SkyVertex {
    float x = 0, y = 0, z = 0;
};

struct SkyPolygon {
    SkyVertex* vertices = nullptr;
    std::uint32_t vertexCount = 0;
};

// Where a node's records go, and what the header allows them.
struct RenderSectionRooms {
    CSectionCarver* blocks = nullptr;  // world block entries (and inline blocks)
    CSectionCarver* skyPolygons = nullptr;
    CSectionCarver* skyVertices = nullptr;
    RenderObject* objects = nullptr;
    std::uint32_t objectCount = 0;
};

struct RenderSectorNode {
    // Null, or the check that refused the record.
    const char* Read(CLEFieldReader& fields, const RenderSectionRooms& rooms);
    void Empty() { *this = RenderSectorNode(); }
    // Unites into bounds (left, top, right, bottom) the screen rectangle of
    // each sky polygon: clipped at the near plane (normal x, y, z, distance;
    // in front where normal . p - distance >= 0), projected, and cut to the
    // viewport (left, top, right, bottom); polygons wholly outside it are left out.
    void AddSkyScreenBounds(const float nearPlane[4], const QVMatrix& worldToScreen, const float viewport[4],
                            float bounds[4]) const;

    SkyPolygon* skyPolygons = nullptr;
    std::uint32_t skyPolygonCount = 0;
    std::uint32_t shadowBlockCount = 0;
    WorldBlockEntry* blocks = nullptr;
    std::uint32_t blockCount = 0;
};

struct RenderBsp {
    // The node count and the nodes, carved from the node room.
    const char* Read(CLEFieldReader& fields, CSectionCarver& nodeRoom, const RenderSectionRooms& rooms);
    void Empty();

    RenderSectorNode* nodes = nullptr;
    std::uint32_t nodeCount = 0;
};
