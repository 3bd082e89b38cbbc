// The client world's sectors: named convex volumes bounded by planes, the
// portals that join them, and an axis-split tree that finds them. One block
// holds every record; the pointers all point into it.
#pragma once

#include <cstdint>

#include "qv_math_vector.h"
#include "qv_stream.h"

class CQVObject;
struct SectorLink;
struct WorldSector;

// A point p is inside when dot(normal, p) - distance >= 0: normals face in.
struct SectorPlane {
    QVVector normal;
    float distance = 0.0f;
    // Bit 0: normal x >= 0; bit 1: normal y < 0; bit 2: normal z >= 0.
    std::uint32_t signMask = 0;
};

inline constexpr std::uint32_t kMaxPortalVertices = 128;

struct WorldPortal {
    // The first and second sector that list the portal; its plane faces the first.
    WorldSector* sectors[2] = {nullptr, nullptr};
    QVPlane plane;
    const QVVector* vertices = nullptr;
    std::uint32_t vertexCount = 0;
    QVVector centre;
    float radius = 0.0f;
};

struct WorldSector {
    const char* name = nullptr;
    std::uint32_t nameHash = 0;  // StrHashNoCase of the name
    SectorLink* links = nullptr;
    QVBox bounds;
    // The sector's node in the main render world, as the file gives it.
    std::uint32_t renderNodeIndex = 0xFFFFFFFF;
    SectorPlane* planes = nullptr;
    std::uint32_t planeCount = 0;
    WorldPortal** portals = nullptr;
    std::uint32_t portalCount = 0;
    // The renderer walks portals only from a switched-on sector.
    std::uint8_t switchedOn = 1;
    std::uint8_t portalsOpen = 1;
    std::uint8_t enabled = 1;
    // Written by the renderer alone.
    std::uint8_t onPath = 0;
    std::uint8_t visibleInView = 0;
    std::uint8_t inList = 0;
    std::uint32_t renderValue = 0;

    // Bounds included, and on or inside every plane.
    bool ContainsPoint(const QVVector& point) const;
    // The box (min x, y, z, max x, y, z) overlaps the bounds strictly and
    // reaches every plane's inner side.
    bool TouchesBox(const float box[6]) const;
    bool TouchesSphere(const QVVector& centre, float radius) const;
};

// Axis 0-2 splits at `split` (below: coordinate < split); a larger axis is a leaf.
struct SectorTreeNode {
    WorldSector** sectors = nullptr;
    std::uint32_t sectorCount = 0;
    SectorTreeNode* below = nullptr;
    SectorTreeNode* above = nullptr;
    std::uint32_t axis = 3;
    float split = 0.0f;
};

inline constexpr std::uint32_t kSectorLeafAxis = 3;
inline constexpr std::uint32_t kSectorNameBufferSize = 512;

using SectorCallback = void (*)(WorldSector& sector, void* user);

class WorldSectorData {
public:
    WorldSectorData() = default;
    ~WorldSectorData() { Unload(); }
    WorldSectorData(const WorldSectorData&) = delete;
    WorldSectorData& operator=(const WorldSectorData&) = delete;

    // Reads a sectors block. A cut or damaged block, an index out of range,
    // parts that do not fit their counts or a tree that reaches a node twice
    // are refused with nothing loaded.
    bool Load(IInStream& stream);
    // Unlinks every object still linked to a sector, then frees the block.
    void Unload();

    WorldSector* FindSectorAtPoint(const QVVector& point) const;
    // The callback runs for every sector the box (min, max) or sphere
    // touches, as often as the tree lists it. Not re-entrant: the walk's
    // stack lives in the block.
    void FindSectorsInBox(const float box[6], SectorCallback callback, void* user);
    void FindSectorsInSphere(const QVVector& centre, float radius, SectorCallback callback, void* user);
    // Links the object to every sector its visibility bounds touch, once each.
    bool RelinkObject(CQVObject& object);

    bool IsLoaded() const { return block_ != nullptr; }

    // The records, for the renderer and the client.
    WorldSector* sectors = nullptr;
    std::uint32_t sectorCount = 0;
    WorldPortal** portals = nullptr;
    std::uint32_t portalCount = 0;
    SectorTreeNode* nodes = nullptr;
    std::uint32_t nodeCount = 0;

private:
    void Walk(const float low[3], const float high[3], bool sphere, const QVVector& centre, float radius,
              SectorCallback callback, void* user);

    void* block_ = nullptr;
    SectorTreeNode** stack_ = nullptr;  // one entry per node
};

// The sign mask of a plane normal, and the box corner (indices into min x,
// y, z, max x, y, z) furthest along a normal of each mask.
std::uint32_t SectorSignMask(const QVVector& normal);
extern const std::uint8_t kSectorBoxCorners[8][3];
// The squared distance from the centre to the box is at most radius squared.
bool SphereTouchesBox(const QVVector& centre, float radius, const QVBox& box);
