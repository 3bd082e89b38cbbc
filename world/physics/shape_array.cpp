/*
 * Reads a counted list of shapes with their placements from a stream and hands them out by index.
 * Load builds both lists in locals and moves them into the members only after the last entry, so a
 * failure part way leaves the array empty, not half filled. The lists run in step, which is why
 * GetShape can check its index against the shapes alone.
 */
#include "world/physics/shape_array.h"

#include <algorithm>

#include "world/physics/physics_units.h"

namespace {

// Seven floats and a shape type at least.
constexpr std::uint64_t kMinEntryBytes = 7 * 4 + 4;

// Compared with a squared length: a rotation shorter than about 1e-6 counts as having none.
constexpr float kMinRotationLengthSqr = 1e-12f;

bool IsPlacement(const QVRigidTransform& t) {
    const QVRotation& q = t.rot;
    return IsFinite(t.pos) && IsFinite(t.rot) && q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w >= kMinRotationLengthSqr;
}

}  // namespace

void CPhysicsShapeArray::Release() {
    shapes_.clear();
    pairs_.clear();
}

bool CPhysicsShapeArray::Load(IInStream& stream) {
    Release();
    CLEFieldReader reader(stream);
    const std::uint32_t count = reader.U32();
    // Dividing the bytes left keeps a huge count from overflowing a product. With 100 bytes left,
    // 100 / 32 gives 3, so a count of 4 is refused.
    if (reader.Failed() || count > reader.Remaining() / kMinEntryBytes) return false;
    std::vector<PhysicsShapeRef> shapes;
    std::vector<ShapeTransformPair> pairs;
    shapes.reserve(std::min<std::uint32_t>(count, 4096));
    pairs.reserve(std::min<std::uint32_t>(count, 4096));
    for (std::uint32_t i = 0; i < count; ++i) {
        ShapeTransformPair pair;
        QVRigidTransform& t = pair.transform;
        t.pos.x = reader.F32();
        t.pos.y = reader.F32();
        t.pos.z = reader.F32();
        t.rot.x = reader.F32();
        t.rot.y = reader.F32();
        t.rot.z = reader.F32();
        t.rot.w = reader.F32();
        PhysicsShapeRef shape = CPhysicsShape::CreateFromReader(reader, 1);
        if (IsPlacement(t)) {
            pair.inverse = RigidTransformInverse(t);
        } else {
            // A body placed by it would poison the simulation: the entry is
            // unreadable, like one whose shape cannot be made.
            pair = {};
            shape.Reset();
        }
        shapes.push_back(std::move(shape));
        pairs.push_back(pair);
        // A null shape alone does not end the load; only a failed reader does.
        if (reader.Failed()) return false;
    }
    shapes_ = std::move(shapes);
    pairs_ = std::move(pairs);
    return true;
}

bool CPhysicsShapeArray::GetShape(std::uint32_t index, PhysicsShapeRef& shape, ShapeTransformPair* pair) const {
    if (index >= shapes_.size()) {
        shape.Reset();
        return false;
    }
    shape = shapes_[index];
    if (pair) *pair = pairs_[index];
    return true;
}
