#include "world/physics/shape_meshes.h"

#include <algorithm>
#include <vector>

#include "world/physics/physics_units.h"

namespace {

// The fields both record kinds start with.
struct RecordHead {
    float mass = 0.0f;
    std::uint32_t userValue = 0;
    ShapeMassProperties properties;
    float volume = 0.0f;
    float convexRadius = 0.0f;
    std::uint32_t firstCount = 0;
    std::uint32_t secondCount = 0;
};

// Reads the whole head; true when its values are usable. A failed read
// shows in the reader.
bool ReadHead(CLEFieldReader& reader, RecordHead& head) {
    head.mass = reader.F32();
    head.userValue = reader.U32();
    head.properties = ReadMassProperties(reader);
    head.volume = reader.F32();
    head.convexRadius = reader.F32();
    head.firstCount = reader.U32();
    head.secondCount = reader.U32();
    return IsFinite(head.mass) && head.mass >= 0.0f && IsFinite(head.volume) && IsFinite(head.convexRadius) &&
           IsFinite(head.properties);
}

// n records of `size` bytes must fit in what the stream has left; when they
// cannot, the record cannot be read to its end and the reader fails, so
// nothing after it is read from the wrong place.
bool Fits(CLEFieldReader& reader, std::uint64_t n, std::uint64_t size) {
    if (n <= reader.Remaining() / size) return true;
    reader.Fail();
    return false;
}

// Streams that cannot tell their length pass Fits; growing as the reads
// succeed keeps a false count from reserving memory it never fills.
constexpr std::uint32_t kReserveLimit = 1u << 16;

bool ReadVertices(CLEFieldReader& reader, std::uint32_t count, std::vector<KitVec3>& out) {
    if (!Fits(reader, count, 12)) return false;
    out.reserve(std::min(count, kReserveLimit));
    for (std::uint32_t i = 0; i < count && !reader.Failed(); ++i) {
        KitVec3 v;
        v.x = reader.F32();
        v.y = reader.F32();
        v.z = reader.F32();
        out.push_back(v);
    }
    return !reader.Failed();
}

}  // namespace

void CPhysicsMeshShape::Reset() {
    ResetBase();
    mass_ = 0.0f;
    userValue_ = 0;
    volume_ = 0.0f;
    vertexCount_ = 0;
    indexCount_ = 0;
}

bool CPhysicsMeshShape::LoadFields(CLEFieldReader& reader, std::uint32_t) {
    Reset();
    // The whole record is read before it is judged, so a refused mesh leaves
    // the reader at the next record.
    RecordHead head;
    const bool usableHead = ReadHead(reader, head);
    const std::uint32_t n = head.firstCount;
    const std::uint32_t k = head.secondCount;
    std::vector<KitVec3> vertices;
    if (reader.Failed() || !ReadVertices(reader, n, vertices)) return false;
    const bool wide = n >= kMeshWideIndexVertices;
    if (!Fits(reader, k, wide ? 4 : 2)) return false;
    std::vector<std::uint32_t> indices;
    indices.reserve(std::min(k, kReserveLimit));
    bool indicesInside = true;
    for (std::uint32_t i = 0; i < k && !reader.Failed(); ++i) {
        const std::uint32_t index = wide ? reader.U32() : reader.U16();
        // An index past the vertices would have the kit read beyond them.
        if (index >= n) indicesInside = false;
        indices.push_back(index);
    }
    // The tree code: our own form, a byte count and that many bytes. The kit
    // builds its tree at load, so the bytes are skipped.
    const std::uint32_t treeBytes = reader.U32();
    if (reader.Failed() || !reader.Skip(treeBytes)) return false;
    if (!usableHead || !indicesInside) return false;
    KitShapeRef shape = kit_CreateMesh(std::move(vertices), std::move(indices), std::max(0.0f, ToPhysicsUnits(head.convexRadius)));
    if (!shape) return false;
    kitShape_ = std::move(shape);
    mass_ = head.mass;
    userValue_ = head.userValue;
    volume_ = head.volume;
    massProperties_ = head.properties;
    vertexCount_ = n;
    indexCount_ = k;
    return true;
}

void CPhysicsConvexVerticesShape::Reset() {
    ResetBase();
    volume_ = 0.0f;
    mass_ = 0.0f;
    userValue_ = 0;
}

bool CPhysicsConvexVerticesShape::LoadFields(CLEFieldReader& reader, std::uint32_t) {
    Reset();
    RecordHead head;
    const bool usableHead = ReadHead(reader, head);
    std::vector<KitVec3> vertices;
    if (reader.Failed() || !ReadVertices(reader, head.firstCount, vertices)) return false;
    // The planes are read past: the kit builds the hull from the vertices.
    if (!Fits(reader, head.secondCount, 16) || !reader.Skip(std::uint64_t{head.secondCount} * 16)) return false;
    if (!usableHead) return false;
    KitShapeRef shape = kit_CreateConvexHull(vertices, std::max(0.0f, ToPhysicsUnits(head.convexRadius)));
    if (!shape) return false;
    kitShape_ = std::move(shape);
    volume_ = head.volume;
    mass_ = head.mass;
    userValue_ = head.userValue;
    massProperties_ = head.properties;
    return true;
}
