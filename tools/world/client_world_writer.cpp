/*
 * Writes a client world file in one forward pass: tag and version, render section, sectors block.
 * The render header holds totals of everything after it, so CountRenderSection walks the objects
 * and BSPs before any record is written. Its loops must stay in step with those of
 * WriteRenderSection, or the header stops matching the records. MakeClientWorld builds the
 * smallest matching description for a given set of sectors.
 */
#include "tools/world/client_world_writer.h"

namespace {

struct RenderTotals {
    std::uint32_t nodes = 0;
    std::uint32_t inlineBlocks = 0;
    std::uint32_t worldBlocks = 0;
    std::uint32_t materialSlots = 0;
    std::uint32_t pieces = 0;
    std::uint32_t skyPolygons = 0;
    std::uint32_t skyVertices = 0;
};

RenderTotals CountRenderSection(const RenderSectionSource& render) {
    RenderTotals totals;
    for (const RenderObjectSource& object : render.objects) {
        totals.materialSlots += static_cast<std::uint32_t>(object.materials.size());
        // An external mesh still takes its material slots, counted above, but adds neither an
        // inline block nor pieces.
        if (object.mesh.external) continue;
        totals.inlineBlocks += 1;
        totals.pieces += static_cast<std::uint32_t>(object.mesh.inlineBlock.pieces.size());
    }
    for (const RenderBspSource& bsp : render.bsps) {
        totals.nodes += static_cast<std::uint32_t>(bsp.nodes.size());
        for (const RenderSectorNodeSource& node : bsp.nodes) {
            totals.worldBlocks += static_cast<std::uint32_t>(node.blocks.size());
            totals.skyPolygons += static_cast<std::uint32_t>(node.skyPolygons.size());
            for (const std::vector<QVVector>& polygon : node.skyPolygons) {
                totals.skyVertices += static_cast<std::uint32_t>(polygon.size());
            }
        }
    }
    return totals;
}

void WriteBlock(CWorldRecordWriter& writer, const WorldBlockSource& block) {
    writer.Vector(block.boxMin);
    writer.Vector(block.boxMax);
    writer.U32(block.shadowLevel);
    writer.U32(block.renderObject);
    writer.U32(block.piece);
}

}  // namespace

void WriteRenderName(CWorldRecordWriter& writer, const std::string& name) {
    // The length has 16 bits, so a name can hold at most 65535 characters. No terminator follows,
    // and an empty name is just two zero bytes.
    writer.U16(static_cast<std::uint16_t>(name.size()));
    for (const char c : name) writer.U8(static_cast<std::uint8_t>(c));
}

void WriteRenderSection(CWorldRecordWriter& writer, const RenderSectionSource& render) {
    const RenderTotals totals = CountRenderSection(render);
    const RenderSectionCounts& c = render.counts;
    // A count set in render.counts replaces the computed total in the header only; the records
    // below are written from the real lists either way. That lets a caller produce a header that
    // disagrees with its data. The order of these words is part of the format.
    writer.U32(c.renderBsps.value_or(static_cast<std::uint32_t>(render.bsps.size())));
    writer.U32(c.sectorNodes.value_or(totals.nodes));
    writer.U32(c.blockRoomA.value_or(totals.inlineBlocks));
    writer.U32(c.renderObjects.value_or(static_cast<std::uint32_t>(render.objects.size())));
    writer.U32(c.materialSlots.value_or(totals.materialSlots));
    writer.U32(c.blockRoomB.value_or(totals.worldBlocks));
    writer.U32(c.pieces.value_or(totals.pieces));
    writer.U32(c.skyPolygons.value_or(totals.skyPolygons));
    writer.U32(c.skyVertices.value_or(totals.skyVertices));
    writer.U32(render.mainIndex);
    for (const RenderObjectSource& object : render.objects) {
        for (const std::uint8_t byte : WriteMeshRef(object.mesh)) writer.U8(byte);
        // The names carry no count of their own here, so their number has to agree with the
        // material count in the mesh reference.
        for (const std::string& name : object.materials) WriteRenderName(writer, name);
    }
    for (const RenderBspSource& bsp : render.bsps) {
        writer.U32(static_cast<std::uint32_t>(bsp.nodes.size()));
        for (const RenderSectorNodeSource& node : bsp.nodes) {
            writer.U32(static_cast<std::uint32_t>(node.blocks.size()));
            writer.U32(static_cast<std::uint32_t>(node.skyPolygons.size()));
            for (const WorldBlockSource& block : node.blocks) WriteBlock(writer, block);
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
    // Offsets are the buffer's size before each part, counted from the start of the file: the
    // render section begins at 8, after two 4-byte words. They are taken before Take() moves the
    // buffer out.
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
        // Any index the sector came with is overwritten, so that sector i owns node i. Three
        // sectors give three empty nodes, 0 to 2, in the single BSP that the default mainIndex of
        // 0 selects.
        sectors.sectors[i].renderNodeIndex = static_cast<std::uint32_t>(i);
        main.nodes.emplace_back();
    }
    world.render.bsps.push_back(std::move(main));
    world.sectors = std::move(sectors);
    return world;
}
