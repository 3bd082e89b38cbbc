// Writes the sectors block that ends a client world file, from a small
// description of sectors, portals and the sector tree. Little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv_math_vector.h"
#include "tools/world/bsp_writer.h"

struct SectorPortalSource {
    std::vector<QVVector> vertices;
    QVPlane plane;
    QVVector centre;
    float radius = 0.0f;
};

struct SectorSource {
    std::string name;
    QVBox bounds;
    std::vector<QVPlane> planes;  // normals face into the sector
    std::vector<std::uint32_t> portals;
    std::uint32_t renderNodeIndex = 0;
};

struct SectorNodeSource {
    std::vector<std::uint32_t> sectors;
    std::uint32_t axis = 3;  // 0-2 split; 3 a leaf
    float split = 0.0f;
    std::int32_t below = -1;
    std::int32_t above = -1;
};

struct SectorsSource {
    std::vector<SectorPortalSource> portals;
    std::vector<SectorSource> sectors;
    std::vector<SectorNodeSource> nodes;
};

// The eight counts as the block states them; the reader must cope with
// counts that lie, so tests may change them before writing.
struct SectorsBlockCounts {
    std::uint32_t sectors = 0;
    std::uint32_t portals = 0;
    std::uint32_t nodes = 0;
    std::uint32_t sectorPortalReferences = 0;
    std::uint32_t portalVertices = 0;
    std::uint32_t nameBytes = 0;  // the names' characters, without terminators
    std::uint32_t planes = 0;
    std::uint32_t nodeSectorReferences = 0;
};
SectorsBlockCounts CountSectorsBlock(const SectorsSource& source);

void WriteSectorsBlock(CWorldRecordWriter& writer, const SectorsSource& source);
void WriteSectorsBlock(CWorldRecordWriter& writer, const SectorsSource& source, const SectorsBlockCounts& counts);

// A box-shaped sector: its bounds and the six planes of its faces.
SectorSource BoxSector(const std::string& name, const QVVector& boxMin, const QVVector& boxMax);
// The square portal in the plane axis = at, spanning the given box's other
// axes; its plane faces +axis.
SectorPortalSource AxisPortal(std::uint32_t axis, float at, const QVVector& boxMin, const QVVector& boxMax);
// A cut across the row's axis at `at`, with the portal over the part of the
// cut plane the box spans (its own coordinate on the axis is ignored).
struct SectorCut {
    float at = 0.0f;
    QVBox portal;
};
// A room cut across `axis` into a row of box sectors (cuts ascending), each
// joined to the next by its cut's portal, under a tree of split nodes down
// the row. Sectors without a name are "Sector<n>".
SectorsSource SectorRow(const QVBox& room, std::uint32_t axis, const std::vector<SectorCut>& cuts,
                        const std::vector<std::string>& names);
// A room cut in two along x at `splitX`: sectors "West" and "East" joined
// by a portal in the cut, under a tree whose root splits there too.
SectorsSource TwoRoomSectors(const QVBox& room, float splitX);
