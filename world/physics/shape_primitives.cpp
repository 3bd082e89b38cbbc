/*
 * Makes box, sphere and capsule shapes from engine-unit sizes, given by a caller or read from a
 * record, and reports them back in engine units. Each Init clears the object, refuses values that
 * are not finite and negative masses, and fills the members only once the kit shape exists.
 * LoadFields ends in Init, so both ways share those checks. Box sizes and radii are stored in kit
 * units after being raised to their minimum, so GetVolume and Describe convert them back and show
 * the raised size.
 */
#include "world/physics/shape_primitives.h"

#include <algorithm>

#include "qv_math.h"
#include "world/physics/physics_units.h"

// An engine radius of 50 becomes 0.5. Zero and negative radii end at the minimum, and so does NaN,
// because its comparison is false.
float KitRadius(float engineRadius) {
    const float r = ToPhysicsUnits(engineRadius);
    return r > kMinShapeExtent ? r : kMinShapeExtent;
}

namespace {

// Masses may be zero (a shape for a fixed body) but never negative.
bool IsUsableMass(float mass) { return IsFinite(mass) && mass >= 0.0f; }

}  // namespace

void CPhysicsBoxShape::Reset() {
    ResetBase();
    mass_ = 0.0f;
    userValue_ = 0;
    halfExtents_ = {};
    convexRadius_ = 0.0f;
}

bool CPhysicsBoxShape::Init(const QVVector& halfExtents, float mass, std::uint32_t userValue, float convexRadius) {
    Reset();
    if (!IsFinite(halfExtents) || !IsFinite(convexRadius) || !IsUsableMass(mass)) return false;
    const QVVector kit(std::max(ToPhysicsUnits(halfExtents.x), kMinShapeExtent),
                       std::max(ToPhysicsUnits(halfExtents.y), kMinShapeExtent),
                       std::max(ToPhysicsUnits(halfExtents.z), kMinShapeExtent));
    // Unlike the extents, the convex radius may be zero. A negative one counts as none: -2 becomes
    // -0.02 and is raised to 0.
    const float radius = std::max(0.0f, ToPhysicsUnits(convexRadius));
    KitShapeRef shape = kit_CreateBox(ToKit(kit), radius);
    if (!shape) return false;
    kitShape_ = std::move(shape);
    mass_ = mass;
    userValue_ = userValue;
    halfExtents_ = kit;
    convexRadius_ = radius;
    // The mass is spread over the outer box, radius included: a kit half extent of 0.5 with radius
    // 0.05 counts as 0.55.
    massProperties_ = BoxMassProperties(kit + QVVector(radius, radius, radius), mass);
    return true;
}

// Leaves the convex radius out: half extents of 10, 20 and 30 give 8 * 6000 = 48000.
float CPhysicsBoxShape::GetVolume() const {
    const QVVector h = halfExtents_ * kPhysicsToEngine;
    return 8.0f * h.x * h.y * h.z;
}

void CPhysicsBoxShape::Describe(IPhysicsShapeVisitor& visitor, const QVRigidTransform& transform) const {
    if (!IsValid()) return;
    const QVVector h = halfExtents_ * kPhysicsToEngine;
    const float r = ToEngineUnits(convexRadius_);
    // Outer half extents first, then those without the radius: 10 with a radius of 5 is reported
    // as 15 and 10.
    const float dims[6] = {h.x + r, h.y + r, h.z + r, h.x, h.y, h.z};
    visitor.OnBox(transform, dims, mass_, userValue_);
}

bool CPhysicsBoxShape::LoadFields(CLEFieldReader& reader, std::uint32_t) {
    const float mass = reader.F32();
    const std::uint32_t userValue = reader.U32();
    const float radius = reader.F32();
    QVVector halfExtents;
    if (!ReadFiniteVector(reader, halfExtents)) {
        // Init, which would clear the old state, is not reached on this path.
        Reset();
        return false;
    }
    return Init(halfExtents, mass, userValue, radius);
}

void CPhysicsSphereShape::Reset() {
    ResetBase();
    mass_ = 0.0f;
    userValue_ = 0;
    radius_ = 0.0f;
}

bool CPhysicsSphereShape::Init(float radius, float mass, std::uint32_t userValue) {
    Reset();
    // The radius must be tested before KitRadius, which would turn NaN into a sphere of minimum
    // size.
    if (!IsFinite(radius) || !IsUsableMass(mass)) return false;
    const float r = KitRadius(radius);
    KitShapeRef shape = kit_CreateSphere(r);
    if (!shape) return false;
    kitShape_ = std::move(shape);
    mass_ = mass;
    userValue_ = userValue;
    radius_ = r;
    massProperties_ = SphereMassProperties(r, mass);
    return true;
}

float CPhysicsSphereShape::GetVolume() const {
    const float r = ToEngineUnits(radius_);
    return 4.0f / 3.0f * kQVPi * r * r * r;
}

void CPhysicsSphereShape::Describe(IPhysicsShapeVisitor& visitor, const QVRigidTransform& transform) const {
    if (IsValid()) visitor.OnSphere(transform, ToEngineUnits(radius_), mass_, userValue_);
}

bool CPhysicsSphereShape::LoadFields(CLEFieldReader& reader, std::uint32_t) {
    const float mass = reader.F32();
    const std::uint32_t userValue = reader.U32();
    const float radius = reader.F32();
    // Init sees only values and cannot tell that a read failed, so a cut record has to stop here.
    if (reader.Failed()) {
        Reset();
        return false;
    }
    return Init(radius, mass, userValue);
}

void CPhysicsCapsuleShape::Reset() {
    ResetBase();
    length_ = 0.0f;
    mass_ = 0.0f;
    userValue_ = 0;
    first_ = {};
    second_ = {};
    radius_ = 0.0f;
}

bool CPhysicsCapsuleShape::Init(const QVVector& first, const QVVector& second, float radius, float mass,
                                std::uint32_t userValue) {
    Reset();
    if (!IsFinite(first) || !IsFinite(second) || !IsFinite(radius) || !IsUsableMass(mass)) return false;
    const float r = KitRadius(radius);
    // Kit-unit copies for the kit and the mass properties; the members keep the points as given.
    const QVVector a = first * kEngineToPhysics;
    const QVVector b = second * kEngineToPhysics;
    KitShapeRef shape = kit_CreateCapsule(ToKit(a), ToKit(b), r);
    if (!shape) return false;
    kitShape_ = std::move(shape);
    // Measured between the end points, without the round ends: 40 units apart with radius 10 gives
    // 40, though the capsule is 60 long.
    length_ = (first - second).Mag();
    mass_ = mass;
    userValue_ = userValue;
    first_ = first;
    second_ = second;
    radius_ = r;
    massProperties_ = CapsuleMassProperties(a, b, r, mass);
    return true;
}

// A cylinder plus one whole sphere for the two round ends. Radius 10 and length 40 give about
// 12566 + 4189 = 16755; with equal end points only the sphere is left.
float CPhysicsCapsuleShape::GetVolume() const {
    const float r = ToEngineUnits(radius_);
    return kQVPi * r * r * length_ + 4.0f / 3.0f * kQVPi * r * r * r;
}

void CPhysicsCapsuleShape::Describe(IPhysicsShapeVisitor& visitor, const QVRigidTransform& transform) const {
    if (IsValid()) {
        // The visitor gets placed end points and no transform, unlike a box or sphere.
        visitor.OnCapsule(transform.Apply(first_), transform.Apply(second_), ToEngineUnits(radius_), mass_, userValue_);
    }
}

bool CPhysicsCapsuleShape::LoadFields(CLEFieldReader& reader, std::uint32_t) {
    const float mass = reader.F32();
    const std::uint32_t userValue = reader.U32();
    const float radius = reader.F32();
    QVVector first;
    QVVector second;
    // Both end points are read before either is judged.
    const bool firstFinite = ReadFiniteVector(reader, first);
    const bool secondFinite = ReadFiniteVector(reader, second);
    if (!firstFinite || !secondFinite) {
        Reset();
        return false;
    }
    return Init(first, second, radius, mass, userValue);
}
