/*
 * Turns the polygons and shadow volumes of the world models into render objects, and lists their
 * pieces as block entries in the nodes of each model. For the main model a node's index is the
 * sector's index, so polygons are cut at the sector faces and sorted into nodes by their centres.
 * Then corners are matched along edges across the whole model, and only after that are the meshes
 * built, node by node, polygons before shadows. Every object is appended to one shared list, and
 * block entries refer to it by position.
 */
#include "tools/world/world_render_builder.h"

#include <algorithm>
#include <map>
#include <set>

#include "tools/mesh/mesh_builder.h"
#include "tools/mesh/shadow_volume_block.h"

namespace {

constexpr std::uint32_t kMainWorldModelFlag = 1;

// Zero inside the box or on its faces. A point 3 beyond one face and 4 beyond another gives 9 + 16
// = 25; the square root is not needed, since distances are only compared.
float BoxDistanceSqr(const QVBox& box, const QVVector& p) {
    const auto outside = [](float v, float lo, float hi) { return v < lo ? lo - v : (v > hi ? v - hi : 0.0f); };
    const float dx = outside(p.x, box.min.x, box.max.x);
    const float dy = outside(p.y, box.min.y, box.max.y);
    const float dz = outside(p.z, box.min.z, box.max.z);
    return dx * dx + dy * dy + dz * dz;
}

// The first sector holding the point, else the nearest.
std::uint32_t SectorOf(const SectorsSource& sectors, const QVVector& p) {
    // With no sectors this 0 would be returned as if it were a sector, so callers check for an
    // empty list first.
    std::uint32_t best = 0;
    float bestDistance = -1.0f;
    for (std::uint32_t i = 0; i < sectors.sectors.size(); ++i) {
        const float distance = BoxDistanceSqr(sectors.sectors[i].bounds, p);
        // The negative start value lets the first sector in. The strict comparison keeps the lower
        // index on a tie, so a point on a face shared by two sectors goes to the earlier one.
        if (bestDistance < 0.0f || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
        if (distance == 0.0f) break;
    }
    return best;
}

using Points = std::vector<QVVector>;

// The mean of the corners, which lies within a convex polygon. The list must not be empty, as the
// sum is divided by its size.
QVVector Centre(const Points& points) {
    QVVector sum;
    for (const QVVector& p : points) sum += p;
    return sum * (1.0f / static_cast<float>(points.size()));
}

// An axis plane of a sector's box.
struct AxisPlane {
    int axis;
    float value;
    // Orders by axis, then value, so the set keeps one plane where neighbouring sectors share a
    // face at exactly the same coordinate.
    bool operator<(const AxisPlane& other) const {
        return axis != other.axis ? axis < other.axis : value < other.value;
    }
};

float Along(const QVVector& p, int axis) { return axis == 0 ? p.x : (axis == 1 ? p.y : p.z); }

// Points this close to a plane count as on it, so a polygon lying in a box
// face or touching it is not cut into slivers.
constexpr float kOnPlane = 0.01f;

// The convex polygon's parts on each side of the plane; a polygon that does
// not cross it comes back whole.
void Split(const Points& polygon, const AxisPlane& plane, std::vector<Points>& out) {
    bool under = false, over = false;
    for (const QVVector& p : polygon) {
        const float d = Along(p, plane.axis) - plane.value;
        under = under || d < -kOnPlane;
        over = over || d > kOnPlane;
    }
    // Without a corner clearly beyond the tolerance on both sides there is nothing to cut. This
    // also keeps a polygon that lies in the plane from being emitted twice.
    if (!under || !over) {
        out.push_back(polygon);
        return;
    }
    Points below, above;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const QVVector& a = polygon[i];
        const QVVector& b = polygon[(i + 1) % polygon.size()];
        const float da = Along(a, plane.axis) - plane.value;
        const float db = Along(b, plane.axis) - plane.value;
        // A corner within the tolerance belongs to both parts, so it closes each of them without a
        // computed cut point.
        if (da <= kOnPlane) below.push_back(a);
        if (da >= -kOnPlane) above.push_back(a);
        if ((da < -kOnPlane && db > kOnPlane) || (da > kOnPlane && db < -kOnPlane)) {
            // The distances have opposite signs and each exceeds the tolerance, so the divisor
            // cannot be zero. With da = -2 and db = 6 the cut lies at -2 / -8 = 0.25 of the edge.
            // Adding the point to both parts while walking the edges in order keeps the winding of
            // each.
            const QVVector cut = a + (b - a) * (da / (da - db));
            below.push_back(cut);
            above.push_back(cut);
        }
    }
    out.push_back(std::move(below));
    out.push_back(std::move(above));
}

// Only the axis and position of a face are kept, not its extent, so a polygon can also be cut by
// the plane of a sector it does not touch.
std::set<AxisPlane> SectorFaces(const SectorsSource& sectors) {
    std::set<AxisPlane> faces;
    for (const SectorSource& sector : sectors.sectors) {
        for (int axis = 0; axis < 3; ++axis) {
            faces.insert({axis, Along(sector.bounds.min, axis)});
            faces.insert({axis, Along(sector.bounds.max, axis)});
        }
    }
    return faces;
}

// The polygon cut by every sector face it crosses, so that no part of it
// is drawn with a sector it does not lie in.
std::vector<Points> CutBySectors(const Points& polygon, const std::set<AxisPlane>& faces) {
    std::vector<Points> pieces{polygon};
    for (const AxisPlane& face : faces) {
        std::vector<Points> next;
        // Each plane meets all pieces left by the planes before it. A polygon spanning 0 to 30
        // with planes at 10 and 20 becomes 0-10 and 10-30, then 0-10, 10-20 and 20-30.
        for (const Points& piece : pieces) Split(piece, face, next);
        pieces = std::move(next);
    }
    return pieces;
}

// Where a corner of one polygon lies inside another's edge, the rasteriser
// leaves pin-hole cracks along that edge: each such corner becomes a corner
// of the edge too.
Points WithCornersOnEdges(const Points& polygon, const std::vector<QVVector>& corners) {
    Points out;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const QVVector& a = polygon[i];
        const QVVector& b = polygon[(i + 1) % polygon.size()];
        const QVVector edge = b - a;
        const float lengthSqr = edge.Dot(edge);
        out.push_back(a);
        // An edge without length has no direction to project on and would divide by zero; its
        // start corner is already kept.
        if (!(lengthSqr > 0.0f)) continue;
        std::vector<std::pair<float, QVVector>> inside;
        for (const QVVector& p : corners) {
            // The position along the edge as a fraction: on an edge of length 10, a corner 4 along
            // it gives 40 / 100 = 0.4. Values at or beyond 0 and 1 are outside the edge, which
            // also drops the edge's own ends.
            const float t = (p - a).Dot(edge) / lengthSqr;
            if (t <= 0.0f || t >= 1.0f) continue;
            const QVVector offLine = p - (a + edge * t);
            if (offLine.Dot(offLine) > kOnPlane * kOnPlane) continue;
            // Corners that nearly coincide with an end are left out, since they would only add
            // sliver triangles.
            if ((p - a).Dot(p - a) < kOnPlane * kOnPlane || (p - b).Dot(p - b) < kOnPlane * kOnPlane) continue;
            inside.emplace_back(t, p);
        }
        // Corners arrive in polygon order, not edge order; unsorted they would make the outline
        // run back and forth along the edge.
        std::sort(inside.begin(), inside.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        for (const auto& [t, p] : inside) {
            // Polygons that meet at a point each contribute it to the list, so repeats are dropped
            // here by comparing with the last corner kept.
            if ((p - out.back()).Dot(p - out.back()) >= kOnPlane * kOnPlane) out.push_back(p);
        }
    }
    return out;
}

Points PolygonPoints(const BspSource& bsp, const BspSourcePoly& poly) {
    Points points;
    for (const std::uint32_t index : poly.vertexIndices) points.push_back(bsp.vertices[index]);
    return points;
}

std::vector<LitVertex> LitPolygon(const Points& points, const QVVector& normal) {
    std::vector<LitVertex> polygon(points.size());
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        // Position and normal are set before the texture coordinates are made, because that call
        // receives nothing but the vertex.
        polygon[i].position = points[i];
        polygon[i].normal = normal;
        PlanarTextureCoordinates(polygon[i]);
    }
    return polygon;
}

// The corners here are those of the cut piece, while the material and normal still come from the
// source polygon. That pointer refers into the caller's world, which must stay unchanged while
// these exist.
struct NodePolygon {
    const BspSourcePoly* poly;
    Points points;
    bool hasEdgeCorners = false;
};

// The polygons of one node, in source order.
using NodePolygons = std::vector<NodePolygon>;

// One render object for the node's polygons (none when it has none): a
// material slot per material in order of first use, its pieces entries of
// the node.
void AddNodeObject(const WorldDesc& world, const NodePolygons& polys,
                   const std::vector<std::string>& materials, RenderSectionSource& render,
                   RenderSectorNodeSource& node) {
    if (polys.empty()) return;
    std::map<std::uint32_t, std::uint32_t> slotOf;
    std::vector<std::uint32_t> order;
    for (const NodePolygon& polygon : polys) {
        const std::uint32_t material = polygon.poly->material;
        // The slot number is the count of materials seen so far, and emplace succeeds only for a
        // new one. Materials 7, 2, 7 give slots 0 and 1 and the order {7, 2}.
        if (slotOf.emplace(material, static_cast<std::uint32_t>(order.size())).second) order.push_back(material);
    }
    CMeshBlockBuilder builder(false);
    for (std::uint32_t slot = 0; slot < order.size(); ++slot) {
        builder.BeginPiece(slot);
        for (const NodePolygon& polygon : polys) {
            if (polygon.poly->material != order[slot]) continue;
            const QVVector& normal = world.normals[polygon.poly->normalIndex];
            if (!polygon.hasEdgeCorners) {
                builder.AddPolygon(LitPolygon(polygon.points, normal));
                continue;
            }
            // A fan from a corner would run a long edge past the added
            // corners again; a fan from the centre keeps every edge piece.
            const QVVector centre = Centre(polygon.points);
            // One triangle per edge, the last wrapping to the first corner: a square with one
            // added corner yields five.
            for (std::size_t i = 0; i < polygon.points.size(); ++i) {
                builder.AddPolygon(
                    LitPolygon({centre, polygon.points[i], polygon.points[(i + 1) % polygon.points.size()]}, normal));
            }
        }
    }
    // Taken before the object is appended, so it is the position the object will have in the list.
    const std::uint32_t objectIndex = static_cast<std::uint32_t>(render.objects.size());
    const std::vector<QVBox> boxes = builder.PieceBoxes();
    RenderObjectSource object;
    object.mesh.materialCount = static_cast<std::uint32_t>(order.size());
    object.mesh.inlineBlock = builder.Take(object.mesh.materialCount);
    // The index is within the names because IsDrawn has already dropped polygons whose material is
    // not.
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

// The middle of the bounding box, so closely spaced vertices on one side do not pull it over. The
// volume needs at least one vertex, which the caller checks.
QVVector VolumeCentre(const ShadowVolumeMesh& volume) {
    QVBox box{volume.vertices[0].position, volume.vertices[0].position};
    for (const ShadowVolumeVertex& vertex : volume.vertices) {
        VectorMinInto(box.min, vertex.position);
        VectorMaxInto(box.max, vertex.position);
    }
    return (box.min + box.max) * 0.5f;
}

// Polygons without a listed material or with fewer than three corners are left out here, so the
// later steps can index materials and build triangles without checking again.
bool IsDrawn(const BspSourcePoly& poly, const std::vector<std::string>& materials) {
    return poly.material < materials.size() && poly.vertexIndices.size() >= 3;
}

}  // namespace

RenderSectionSource BuildWorldRenderSection(const WorldDesc& world, const std::vector<std::string>& materials,
                                            const SectorsSource& sectors,
                                            const std::vector<ShadowCasterSource>& shadows) {
    RenderSectionSource render;
    // The model count stands for "none found" and is also the index of the extra entry: three
    // models without the flag give main = 3 and four entries. The first flagged model wins.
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
    // When no model is the main one, the loop below never reaches this entry, so its empty nodes
    // must be made here.
    render.bsps[main].nodes.resize(mainNodes);
    const std::set<AxisPlane> faces = SectorFaces(sectors);
    for (std::uint32_t i = 0; i < world.models.size(); ++i) {
        const BspSource& bsp = world.models[i].bsp;
        std::vector<NodePolygons> nodes(i == main ? mainNodes : 1);
        const bool bySector = i == main && !sectors.sectors.empty();
        for (const BspSourcePoly& poly : bsp.polys) {
            if (!IsDrawn(poly, materials)) continue;
            if (!bySector) {
                nodes[0].push_back({&poly, PolygonPoints(bsp, poly)});
                continue;
            }
            for (Points& piece : CutBySectors(PolygonPoints(bsp, poly), faces)) {
                // The centre decides because corners of a cut piece often lie on a face shared by
                // two sectors. It has to be read before the piece is moved away on the next line.
                const std::uint32_t node = SectorOf(sectors, Centre(piece));
                nodes[node].push_back({&poly, std::move(piece)});
            }
        }
        // Gathered from all nodes after cutting, so a corner made by a cut also reaches neighbours
        // in other sectors. Each model has its own list, as models do not share a space. Every
        // edge is tested against every corner, so the cost grows with the square of a model's
        // corners.
        std::vector<QVVector> corners;
        for (const NodePolygons& node : nodes) {
            for (const NodePolygon& polygon : node) corners.insert(corners.end(), polygon.points.begin(), polygon.points.end());
        }
        for (NodePolygons& node : nodes) {
            for (NodePolygon& polygon : node) {
                const std::size_t before = polygon.points.size();
                polygon.points = WithCornersOnEdges(polygon.points, corners);
                // WithCornersOnEdges keeps every existing corner and only adds, so a changed size
                // means corners were added and AddNodeObject must fan from the centre.
                polygon.hasEdgeCorners = polygon.points.size() != before;
            }
        }
        std::vector<std::vector<const ShadowCasterSource*>> nodeShadows(nodes.size());
        for (const ShadowCasterSource& caster : shadows) {
            if (caster.model != i || caster.volume.vertices.empty()) continue;
            // A shadow volume is not cut like the polygons; it goes whole to the one sector found
            // for its centre.
            const std::uint32_t node =
                i == main && !sectors.sectors.empty() ? SectorOf(sectors, VolumeCentre(caster.volume)) : 0;
            nodeShadows[node].push_back(&caster);
        }
        render.bsps[i].nodes.resize(nodes.size());
        for (std::size_t n = 0; n < nodes.size(); ++n) {
            AddNodeObject(world, nodes[n], materials, render, render.bsps[i].nodes[n]);
            AddNodeShadows(nodeShadows[n], render, render.bsps[i].nodes[n]);
        }
    }
    return render;
}

ClientWorldDesc MakeRenderedClientWorld(const WorldDesc& world, const std::vector<std::string>& materials,
                                        SectorsSource sectors, const std::vector<ShadowCasterSource>& shadows) {
    ClientWorldDesc client;
    // The section must be built before the sectors are moved into the result below.
    client.render = BuildWorldRenderSection(world, materials, sectors, shadows);
    for (std::size_t i = 0; i < sectors.sectors.size(); ++i) {
        // Nodes were made one per sector in the same order, so the indices match. The sectors were
        // passed by value, which leaves the caller's own list untouched.
        sectors.sectors[i].renderNodeIndex = static_cast<std::uint32_t>(i);
    }
    client.sectors = std::move(sectors);
    return client;
}
