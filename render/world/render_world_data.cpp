#include "render/world/render_world_data.h"

#include "core/base/le_fields.h"
#include "render/startup/render_steps.h"
#include "world/parts/world_render_hooks.h"

namespace {

// The nine counts and the main index that open a render section.
struct RenderSectionHeader {
    std::uint32_t renderBspCount = 0;
    std::uint32_t sectorNodeCount = 0;
    std::uint32_t blockRoomA = 0;
    std::uint32_t renderObjectCount = 0;
    std::uint32_t materialSlotCount = 0;
    std::uint32_t blockRoomB = 0;
    std::uint32_t pieceCount = 0;
    std::uint32_t skyPolygonCount = 0;
    std::uint32_t skyVertexCount = 0;
    std::uint32_t mainIndex = 0;
};

// The least each counted record spends of the stream.
constexpr std::uint64_t kRenderBspBytes = 4;
constexpr std::uint64_t kSectorNodeBytes = 8;
constexpr std::uint64_t kSkyPolygonBytes = 1;
constexpr std::uint64_t kSkyVertexBytes = 12;
// Only the low 16 bits of a node's sky polygon count are used.
constexpr std::uint32_t kSkyPolygonCountMask = 0xFFFF;

bool ReadHeader(CLEFieldReader& fields, RenderSectionHeader& header) {
    header.renderBspCount = fields.U32();
    header.sectorNodeCount = fields.U32();
    header.blockRoomA = fields.U32();
    header.renderObjectCount = fields.U32();
    header.materialSlotCount = fields.U32();
    header.blockRoomB = fields.U32();
    header.pieceCount = fields.U32();
    header.skyPolygonCount = fields.U32();
    header.skyVertexCount = fields.U32();
    header.mainIndex = fields.U32();
    if (fields.Failed() || header.renderObjectCount != 0 || header.mainIndex >= header.renderBspCount) return false;
    const std::uint64_t least = header.renderBspCount * kRenderBspBytes + header.sectorNodeCount * kSectorNodeBytes +
                                header.skyPolygonCount * kSkyPolygonBytes + header.skyVertexCount * kSkyVertexBytes;
    const std::uint64_t remaining = fields.Remaining();
    return remaining == UINT64_MAX || least <= remaining;
}

// What the records read so far have taken of the header's totals.
struct SectionTotals {
    std::uint64_t nodes = 0;
    std::uint64_t skyPolygons = 0;
    std::uint64_t skyVertices = 0;
};

bool ReadSectorNode(CLEFieldReader& fields, const RenderSectionHeader& header, SectionTotals& totals) {
    const std::uint32_t blockCount = fields.U32();
    const std::uint32_t skyPolygons = fields.U32() & kSkyPolygonCountMask;
    if (fields.Failed() || blockCount != 0) return false;
    totals.skyPolygons += skyPolygons;
    if (totals.skyPolygons > header.skyPolygonCount) return false;
    for (std::uint32_t i = 0; i < skyPolygons; ++i) {
        const std::uint8_t vertices = fields.U8();
        totals.skyVertices += vertices;
        if (fields.Failed() || totals.skyVertices > header.skyVertexCount) return false;
        if (!fields.Skip(vertices * kSkyVertexBytes)) return false;
    }
    return true;
}

}  // namespace

std::uint32_t r_LoadWorldRenderData(IInStream& stream) {
    CLEFieldReader fields(stream);
    RenderSectionHeader header;
    if (!ReadHeader(fields, header)) return 0;
    SectionTotals totals;
    for (std::uint32_t bsp = 0; bsp < header.renderBspCount; ++bsp) {
        const std::uint32_t nodes = fields.U32();
        totals.nodes += nodes;
        if (fields.Failed() || totals.nodes > header.sectorNodeCount) return 0;
        for (std::uint32_t node = 0; node < nodes; ++node) {
            if (!ReadSectorNode(fields, header, totals)) return 0;
        }
    }
    return fields.Failed() ? 0 : 1;
}

void r_FreeWorldRenderData() {}

void r_FreeUnusedRenderResources() {
    r_FreeUnusedTextureAnims();
    r_FreeUnusedMaterials();
}

void r_InstallWorldRenderHooks() {
    WorldRenderHooks hooks;
    hooks.loadWorldRenderData = r_LoadWorldRenderData;
    hooks.freeWorldRenderData = r_FreeWorldRenderData;
    hooks.freeUnusedRenderResources = r_FreeUnusedRenderResources;
    world_SetRenderHooks(hooks);
}
