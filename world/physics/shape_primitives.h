// Box, sphere and capsule shapes. Mass properties are our closed forms.
#pragma once

#include "world/physics/physics_shape.h"

// A box kept as kit half extents and a convex radius around them. The two stay apart because the
// volume uses the extents alone, while the mass properties use their sum.
class CPhysicsBoxShape final : public CPhysicsShape {
public:
    // Engine units; half extents below the minimum are raised to it.
    bool Init(const QVVector& halfExtents, float mass, std::uint32_t userValue, float convexRadius);
    std::uint32_t GetType() const override { return kShapeBox; }
    float GetVolume() const override;
    float GetMass() const override { return mass_; }
    void Describe(IPhysicsShapeVisitor& visitor, const QVRigidTransform& transform) const override;
    bool LoadFields(CLEFieldReader& reader, std::uint32_t depth) override;

    // The extents after raising to the minimum, without the convex radius.
    const QVVector& GetKitHalfExtents() const { return halfExtents_; }
    float GetKitConvexRadius() const { return convexRadius_; }

private:
    void Reset();

    float mass_ = 0.0f;
    // Handed to the visitor unchanged; nothing in this class acts on it.
    std::uint32_t userValue_ = 0;
    QVVector halfExtents_;  // kit units
    // Kit units, never below zero.
    float convexRadius_ = 0.0f;
};

class CPhysicsSphereShape final : public CPhysicsShape {
public:
    // The radius is in engine units. A negative one is raised to the minimum, not refused; a
    // negative mass is refused and leaves the shape empty.
    bool Init(float radius, float mass, std::uint32_t userValue);
    std::uint32_t GetType() const override { return kShapeSphere; }
    float GetVolume() const override;
    float GetMass() const override { return mass_; }
    void Describe(IPhysicsShapeVisitor& visitor, const QVRigidTransform& transform) const override;
    bool LoadFields(CLEFieldReader& reader, std::uint32_t depth) override;

    float GetKitRadius() const { return radius_; }

private:
    void Reset();

    float mass_ = 0.0f;
    std::uint32_t userValue_ = 0;
    float radius_ = 0.0f;  // kit units
};

// A capsule holding two scales at once: points and length in engine units, radius in kit units.
// Convert the radius before combining them, as GetVolume does.
class CPhysicsCapsuleShape final : public CPhysicsShape {
public:
    bool Init(const QVVector& first, const QVVector& second, float radius, float mass, std::uint32_t userValue);
    std::uint32_t GetType() const override { return kShapeCapsule; }
    float GetVolume() const override;
    float GetMass() const override { return mass_; }
    void Describe(IPhysicsShapeVisitor& visitor, const QVRigidTransform& transform) const override;
    bool LoadFields(CLEFieldReader& reader, std::uint32_t depth) override;

    // Engine units.
    float GetLength() const { return length_; }
    // May be larger than the radius given to Init, because of the minimum.
    float GetKitRadius() const { return radius_; }

private:
    void Reset();

    // Engine units, set by Init from the same points as first_ and second_, so the three must
    // change together.
    float length_ = 0.0f;
    float mass_ = 0.0f;
    std::uint32_t userValue_ = 0;
    QVVector first_;   // engine units, as given
    QVVector second_;
    float radius_ = 0.0f;  // kit units
};

// Kit radius of an engine radius: x 0.01, at least the minimum.
float KitRadius(float engineRadius);
