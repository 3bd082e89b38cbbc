/*
 * Counts and writes the sectors block, and builds simple sector layouts to put in it. The block
 * opens with eight totals, followed by portals, sectors and tree nodes, which refer to each other
 * by index into those lists. SectorRow is the main builder: it slices a room along one axis, using
 * BoxSector for each slice and AxisPortal for each opening, and adds the tree that finds a slice
 * by position.
 */
#include "tools/world/sectors_writer.h"

#include <cmath>

namespace {

// Returns a reference, so it serves for reading and assigning alike. Every axis other than 0 and 1
// means z.
float& Along(QVVector& v, std::uint32_t axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

}  // namespace

SectorsBlockCounts CountSectorsBlock(const SectorsSource& source) {
    SectorsBlockCounts counts;
    counts.sectors = static_cast<std::uint32_t>(source.sectors.size());
    counts.portals = static_cast<std::uint32_t>(source.portals.size());
    counts.nodes = static_cast<std::uint32_t>(source.nodes.size());
    for (const SectorPortalSource& portal : source.portals) {
        counts.portalVertices += static_cast<std::uint32_t>(portal.vertices.size());
    }
    for (const SectorSource& sector : source.sectors) {
        counts.sectorPortalReferences += static_cast<std::uint32_t>(sector.portals.size());
        counts.nameBytes += static_cast<std::uint32_t>(sector.name.size());
        counts.planes += static_cast<std::uint32_t>(sector.planes.size());
    }
    for (const SectorNodeSource& node : source.nodes) {
        counts.nodeSectorReferences += static_cast<std::uint32_t>(node.sectors.size());
    }
    return counts;
}

void WriteSectorsBlock(CWorldRecordWriter& writer, const SectorsSource& source) {
    WriteSectorsBlock(writer, source, CountSectorsBlock(source));
}

// The totals are written as given and not compared with the source, while the records use the real
// list sizes. The overload above passes totals that match.
void WriteSectorsBlock(CWorldRecordWriter& writer, const SectorsSource& source, const SectorsBlockCounts& counts) {
    writer.U32(counts.sectors);
    writer.U32(counts.portals);
    writer.U32(counts.nodes);
    writer.U32(counts.sectorPortalReferences);
    writer.U32(counts.portalVertices);
    writer.U32(counts.nameBytes);
    writer.U32(counts.planes);
    writer.U32(counts.nodeSectorReferences);
    for (const SectorPortalSource& portal : source.portals) {
        writer.U16(static_cast<std::uint16_t>(portal.vertices.size()));
        for (const QVVector& v : portal.vertices) writer.Vector(v);
        writer.Vector(portal.plane.normal);
        writer.F32(portal.plane.dist);
        writer.Vector(portal.centre);
        writer.F32(portal.radius);
    }
    for (const SectorSource& sector : source.sectors) {
        writer.U16(static_cast<std::uint16_t>(sector.name.size()));
        for (const char c : sector.name) writer.U8(static_cast<std::uint8_t>(c));
        writer.Vector(sector.bounds.min);
        writer.Vector(sector.bounds.max);
        writer.U32(static_cast<std::uint32_t>(sector.planes.size()));
        for (const QVPlane& plane : sector.planes) {
            writer.Vector(plane.normal);
            writer.F32(plane.dist);
        }
        writer.U32(static_cast<std::uint32_t>(sector.portals.size()));
        for (const std::uint32_t index : sector.portals) writer.U32(index);
        writer.U32(sector.renderNodeIndex);
    }
    for (const SectorNodeSource& node : source.nodes) {
        writer.U32(static_cast<std::uint32_t>(node.sectors.size()));
        for (const std::uint32_t index : node.sectors) writer.U32(index);
        writer.U32(node.axis);
        writer.F32(node.split);
        writer.I32(node.below);
        writer.I32(node.above);
    }
}

SectorSource BoxSector(const std::string& name, const QVVector& boxMin, const QVVector& boxMax) {
    SectorSource sector;
    sector.name = name;
    sector.bounds = {boxMin, boxMax};
    // These normals point into the box, so inside means dot(normal, p) >= dist. For x from -2 to 5
    // the first two planes say x >= -2 and -x >= -5.
    sector.planes = {
        {{1, 0, 0}, boxMin.x}, {{-1, 0, 0}, -boxMax.x}, {{0, 1, 0}, boxMin.y},
        {{0, -1, 0}, -boxMax.y}, {{0, 0, 1}, boxMin.z}, {{0, 0, -1}, -boxMax.z},
    };
    return sector;
}

SectorPortalSource AxisPortal(std::uint32_t axis, float at, const QVVector& boxMin, const QVVector& boxMax) {
    const std::uint32_t u = (axis + 1) % 3;
    const std::uint32_t v = (axis + 2) % 3;
    QVVector low = boxMin;
    QVVector high = boxMax;
    SectorPortalSource portal;
    // Bit 0 picks the high side along u and bit 1 along v. The order 0, 1, 3, 2 walks round the
    // rectangle; counting straight up would cross it diagonally.
    for (const int corner : {0, 1, 3, 2}) {
        QVVector p;
        Along(p, axis) = at;
        Along(p, u) = (corner & 1) ? Along(high, u) : Along(low, u);
        Along(p, v) = (corner & 2) ? Along(high, v) : Along(low, v);
        portal.vertices.push_back(p);
    }
    Along(portal.plane.normal, axis) = 1.0f;
    portal.plane.dist = at;
    QVVector centre = (boxMin + boxMax) * 0.5f;
    // The box's extent along the axis is ignored: the centre, like the corners, is moved onto the
    // plane.
    Along(centre, axis) = at;
    portal.centre = centre;
    const float du = Along(high, u) - Along(low, u);
    const float dv = Along(high, v) - Along(low, v);
    // Half the diagonal reaches every corner from the centre: a 6 by 8 opening has radius 5.
    portal.radius = 0.5f * std::sqrt(du * du + dv * dv);
    return portal;
}

SectorsSource SectorRow(const QVBox& room, std::uint32_t axis, const std::vector<SectorCut>& cuts,
                        const std::vector<std::string>& names) {
    SectorsSource source;
    QVVector low = room.min;
    // N cuts make N + 1 sectors and N portals, and portal k joins sectors k and k + 1, which both
    // list it. The cuts must ascend within the room, because each one is the upper bound of its
    // sector and, through low, the lower bound of the next.
    for (std::size_t k = 0; k <= cuts.size(); ++k) {
        QVVector high = room.max;
        if (k < cuts.size()) Along(high, axis) = cuts[k].at;
        const std::string name = k < names.size() ? names[k] : "Sector" + std::to_string(k);
        source.sectors.push_back(BoxSector(name, low, high));
        if (k > 0) source.sectors.back().portals.push_back(static_cast<std::uint32_t>(k - 1));
        if (k < cuts.size()) {
            source.sectors.back().portals.push_back(static_cast<std::uint32_t>(k));
            source.portals.push_back(AxisPortal(axis, cuts[k].at, cuts[k].portal.min, cuts[k].portal.max));
            // A portal's plane faces the first sector that lists it: the one below the cut.
            Along(source.portals.back().plane.normal, axis) = -1.0f;
            source.portals.back().plane.dist = -cuts[k].at;
            Along(low, axis) = cuts[k].at;
        }
    }
    // Split nodes down the row, each with the sector below its cut as a leaf.
    for (std::size_t k = 0; k < cuts.size(); ++k) {
        SectorNodeSource split;
        split.axis = axis;
        split.split = cuts[k].at;
        // Split k sits at index 2k and its leaf right after it, so above leads to the next split
        // or, for the last cut, to the final leaf. Two cuts give split 0 (1, 2), leaf 1, split 2
        // (3, 4), leaf 3 and leaf 4. Without cuts the only node is a leaf for sector 0.
        split.below = static_cast<std::int32_t>(2 * k + 1);
        split.above = static_cast<std::int32_t>(2 * k + 2);
        SectorNodeSource leaf;
        leaf.sectors = {static_cast<std::uint32_t>(k)};
        source.nodes.push_back(split);
        source.nodes.push_back(leaf);
    }
    SectorNodeSource last;
    last.sectors = {static_cast<std::uint32_t>(cuts.size())};
    source.nodes.push_back(last);
    return source;
}

SectorsSource TwoRoomSectors(const QVBox& room, float splitX) {
    // Passing the room as the portal box opens the whole cross-section. With x from 0 to 10 and
    // splitX = 4, West covers 0 to 4 and East 4 to 10.
    return SectorRow(room, 0, {SectorCut{splitX, room}}, {"West", "East"});
}
