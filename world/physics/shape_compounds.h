// Shapes made of other shapes: one child under a transform, a list of
// children, and the bounding-volume shapes. Each keeps a reference on its
// children.
#pragma once

#include <vector>

#include "world/physics/physics_shape.h"

class CPhysicsTransformShape final : public CPhysicsShape {
public:
    // The transform in engine units.
    bool Init(CPhysicsShape* child, const QVRigidTransform& transform);
    std::uint32_t GetType() const override { return kShapeTransform; }
    float GetVolume() const override { return child_ ? child_->GetVolume() : 0.0f; }
    float GetMass() const override { return child_ ? child_->GetMass() : 0.0f; }
    void Describe(IPhysicsShapeVisitor& visitor, const QVRigidTransform& transform) const override;
    bool LoadFields(CLEFieldReader& reader, std::uint32_t depth) override;

    CPhysicsShape* GetChild() const { return child_.Get(); }

private:
    void Reset();

    PhysicsShapeRef child_;
    QVRigidTransform transform_;  // engine units
};

class CPhysicsListShape final : public CPhysicsShape {
public:
    bool Init(CPhysicsShape* const* children, std::uint32_t count);
    std::uint32_t GetType() const override { return kShapeList; }
    float GetVolume() const override;
    float GetMass() const override;
    void Describe(IPhysicsShapeVisitor& visitor, const QVRigidTransform& transform) const override;
    bool LoadFields(CLEFieldReader& reader, std::uint32_t depth) override;

    std::uint32_t GetChildCount() const { return static_cast<std::uint32_t>(children_.size()); }

private:
    bool Build(std::vector<PhysicsShapeRef> children);

    std::vector<PhysicsShapeRef> children_;
};

// A child inside a bounding shape. The kit collides the child alone: its
// culling of child contacts outside the bounding shape is dropped.
class CPhysicsBvShape final : public CPhysicsShape {
public:
    bool Init(CPhysicsShape* bounding, CPhysicsShape* child);
    std::uint32_t GetType() const override { return kShapeBoundingVolume; }
    float GetVolume() const override;
    float GetMass() const override;
    void Describe(IPhysicsShapeVisitor& visitor, const QVRigidTransform& transform) const override;
    bool LoadFields(CLEFieldReader& reader, std::uint32_t depth) override;

private:
    void Reset();

    PhysicsShapeRef bounding_;
    PhysicsShapeRef child_;
};

// A shape with a kit shape that has no wrapper (such as a phantom), made at
// run time only; it cannot be read from a record.
class CPhysicsBvKitShape final : public CPhysicsShape {
public:
    bool Init(CPhysicsShape* shape, KitShapeRef kitChild);
    std::uint32_t GetType() const override { return kShapeBoundingVolumeKit; }
    float GetVolume() const override { return shape_ ? shape_->GetVolume() : 0.0f; }
    float GetMass() const override { return shape_ ? shape_->GetMass() : 0.0f; }
    void Describe(IPhysicsShapeVisitor& visitor, const QVRigidTransform& transform) const override;
    bool LoadFields(CLEFieldReader&, std::uint32_t) override { return false; }

private:
    PhysicsShapeRef shape_;
    KitShapeRef kitChild_;
};
