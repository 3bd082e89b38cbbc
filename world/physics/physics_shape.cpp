#include "world/physics/physics_shape.h"

#include "world/physics/physics_units.h"
#include "world/physics/shape_compounds.h"
#include "world/physics/shape_meshes.h"
#include "world/physics/shape_primitives.h"

CPhysicsShape::~CPhysicsShape() = default;

void CPhysicsShape::Release() {
    if (refCount_ == 0) return;
    if (--refCount_ == 0) QVHeapDeleter{}(this);
}

void CPhysicsShape::ResetBase() {
    kitShape_.reset();
    massProperties_ = ShapeMassProperties{};
}

bool CPhysicsShape::Load(IInStream& stream) {
    CLEFieldReader reader(stream);
    return LoadFields(reader, 1);
}

namespace {

template <typename Shape>
PhysicsShapeRef MakeEmpty() {
    QVRef<Shape> shape = phys_NewShape<Shape>();
    return PhysicsShapeRef::Adopt(shape.Detach());
}

PhysicsShapeRef MakeEmptyOfType(std::uint32_t type) {
    switch (type) {
    case kShapeMesh: return MakeEmpty<CPhysicsMeshShape>();
    case kShapeBox: return MakeEmpty<CPhysicsBoxShape>();
    case kShapeSphere: return MakeEmpty<CPhysicsSphereShape>();
    case kShapeConvexVertices: return MakeEmpty<CPhysicsConvexVerticesShape>();
    case kShapeTransform: return MakeEmpty<CPhysicsTransformShape>();
    case kShapeList: return MakeEmpty<CPhysicsListShape>();
    case kShapeCapsule: return MakeEmpty<CPhysicsCapsuleShape>();
    case kShapeBoundingVolume: return MakeEmpty<CPhysicsBvShape>();
    default: return nullptr;
    }
}

}  // namespace

PhysicsShapeRef CPhysicsShape::CreateFromStream(IInStream& stream) {
    CLEFieldReader reader(stream);
    return CreateFromReader(reader, 1);
}

// A record refused for its values is read to its end first, so the reader
// stands at the next one; a record that cannot be read to its end (an
// unknown type, nesting too deep, a count past the stream, no memory for the
// shape) fails the reader instead.
PhysicsShapeRef CPhysicsShape::CreateFromReader(CLEFieldReader& reader, std::uint32_t depth) {
    if (depth > kMaxShapeNesting) {
        reader.Fail();
        return nullptr;
    }
    const std::uint32_t type = reader.U32();
    if (reader.Failed()) return nullptr;
    PhysicsShapeRef shape = MakeEmptyOfType(type);
    if (!shape) {
        reader.Fail();
        return nullptr;
    }
    if (!shape->LoadFields(reader, depth) || reader.Failed()) return nullptr;
    // Finite fields can still overflow into sizes no body can be made of.
    if (!IsFinite(shape->GetVolume()) || !IsFinite(shape->GetMass()) || !IsFinite(shape->GetMassProperties())) {
        return nullptr;
    }
    return shape;
}

QVRigidTransform RigidTransformInverse(const QVRigidTransform& transform) { return transform.GetInverse(); }

void RigidTransformInvertInPlace(QVRigidTransform& transform) { transform.Invert(); }

void ReleaseShapeRef(CPhysicsShape** holder) {
    if (!holder || !*holder) return;
    CPhysicsShape* const shape = *holder;
    *holder = nullptr;
    shape->Release();
}

void AssignShapeRef(CPhysicsShape** holder, CPhysicsShape* shape) {
    if (!holder) return;
    if (shape) shape->AddRef();
    ReleaseShapeRef(holder);
    *holder = shape;
}

bool ReadFiniteVector(CLEFieldReader& reader, QVVector& out) {
    out.x = reader.F32();
    out.y = reader.F32();
    out.z = reader.F32();
    return !reader.Failed() && IsFinite(out);
}
