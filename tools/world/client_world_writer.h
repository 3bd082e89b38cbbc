// Writes a client world file ("WorldClient00p"): the tag and version, the
// render section (render objects, then per world BSP its sector nodes with
// their world blocks and sky polygons) and the sectors block. Little-endian.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qv_math_vector.h"
#include "tools/mesh/mesh_writer.h"
#include "tools/world/sectors_writer.h"

// A world block entry: a piece of a render object and its box.
struct WorldBlockSource {
    QVVector boxMin;
    QVVector boxMax;
    std::uint32_t shadowLevel = 0;
    std::uint32_t renderObject = 0;
    std::uint32_t piece = 0;
};

inline constexpr std::uint32_t kClientWorldFileTagValue = 0x43444C57;  // "WLDC"
inline constexpr std::uint32_t kClientWorldFileVersionValue = 113;

struct RenderSectorNodeSource {
    std::vector<WorldBlockSource> blocks;
    std::vector<std::vector<QVVector>> skyPolygons;  // at most 255 vertices each
};

struct RenderBspSource {
    std::vector<RenderSectorNodeSource> nodes;
};

// A render object: its mesh reference and one material name per slot.
struct RenderObjectSource {
    MeshRefDesc mesh;
    std::vector<std::string> materials;  // the reference's material count of them
};

// The header's words as written when set; else what the records hold.
struct RenderSectionCounts {
    std::optional<std::uint32_t> renderBsps, sectorNodes, blockRoomA, renderObjects, materialSlots, blockRoomB, pieces,
        skyPolygons, skyVertices;
};

struct RenderSectionSource {
    std::vector<RenderObjectSource> objects;
    std::vector<RenderBspSource> bsps;
    std::uint32_t mainIndex = 0;
    RenderSectionCounts counts;
};

struct ClientWorldDesc {
    std::uint32_t tag = kClientWorldFileTagValue;
    std::uint32_t version = kClientWorldFileVersionValue;
    RenderSectionSource render;
    SectorsSource sectors;
};

// Where each part of a written file starts.
struct ClientWorldLayout {
    std::size_t render = 0;
    std::size_t sectors = 0;
    std::size_t end = 0;
};

void WriteRenderSection(CWorldRecordWriter& writer, const RenderSectionSource& render);
// A material name record: u16 length, then the characters.
void WriteRenderName(CWorldRecordWriter& writer, const std::string& name);
std::vector<std::uint8_t> WriteClientWorldFile(const ClientWorldDesc& world, ClientWorldLayout* layout = nullptr);

// The client part of a world whose sectors are given: one RenderBsp, the
// main world's, with a node per sector (each sector names its own).
ClientWorldDesc MakeClientWorld(SectorsSource sectors);
