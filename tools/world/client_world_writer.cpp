#include "tools/world/client_world_writer.h"

namespace {

struct RenderTotals {
    std::uint32_t nodes = 0;
    std::uint32_t skyPolygons = 0;
    std::uint32_t skyVertices = 0;
};

RenderTotals CountRenderSection(const RenderSectionSource& render) {
    RenderTotals totals;
    for (const RenderBspSource& bsp : render.bsps) {
        totals.nodes += static_cast<std::uint32_t>(bsp.nodes.size());
        for (const RenderSectorNodeSource& node : bsp.nodes) {
            totals.skyPolygons += static_cast<std::uint32_t>(node.skyPolygons.size());
            for (const std::vector<QVVector>& polygon : node.skyPolygons) {
                totals.skyVertices += static_cast<std::uint32_t>(polygon.size());
            }
        }
    }
    return totals;
}

}  // namespace

void WriteRenderSection(CWorldRecordWriter& writer, const RenderSectionSource& render) {
    const RenderTotals totals = CountRenderSection(render);
    writer.U32(static_cast<std::uint32_t>(render.bsps.size()));
    writer.U32(totals.nodes);
    writer.U32(0);  // block room A: no blocks without render objects
    writer.U32(0);  // render objects
    writer.U32(0);  // material slots
    writer.U32(0);  // block room B
    writer.U32(0);  // pieces
    writer.U32(totals.skyPolygons);
    writer.U32(totals.skyVertices);
    writer.U32(render.mainIndex);
    for (const RenderBspSource& bsp : render.bsps) {
        writer.U32(static_cast<std::uint32_t>(bsp.nodes.size()));
        for (const RenderSectorNodeSource& node : bsp.nodes) {
            writer.U32(0);  // world blocks
            writer.U32(static_cast<std::uint32_t>(node.skyPolygons.size()));
            for (const std::vector<QVVector>& polygon : node.skyPolygons) {
                writer.U8(static_cast<std::uint8_t>(polygon.size()));
                for (const QVVector& vertex : polygon) writer.Vector(vertex);
            }
        }
    }
}

std::vector<std::uint8_t> WriteClientWorldFile(const ClientWorldDesc& world, ClientWorldLayout* layout) {
    CWorldRecordWriter writer;
    writer.U32(world.tag);
    writer.U32(world.version);
    ClientWorldLayout at;
    at.render = writer.Bytes().size();
    WriteRenderSection(writer, world.render);
    at.sectors = writer.Bytes().size();
    WriteSectorsBlock(writer, world.sectors);
    at.end = writer.Bytes().size();
    if (layout) *layout = at;
    return writer.Take();
}

ClientWorldDesc MakeClientWorld(SectorsSource sectors) {
    ClientWorldDesc world;
    RenderBspSource main;
    for (std::size_t i = 0; i < sectors.sectors.size(); ++i) {
        sectors.sectors[i].renderNodeIndex = static_cast<std::uint32_t>(i);
        main.nodes.emplace_back();
    }
    world.render.bsps.push_back(std::move(main));
    world.sectors = std::move(sectors);
    return world;
}
