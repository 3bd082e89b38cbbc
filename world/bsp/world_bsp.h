// The BSP of one world model: its polygons, nodes and vertices, carved from
// the world's one world-model block (a WorldBsp owns no memory), and the
// point test the collision and query code walk it with.
#pragma once

#include <cstdint>

#include "qv_common.h"  // PolyHandle
#include "qv_math_vector.h"
#include "qv_stream.h"

class CChunkAllocator;

inline constexpr std::uint8_t kPolyFlagBoxCollision = 0x01;
inline constexpr std::uint8_t kPolyFlagStep = 0x04;
inline constexpr std::uint8_t kPolyFlagVisited = 0x08;  // run-time mark of sphere walks

inline constexpr std::uint16_t kBspFlagMainWorldModel = 0x0001;
inline constexpr std::uint16_t kBspFlagOwnSpace = 0x0002;

inline constexpr std::uint8_t kLeafNone = 0;
inline constexpr std::uint8_t kLeafEmpty = 1;
inline constexpr std::uint8_t kLeafSolid = 2;

// Child and root indices of the file naming the shared leaves.
inline constexpr std::int32_t kBspIndexEmptyLeaf = -1;
inline constexpr std::int32_t kBspIndexSolidLeaf = -2;

// The polygon index shares the first word with the vertex count.
inline constexpr std::uint32_t kMaxBspPolygons = 1u << 24;
inline constexpr float kPolySphereMargin = 0.2f;
inline constexpr float kAxisClassThreshold = 0.99999f;
inline constexpr std::uint8_t kAxisClassOblique = 6;

// A polygon is followed in the block by its vertex pointers.
struct WorldPoly {
    std::uint32_t countAndIndex = 0;  // vertex count in the low 8 bits, index above
    std::uint16_t textureFlags = 0;
    std::uint8_t occlusionIndex = 0;
    std::uint8_t flags = 0;
    QVVector centre;
    float radius = 0.0f;
    float distance = 0.0f;
    const QVVector* normal = nullptr;

    std::uint32_t GetVertexCount() const { return countAndIndex & 0xFF; }
    std::uint32_t GetIndex() const { return countAndIndex >> 8; }
    const QVVector* const* Vertices() const { return reinterpret_cast<const QVVector* const*>(this + 1); }
    const QVVector** Vertices() { return reinterpret_cast<const QVVector**>(this + 1); }
    const QVVector& Vertex(std::uint32_t i) const { return *Vertices()[i]; }
    // Signed distance of the point from the plane (positive in front).
    float PlaneDistance(const QVVector& point) const { return normal->Dot(point) - distance; }

    // Bytes of a polygon with n vertices in the block.
    static constexpr std::uint64_t BlockSize(std::uint64_t n) { return sizeof(WorldPoly) + n * sizeof(QVVector*); }
};
static_assert(sizeof(WorldPoly) % alignof(const QVVector*) == 0, "vertex pointers follow the polygon");

struct WorldBspNode {
    WorldPoly* poly = nullptr;
    WorldBspNode* back = nullptr;
    WorldBspNode* front = nullptr;
    std::uint8_t leafFlags = kLeafNone;
    std::uint8_t axisClass = kAxisClassOblique;
};

// The two leaves every model of every world ends in.
extern WorldBspNode g_bspEmptyLeaf;
extern WorldBspNode g_bspSolidLeaf;


// Axis class of a plane normal: 0/1 for +x/-x, 2/3 for y, 4/5 for z, else 6.
std::uint8_t bsp_ClassifyNormal(const QVVector& normal);

// The counts at the head of a record.
struct WorldBspCounts {
    std::uint32_t vertices = 0;
    std::uint32_t polygons = 0;
    std::uint32_t vertexRefs = 0;
    std::uint32_t nodes = 0;
};

struct WorldBsp {
    std::uint16_t index = 0;  // position in the world's BSP array, set by the world
    std::uint16_t flags = 0;
    WorldBspNode* root = nullptr;
    std::uint32_t polyCount = 0;
    WorldPoly** polys = nullptr;
    QVVector boxMin;
    QVVector boxMax;
    // Beyond the shared record: what loading learnt.
    WorldBspNode* nodes = nullptr;
    std::uint32_t nodeCount = 0;
    QVVector* vertices = nullptr;
    std::uint32_t vertexCount = 0;
    // Inner nodes on the longest path from the root (0 for a leaf root).
    std::uint32_t depth = 0;

    // Reads one record, carving its arrays from the block. A cut or damaged
    // record, or counts beyond what the block holds, leave the record
    // cleared; what was carved stays inside the block, which the world frees.
    bool Load(IInStream& stream, const QVVector* normals, std::uint32_t normalCount, CChunkAllocator& block);
    // Carves (or, over a measuring allocator, measures) a record's arrays in
    // load order; false when they do not fit.
    static bool CarveArrays(const WorldBspCounts& counts, CChunkAllocator& block, WorldBsp* into);

    void ClassifyNodePlanes();
    WorldPoly* GetPoly(std::uint32_t polyIndex) const { return polyIndex < polyCount ? polys[polyIndex] : nullptr; }
    PolyHandle GetPolyHandle(const WorldBspNode& node) const;
    void Clear() { *this = WorldBsp{}; }

    bool IsMainWorldModel() const { return (flags & kBspFlagMainWorldModel) != 0; }
    bool IsInOwnSpace() const { return (flags & kBspFlagOwnSpace) != 0; }
    QVVector GetCentre() const { return (boxMin + boxMax) * 0.5f; }
    QVVector GetHalfExtents() const { return (boxMax - boxMin) * 0.5f; }
};

// True at the empty leaf the point falls into, false at the solid one. A
// point on a plane goes behind it.
bool IsPointOutsideSolid(const WorldBspNode* node, const QVVector& point);
