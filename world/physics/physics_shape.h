// Collision shapes: reference-counted engine wrappers over kit shapes. A
// wrapper takes engine units, keeps the shape's mass, volume and mass
// properties (kit units) for making bodies, reads itself from a shape record
// and describes its primitive parts to a visitor.
#pragma once

#include <cstdint>

#include "core/base/le_fields.h"
#include "core/memory/owned.h"
#include "platform/physics/phys_kit.h"
#include "qv_math_transform.h"
#include "qv_physics_sim.h"  // IPhysicsShapeVisitor
#include "qv_stream.h"
#include "world/physics/mass_properties.h"

enum PhysicsShapeType : std::uint32_t {
    kShapeNone = 0,
    kShapeMesh = 1,
    kShapeBox = 2,
    kShapeSphere = 3,
    kShapeConvexVertices = 4,
    kShapeTransform = 5,
    kShapeList = 6,
    kShapeCapsule = 7,
    kShapeBoundingVolume = 8,
    kShapeBoundingVolumeKit = 9,  // made at run time only; never in a record
};

// Radii and half extents never go below this in kit units.
inline constexpr float kMinShapeExtent = 0.005f;
// Transform, list and bounding-volume records nest at most this deep.
inline constexpr std::uint32_t kMaxShapeNesting = 16;

class CPhysicsShape {
public:
    virtual ~CPhysicsShape();
    CPhysicsShape(const CPhysicsShape&) = delete;
    CPhysicsShape& operator=(const CPhysicsShape&) = delete;

    virtual std::uint32_t GetType() const { return kShapeNone; }
    virtual bool IsValid() const { return kitShape_ != nullptr; }
    // In engine units.
    virtual float GetVolume() const { return 0.0f; }
    virtual float GetMass() const { return 0.0f; }
    virtual const KitShapeRef& GetKitShape() const { return kitShape_; }
    virtual void Describe(IPhysicsShapeVisitor& visitor, const QVRigidTransform& transform) const = 0;

    // Reads the record body after its type (the type is the factory's).
    bool Load(IInStream& stream);
    // depth: how deep this record sits in nested records (1 at the top).
    virtual bool LoadFields(CLEFieldReader& reader, std::uint32_t depth) = 0;

    const ShapeMassProperties& GetMassProperties() const { return massProperties_; }
    std::uint32_t GetRefCount() const { return refCount_; }
    void AddRef() { ++refCount_; }
    // Deletes the shape when the last reference goes.
    void Release();

    // A whole shape record (type, then body); null for an unknown type, a
    // record that cannot be read, one the kit refuses, or one whose volume,
    // mass or mass properties are not finite. A record refused for its
    // values is read to its end, so the stream stands at the next record;
    // one that cannot be read to its end fails the reader.
    static QVRef<CPhysicsShape> CreateFromStream(IInStream& stream);
    static QVRef<CPhysicsShape> CreateFromReader(CLEFieldReader& reader, std::uint32_t depth);

protected:
    CPhysicsShape() = default;
    // Back to the empty state every Init and Load starts from.
    void ResetBase();

    ShapeMassProperties massProperties_;
    KitShapeRef kitShape_;

private:
    std::uint32_t refCount_ = 1;
};

using PhysicsShapeRef = QVRef<CPhysicsShape>;

// A new shape of the class with one reference, or empty when memory is short.
template <typename Shape>
QVRef<Shape> phys_NewShape() {
    return QVRef<Shape>::Adopt(qv_MakeOwned<Shape>().release());
}

// (p, q)^-1 = (-(q̄ p), q̄).
QVRigidTransform RigidTransformInverse(const QVRigidTransform& transform);
void RigidTransformInvertInPlace(QVRigidTransform& transform);
// One-pointer holders.
void ReleaseShapeRef(CPhysicsShape** holder);
void AssignShapeRef(CPhysicsShape** holder, CPhysicsShape* shape);

// Reads 3 floats; false when any is not finite (the reader may have failed).
bool ReadFiniteVector(CLEFieldReader& reader, QVVector& out);
