/*
 * Loads the sector nodes of a render BSP and works out the screen area their sky polygons cover.
 * RenderBsp::Read takes the node array, then lets each node read its world blocks and its sky
 * polygons into arrays carved from rooms that the nodes share. A refusal travels up as a text, and
 * null means success. The nodes point into those rooms and into the render objects, so both must
 * outlive them.
 */
#include "render/world/render_sector_node.h"

#include <algorithm>

#include "core/base/le_fields.h"
#include "render/mesh/render_block.h"
#include "render/mesh/section_carver.h"

namespace {

// Only the low 16 bits of a node's sky polygon count are used.
constexpr std::uint32_t kSkyPolygonCountMask = 0xFFFF;
// A block entry keeps its piece in 16 bits; a larger index would be cut down to a different piece.
constexpr std::uint32_t kMaxPieceIndex = 0xFFFF;

// A piece an inline block does not have would be drawn from outside its
// buffers; an external mesh is checked when it is drawn, since its blocks
// may not be loaded yet.
bool HasPiece(const RenderObject& object, std::uint32_t piece) {
    if (piece > kMaxPieceIndex) return false;
    const RenderBlock* const block = object.mesh ? object.mesh->GetInlineBlock() : nullptr;
    return !block || piece < block->GetPieceCount();
}

}  // namespace

const char* RenderSectorNode::Read(CLEFieldReader& fields, const RenderSectionRooms& rooms) {
    Empty();
    const std::uint32_t count = fields.U32();
    const std::uint32_t skyCount = fields.U32() & kSkyPolygonCountMask;
    if (fields.Failed()) return "sector node cut short";
    // The count comes straight from the data. Null for a count that does not fit stops the read
    // before the loop writes anything.
    WorldBlockEntry* const entries = rooms.blocks->Take<WorldBlockEntry>(count);
    if (count != 0 && !entries) return "more world blocks than the header's room";
    for (std::uint32_t i = 0; i < count; ++i) {
        WorldBlockEntry& entry = entries[i];
        for (float& value : entry.boxMin) value = fields.F32();
        for (float& value : entry.boxMax) value = fields.F32();
        entry.shadowLevel = static_cast<std::uint8_t>(fields.U32() & 0xFF);
        const std::uint32_t object = fields.U32();
        const std::uint32_t piece = fields.U32();
        if (fields.Failed()) return "world block cut short";
        if (object >= rooms.objectCount) return "world block's render object out of range";
        entry.object = &rooms.objects[object];
        if (!HasPiece(*entry.object, piece)) return "world block's piece out of range";
        entry.piece = static_cast<std::uint16_t>(piece);
    }
    // Blocks with a shadow level go first, in file order within each group: levels 0, 2, 0, 1
    // become 2, 1, 0, 0 with a shadowBlockCount of 2. The shadow blocks are then simply the first
    // entries of the array.
    std::stable_partition(entries, entries + count, [](const WorldBlockEntry& e) { return e.shadowLevel != 0; });
    blocks = entries;
    blockCount = count;
    while (shadowBlockCount < count && entries[shadowBlockCount].shadowLevel != 0) ++shadowBlockCount;

    SkyPolygon* const polygons = rooms.skyPolygons->Take<SkyPolygon>(skyCount);
    if (skyCount != 0 && !polygons) return "more sky polygons than the header's count";
    skyPolygons = polygons;
    skyPolygonCount = skyCount;
    for (std::uint32_t i = 0; i < skyCount; ++i) {
        const std::uint8_t vertexCount = fields.U8();
        if (fields.Failed()) return "sky polygon cut short";
        SkyVertex* const vertices = rooms.skyVertices->Take<SkyVertex>(vertexCount);
        if (vertexCount != 0 && !vertices) return "more sky vertices than the header's count";
        for (std::uint32_t v = 0; v < vertexCount; ++v) {
            vertices[v].x = fields.F32();
            vertices[v].y = fields.F32();
            vertices[v].z = fields.F32();
        }
        // One check covers the whole run of vertices, before the polygon is given its vertex
        // pointer and count.
        if (fields.Failed()) return "sky polygon cut short";
        polygons[i].vertices = vertices;
        polygons[i].vertexCount = vertexCount;
    }
    return nullptr;
}

const char* RenderBsp::Read(CLEFieldReader& fields, CSectionCarver& nodeRoom, const RenderSectionRooms& rooms) {
    Empty();
    const std::uint32_t count = fields.U32();
    if (fields.Failed()) return "render BSP cut short";
    RenderSectorNode* const read = nodeRoom.Take<RenderSectorNode>(count);
    if (count != 0 && !read) return "more sector nodes than the header's count";
    // Set before the nodes are read, so that a later Empty reaches them even when one is refused
    // halfway.
    nodes = read;
    nodeCount = count;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (const char* const refused = read[i].Read(fields, rooms)) return refused;
    }
    return nullptr;
}

void RenderBsp::Empty() {
    // The nodes are emptied while the pointer still stands; their memory belongs to the room and
    // is not freed here.
    for (std::uint32_t i = 0; i < nodeCount; ++i) nodes[i].Empty();
    nodes = nullptr;
    nodeCount = 0;
}

namespace {

// Zero or more counts as in front of the plane, less as behind it: the plane 0, 0, 1, 5 gives 2
// for a point at z = 7 and -2 for one at z = 3.
float NearSide(const float plane[4], const SkyVertex& v) {
    return plane[0] * v.x + plane[1] * v.y + plane[2] * v.z - plane[3];
}

// The point through the matrix, divided by w.
bool ProjectPoint(const QVMatrix& m, const SkyVertex& p, float* x, float* y) {
    float out[4];
    for (int row = 0; row < 4; ++row) out[row] = m.At(row, 0) * p.x + m.At(row, 1) * p.y + m.At(row, 2) * p.z + m.At(row, 3);
    // A point with w = 0 has no place on the screen, and the caller leaves it out.
    if (out[3] == 0.0f) return false;
    *x = out[0] / out[3];
    *y = out[1] / out[3];
    return true;
}

}  // namespace

// Clips each polygon to the near plane, projects what is left and widens the bounds by its
// rectangle within the viewport. Rectangles hold least x, least y, greatest x, greatest y. The
// bounds are only widened here, so the caller has to give them a starting value.
void RenderSectorNode::AddSkyScreenBounds(const float nearPlane[4], const QVMatrix& worldToScreen,
                                          const float viewport[4], float bounds[4]) const {
    for (std::uint32_t p = 0; p < skyPolygonCount; ++p) {
        const SkyPolygon& polygon = skyPolygons[p];
        // Starts inside out at the float limits, so that the first point added sets all four
        // sides.
        float rect[4] = {3.4028235e38f, 3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
        bool any = false;
        const auto add = [&](const SkyVertex& v) {
            float x = 0, y = 0;
            if (!ProjectPoint(worldToScreen, v, &x, &y)) return;
            any = true;
            rect[0] = std::min(rect[0], x);
            rect[1] = std::min(rect[1], y);
            rect[2] = std::max(rect[2], x);
            rect[3] = std::max(rect[3], y);
        };
        for (std::uint32_t i = 0; i < polygon.vertexCount; ++i) {
            const SkyVertex& a = polygon.vertices[i];
            // The modulo joins the last vertex to the first and so closes the polygon.
            const SkyVertex& b = polygon.vertices[(i + 1) % polygon.vertexCount];
            const float d0 = NearSide(nearPlane, a), d1 = NearSide(nearPlane, b);
            if (d0 >= 0.0f) add(a);
            if ((d0 >= 0.0f) != (d1 >= 0.0f)) {
                // The edge meets the plane where the distance reaches 0: d0 = 3 and d1 = -1 give t
                // = -3 / -4 = 0.75, three quarters of the way from a to b.
                const float t = d1 == d0 ? 0.0f : -d0 / (d1 - d0);
                add(SkyVertex{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t});
            }
        }
        // With no point added the rectangle is still inside out and must not reach the bounds.
        if (!any) continue;
        if (rect[2] < viewport[0] || rect[0] > viewport[2] || rect[3] < viewport[1] || rect[1] > viewport[3]) continue;
        // Only the part inside the viewport counts: with a viewport from 0 to 640, a rectangle
        // from -50 to 200 is cut to 0 to 200.
        float cut[4] = {std::max(rect[0], viewport[0]), std::max(rect[1], viewport[1]), std::min(rect[2], viewport[2]),
                        std::min(rect[3], viewport[3])};
        if (cut[0] >= cut[2] || cut[1] >= cut[3]) cut[0] = cut[1] = cut[2] = cut[3] = 0.0f;
        bounds[0] = std::min(bounds[0], cut[0]);
        bounds[1] = std::min(bounds[1], cut[1]);
        bounds[2] = std::max(bounds[2], cut[2]);
        bounds[3] = std::max(bounds[3], cut[3]);
    }
}
