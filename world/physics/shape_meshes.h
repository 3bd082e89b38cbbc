// Triangle-mesh and convex-vertices shapes: their mass properties, volume and
// mass come from the record, as the content tools computed them.
#pragma once

#include <vector>

#include "world/physics/physics_shape.h"

class CPhysicsMeshShape final : public CPhysicsShape {
public:
    std::uint32_t GetType() const override { return kShapeMesh; }
    float GetVolume() const override { return volume_; }
    float GetMass() const override { return mass_; }
    // A mesh has no primitive parts.
    void Describe(IPhysicsShapeVisitor&, const QVRigidTransform&) const override {}
    bool LoadFields(CLEFieldReader& reader, std::uint32_t depth) override;

    std::uint32_t GetVertexCount() const { return vertexCount_; }
    std::uint32_t GetIndexCount() const { return indexCount_; }

private:
    void Reset();

    float mass_ = 0.0f;
    std::uint32_t userValue_ = 0;
    float volume_ = 0.0f;
    std::uint32_t vertexCount_ = 0;
    std::uint32_t indexCount_ = 0;
};

class CPhysicsConvexVerticesShape final : public CPhysicsShape {
public:
    std::uint32_t GetType() const override { return kShapeConvexVertices; }
    float GetVolume() const override { return volume_; }
    float GetMass() const override { return mass_; }
    void Describe(IPhysicsShapeVisitor&, const QVRigidTransform&) const override {}
    bool LoadFields(CLEFieldReader& reader, std::uint32_t depth) override;

private:
    void Reset();

    float volume_ = 0.0f;
    float mass_ = 0.0f;
    std::uint32_t userValue_ = 0;
};

// Meshes of this many vertices and more store 32-bit indices.
inline constexpr std::uint32_t kMeshWideIndexVertices = 65536;
