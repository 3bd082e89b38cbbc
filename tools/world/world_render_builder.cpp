#include "tools/world/world_render_builder.h"

#include <map>

#include "tools/mesh/mesh_builder.h"
#include "tools/mesh/shadow_volume_block.h"

namespace {

constexpr std::uint32_t kMainWorldModelFlag = 1;

float BoxDistanceSqr(const QVBox& box, const QVVector& p) {
    const auto outside = [](float v, float lo, float hi) { return v < lo ? lo - v : (v > hi ? v - hi : 0.0f); };
    const float dx = outside(p.x, box.min.x, box.max.x);
    const float dy = outside(p.y, box.min.y, box.max.y);
    const float dz = outside(p.z, box.min.z, box.max.z);
    return dx * dx + dy * dy + dz * dz;
}

// The first sector holding the point, else the nearest.
std::uint32_t SectorOf(const SectorsSource& sectors, const QVVector& p) {
    std::uint32_t best = 0;
    float bestDistance = -1.0f;
    for (std::uint32_t i = 0; i < sectors.sectors.size(); ++i) {
        const float distance = BoxDistanceSqr(sectors.sectors[i].bounds, p);
        if (bestDistance < 0.0f || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
        if (distance == 0.0f) break;
    }
    return best;
}

QVVector Centre(const BspSource& bsp, const BspSourcePoly& poly) {
    QVVector sum;
    for (const std::uint32_t index : poly.vertexIndices) sum += bsp.vertices[index];
    return sum * (1.0f / static_cast<float>(poly.vertexIndices.size()));
}

std::vector<LitVertex> LitPolygon(const BspSource& bsp, const BspSourcePoly& poly, const QVVector& normal) {
    std::vector<LitVertex> polygon(poly.vertexIndices.size());
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        polygon[i].position = bsp.vertices[poly.vertexIndices[i]];
        polygon[i].normal = normal;
        PlanarTextureCoordinates(polygon[i]);
    }
    return polygon;
}

// The polygons of one node, in source order.
using NodePolygons = std::vector<const BspSourcePoly*>;

// One render object for the node's polygons (none when it has none): a
// material slot per material in order of first use, its pieces entries of
// the node.
void AddNodeObject(const WorldDesc& world, const BspSource& bsp, const NodePolygons& polys,
                   const std::vector<std::string>& materials, RenderSectionSource& render,
                   RenderSectorNodeSource& node) {
    if (polys.empty()) return;
    std::map<std::uint32_t, std::uint32_t> slotOf;
    std::vector<std::uint32_t> order;
    for (const BspSourcePoly* poly : polys) {
        if (slotOf.emplace(poly->material, static_cast<std::uint32_t>(order.size())).second) order.push_back(poly->material);
    }
    CMeshBlockBuilder builder(false);
    for (std::uint32_t slot = 0; slot < order.size(); ++slot) {
        builder.BeginPiece(slot);
        for (const BspSourcePoly* poly : polys) {
            if (poly->material == order[slot]) builder.AddPolygon(LitPolygon(bsp, *poly, world.normals[poly->normalIndex]));
        }
    }
    const std::uint32_t objectIndex = static_cast<std::uint32_t>(render.objects.size());
    const std::vector<QVBox> boxes = builder.PieceBoxes();
    RenderObjectSource object;
    object.mesh.materialCount = static_cast<std::uint32_t>(order.size());
    object.mesh.inlineBlock = builder.Take(object.mesh.materialCount);
    for (const std::uint32_t material : order) object.materials.push_back(materials[material]);
    render.objects.push_back(std::move(object));
    for (std::uint32_t piece = 0; piece < boxes.size(); ++piece) {
        WorldBlockSource block;
        block.boxMin = boxes[piece].min;
        block.boxMax = boxes[piece].max;
        block.renderObject = objectIndex;
        block.piece = piece;
        node.blocks.push_back(block);
    }
}

// One render object of the shadow material for the node's casters, a piece
// and a shadow block per caster.
void AddNodeShadows(const std::vector<const ShadowCasterSource*>& casters, RenderSectionSource& render,
                    RenderSectorNodeSource& node) {
    if (casters.empty()) return;
    CShadowBlockBuilder builder(false);
    std::vector<std::uint32_t> levels;
    for (const ShadowCasterSource* caster : casters) {
        builder.BeginPiece(0);
        // The compiler refuses volumes a piece cannot index.
        if (!builder.Add(caster->volume)) continue;
        levels.push_back(caster->level);
    }
    const std::uint32_t objectIndex = static_cast<std::uint32_t>(render.objects.size());
    const std::vector<QVBox> boxes = builder.PieceBoxes();
    RenderObjectSource object;
    object.mesh.materialCount = 1;
    object.mesh.inlineBlock = builder.Take(1);
    object.materials.push_back(kWorldShadowMaterial);
    render.objects.push_back(std::move(object));
    for (std::uint32_t piece = 0; piece < boxes.size(); ++piece) {
        WorldBlockSource block;
        block.boxMin = boxes[piece].min;
        block.boxMax = boxes[piece].max;
        block.shadowLevel = levels[piece];
        block.renderObject = objectIndex;
        block.piece = piece;
        node.blocks.push_back(block);
    }
}

QVVector VolumeCentre(const ShadowVolumeMesh& volume) {
    QVBox box{volume.vertices[0].position, volume.vertices[0].position};
    for (const ShadowVolumeVertex& vertex : volume.vertices) {
        VectorMinInto(box.min, vertex.position);
        VectorMaxInto(box.max, vertex.position);
    }
    return (box.min + box.max) * 0.5f;
}

bool IsDrawn(const BspSourcePoly& poly, const std::vector<std::string>& materials) {
    return poly.material < materials.size() && poly.vertexIndices.size() >= 3;
}

}  // namespace

RenderSectionSource BuildWorldRenderSection(const WorldDesc& world, const std::vector<std::string>& materials,
                                            const SectorsSource& sectors,
                                            const std::vector<ShadowCasterSource>& shadows) {
    RenderSectionSource render;
    std::uint32_t main = static_cast<std::uint32_t>(world.models.size());
    for (std::uint32_t i = 0; i < world.models.size(); ++i) {
        if (world.models[i].bsp.flags & kMainWorldModelFlag) {
            main = i;
            break;
        }
    }
    // Without a main world model its entry follows the world models'.
    render.bsps.resize(world.models.size() + (main == world.models.size() ? 1 : 0));
    render.mainIndex = main;
    // Without sectors the main world's polygons still have a node.
    const std::size_t mainNodes = sectors.sectors.empty() ? 1 : sectors.sectors.size();
    render.bsps[main].nodes.resize(mainNodes);
    for (std::uint32_t i = 0; i < world.models.size(); ++i) {
        const BspSource& bsp = world.models[i].bsp;
        std::vector<NodePolygons> nodes(i == main ? mainNodes : 1);
        for (const BspSourcePoly& poly : bsp.polys) {
            if (!IsDrawn(poly, materials)) continue;
            const std::uint32_t node = i == main && !sectors.sectors.empty() ? SectorOf(sectors, Centre(bsp, poly)) : 0;
            nodes[node].push_back(&poly);
        }
        std::vector<std::vector<const ShadowCasterSource*>> nodeShadows(nodes.size());
        for (const ShadowCasterSource& caster : shadows) {
            if (caster.model != i || caster.volume.vertices.empty()) continue;
            const std::uint32_t node =
                i == main && !sectors.sectors.empty() ? SectorOf(sectors, VolumeCentre(caster.volume)) : 0;
            nodeShadows[node].push_back(&caster);
        }
        render.bsps[i].nodes.resize(nodes.size());
        for (std::size_t n = 0; n < nodes.size(); ++n) {
            AddNodeObject(world, bsp, nodes[n], materials, render, render.bsps[i].nodes[n]);
            AddNodeShadows(nodeShadows[n], render, render.bsps[i].nodes[n]);
        }
    }
    return render;
}

ClientWorldDesc MakeRenderedClientWorld(const WorldDesc& world, const std::vector<std::string>& materials,
                                        SectorsSource sectors, const std::vector<ShadowCasterSource>& shadows) {
    ClientWorldDesc client;
    client.render = BuildWorldRenderSection(world, materials, sectors, shadows);
    for (std::size_t i = 0; i < sectors.sectors.size(); ++i) {
        sectors.sectors[i].renderNodeIndex = static_cast<std::uint32_t>(i);
    }
    client.sectors = std::move(sectors);
    return client;
}
