/*
 * Lays out a world description as the bytes of one world file. WriteWorldFile writes the header
 * and then seven sections in a fixed order through one shared record writer, noting where each
 * begins. Tables with names are written in two passes: the names are gathered first, because their
 * total size precedes the entries that refer to them by offset. A model's position in world.models
 * links its name entry, its BSP record and its shape, so all three must follow that numbering.
 */
#include "tools/world/world_writer.h"

#include <algorithm>

#include "core/base/strings.h"
#include "tools/common/string_table.h"
#include "tools/physics/shape_record_writer.h"

namespace {

// Scales vertices for the mesh and convex shapes: a coordinate of 250 is written as 2.5.
constexpr float kToKitUnits = 0.01f;

// Keeps a model's index beside its name, because sorting the names loses the model order.
struct NameEntry {
    std::string name;
    std::uint32_t bspIndex = 0;
};

// Sorted with the reader's comparison, so its binary search finds them.
std::vector<NameEntry> SortedNames(const WorldDesc& world) {
    std::vector<NameEntry> names;
    for (std::size_t i = 0; i < world.models.size(); ++i) {
        // Models without a name are skipped but still counted: for the names "" and "Door", the
        // one entry is "Door" with index 1.
        if (!world.models[i].name.empty()) names.push_back({world.models[i].name, static_cast<std::uint32_t>(i)});
    }
    if (world.namesInModelOrder) return names;
    // The sort is stable, so names that differ only in case stay in model order and the output is
    // repeatable.
    std::stable_sort(names.begin(), names.end(), [](const NameEntry& a, const NameEntry& b) {
        return SafeStrcmpNoCase(a.name.c_str(), b.name.c_str()) < 0;
    });
    return names;
}

// The middle of the bounding box, not the mean of the vertices: a box from 0 to 64 on x has its
// centre at 32, however the vertices are spread.
QVVector BspCentre(const BspSource& bsp) { return (bsp.boxMin + bsp.boxMax) * 0.5f; }

// Vertices are scaled but not moved to the centre, unlike in WriteConvex, so the triangles stay
// where the BSP has them. Their order is kept, which lets the polygons' indices be used unchanged.
void WriteMesh(CShapeRecordWriter& shape, const BspSource& bsp) {
    std::vector<QVVector> vertices;
    vertices.reserve(bsp.vertices.size());
    for (const QVVector& v : bsp.vertices) vertices.push_back(v * kToKitUnits);
    std::vector<std::uint32_t> indices;
    for (const BspSourcePoly& poly : bsp.polys) {
        // Splits the polygon into a fan around its first corner: four corners 0 1 2 3 give the
        // triangles 0 1 2 and 0 2 3. This relies on the polygon being convex. With fewer than
        // three corners it yields nothing.
        for (std::size_t k = 2; k < poly.vertexIndices.size(); ++k) {
            indices.push_back(poly.vertexIndices[0]);
            indices.push_back(poly.vertexIndices[k - 1]);
            indices.push_back(poly.vertexIndices[k]);
        }
    }
    shape.Mesh(vertices, indices, 0.0f, {}, 0.0f);
}

void WriteConvex(CShapeRecordWriter& shape, const BspSource& bsp) {
    const QVVector centre = BspCentre(bsp);
    std::vector<QVVector> vertices;
    vertices.reserve(bsp.vertices.size());
    // The centre is taken away before scaling: with the centre at x = 100, a vertex at x = 150
    // becomes 0.5.
    for (const QVVector& v : bsp.vertices) vertices.push_back((v - centre) * kToKitUnits);
    shape.Convex(vertices, 1.0f, {}, 0.0f);
}

}  // namespace

void WriteWorldModelSection(CWorldRecordWriter& writer, const WorldDesc& world) {
    const std::vector<NameEntry> names = SortedNames(world);
    StringTable strings;
    std::vector<std::uint32_t> offsets;
    // Adds the names in table order, so offsets[i] belongs to names[i] in the loop below.
    for (const NameEntry& entry : names) offsets.push_back(strings.Add(entry.name));
    std::uint32_t nodes = 0;
    std::uint32_t polys = 0;
    std::uint32_t refs = 0;
    std::uint32_t vertices = 0;
    for (const WorldModelDesc& model : world.models) {
        nodes += static_cast<std::uint32_t>(model.bsp.nodes.size());
        polys += static_cast<std::uint32_t>(model.bsp.polys.size());
        // Counts every use of a vertex by a polygon, so it usually exceeds the vertex count: a
        // cube of 6 quads has 24 uses of 8 vertices.
        for (const BspSourcePoly& poly : model.bsp.polys) refs += static_cast<std::uint32_t>(poly.vertexIndices.size());
        vertices += static_cast<std::uint32_t>(model.bsp.vertices.size());
    }
    // May be smaller than the number of models written further down, as unnamed models have no
    // entry here.
    writer.U32(static_cast<std::uint32_t>(names.size()));
    writer.U32(static_cast<std::uint32_t>(strings.Bytes().size()));
    writer.U32(static_cast<std::uint32_t>(world.normals.size()));
    writer.U32(static_cast<std::uint32_t>(world.models.size()));
    writer.U32(nodes);
    writer.U32(polys);
    writer.U32(refs);
    writer.U32(vertices);
    for (const std::uint8_t byte : strings.Bytes()) writer.U8(byte);
    for (std::size_t i = 0; i < names.size(); ++i) {
        writer.U32(offsets[i]);
        writer.U32(names[i].bspIndex);
    }
    for (const QVVector& normal : world.normals) writer.Vector(normal);
    // Written in list order, since the name entries refer to the records by that position.
    for (const WorldModelDesc& model : world.models) writer.BspRecord(model.bsp);
}

void WriteWorldShapeSection(CWorldRecordWriter& writer, const WorldDesc& world) {
    if (!world.shapeSection.empty()) {
        for (const std::uint8_t byte : world.shapeSection) writer.U8(byte);
        return;
    }
    CShapeRecordWriter shape;
    // Every model gets a shape, named or not, so that a shape's position equals its BSP index.
    shape.ArrayHead(static_cast<std::uint32_t>(world.models.size()));
    for (const WorldModelDesc& model : world.models) {
        WorldShapeKind kind = model.shape;
        // Resolved in a local copy, as the description is read-only; bit 0 of the BSP's flags
        // marks the main world model.
        if (kind == WorldShapeKind::kAuto) kind = (model.bsp.flags & 1) ? WorldShapeKind::kMesh : WorldShapeKind::kBox;
        // The main world model's body sits at the origin; the others at the
        // centre of their BSP, where their object is placed.
        shape.Transform({});
        switch (kind) {
            case WorldShapeKind::kMesh:
                WriteMesh(shape, model.bsp);
                break;
            case WorldShapeKind::kConvex:
                WriteConvex(shape, model.bsp);
                break;
            default:
                // Half the size on each axis: a box from 0 to 64 gives 32.
                shape.Box((model.bsp.boxMax - model.bsp.boxMin) * 0.5f);
                break;
        }
    }
    for (const std::uint8_t byte : shape.Bytes()) writer.U8(byte);
}

// Entries keep the order of the description and are not sorted. As in the model section, the
// string bytes come first and each entry holds its name's offset into them.
void WriteWorldStringSection(CWorldRecordWriter& writer, const std::vector<WorldStringDesc>& entries) {
    StringTable strings;
    std::vector<std::uint32_t> offsets;
    for (const WorldStringDesc& entry : entries) offsets.push_back(strings.Add(entry.name));
    writer.U32(static_cast<std::uint32_t>(entries.size()));
    writer.U32(static_cast<std::uint32_t>(strings.Bytes().size()));
    for (const std::uint8_t byte : strings.Bytes()) writer.U8(byte);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        writer.U32(entries[i].value);
        writer.U32(entries[i].kind);
        writer.U32(offsets[i]);
    }
}

std::vector<std::uint8_t> WriteWorldFile(const WorldDesc& world, WorldFileLayout* layout) {
    CWorldRecordWriter writer;
    WorldFileLayout at;
    writer.U32(kWorldFileTagValue);
    writer.U32(kWorldFileVersionValue);
    writer.Vector(world.extentsMin);
    writer.Vector(world.extentsMax);
    writer.Vector(world.offset);
    // The number of bytes written so far is the offset of the next section, so each of these must
    // be taken just before its section is written.
    at.tree = writer.Bytes().size();
    const WorldDesc::Box treeBox = world.treeBox.value_or(WorldDesc::Box{world.extentsMin, world.extentsMax});
    // The node count and the bits must come from the same depth, as together they describe one
    // tree.
    writer.WorldTreeSection(treeBox.min, treeBox.max, UniformTreeNodeCount(world.treeDepth),
                            UniformTreeBits(world.treeDepth));
    at.models = writer.Bytes().size();
    WriteWorldModelSection(writer, world);
    at.blockers = writer.Bytes().size();
    WriteBlockerSection(writer, world.blockers);
    at.shapes = writer.Bytes().size();
    WriteWorldShapeSection(writer, world);
    at.assets = writer.Bytes().size();
    WriteAssetSection(writer, world.assets);
    at.particleBlockers = writer.Bytes().size();
    WriteParticleBlockerSection(writer, world.particleBlockers);
    at.strings = writer.Bytes().size();
    WriteWorldStringSection(writer, world.strings);
    at.end = writer.Bytes().size();
    // Callers that do not need the offsets pass null, which is the default.
    if (layout) *layout = at;
    return writer.Take();
}
