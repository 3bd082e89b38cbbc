// Writes a client world file ("WorldClient00p"): the tag and version, a
// render section without render objects (RenderBsps of sector nodes that
// carry only sky polygons) and the sectors block. Little-endian.
#pragma once

#include <cstdint>
#include <vector>

#include "qv_math_vector.h"
#include "tools/world/sectors_writer.h"

inline constexpr std::uint32_t kClientWorldFileTagValue = 0x43444C57;  // "WLDC"
inline constexpr std::uint32_t kClientWorldFileVersionValue = 113;

struct RenderSectorNodeSource {
    std::vector<std::vector<QVVector>> skyPolygons;  // at most 255 vertices each
};

struct RenderBspSource {
    std::vector<RenderSectorNodeSource> nodes;
};

struct RenderSectionSource {
    std::vector<RenderBspSource> bsps;
    std::uint32_t mainIndex = 0;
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
std::vector<std::uint8_t> WriteClientWorldFile(const ClientWorldDesc& world, ClientWorldLayout* layout = nullptr);

// The client part of a world whose sectors are given: one RenderBsp, the
// main world's, with a node per sector (each sector names its own).
ClientWorldDesc MakeClientWorld(SectorsSource sectors);
