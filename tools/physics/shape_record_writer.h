// Writes the physics shape records (and shape arrays) the engine reads, for
// tests, fuzz seeds and the model and world compilers. Engine units where the
// record has them; little-endian.
#pragma once

#include <cstdint>
#include <vector>

#include "qv_math_transform.h"
#include "qv_math_vector.h"
#include "world/physics/mass_properties.h"

class CShapeRecordWriter {
public:
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    void Clear() { bytes_.clear(); }

    void U8(std::uint8_t value) { bytes_.push_back(value); }
    void U16(std::uint16_t value);
    void U32(std::uint32_t value);
    void F32(float value);
    void Vector(const QVVector& v);
    void Transform(const QVRigidTransform& t);
    void MassProperties(const ShapeMassProperties& properties);

    void Box(const QVVector& halfExtents, float mass = 1.0f, std::uint32_t userValue = 0, float convexRadius = 0.0f);
    void Sphere(float radius, float mass = 1.0f, std::uint32_t userValue = 0);
    void Capsule(const QVVector& first, const QVVector& second, float radius, float mass = 1.0f,
                 std::uint32_t userValue = 0);
    // Vertices in kit units; 16-bit indices below 65536 vertices. The tree
    // code is a byte count and that many bytes.
    void Mesh(const std::vector<QVVector>& vertices, const std::vector<std::uint32_t>& indices, float mass,
              const ShapeMassProperties& properties, float volume, float convexRadius = 0.0f,
              const std::vector<std::uint8_t>& treeCode = {});
    void Convex(const std::vector<QVVector>& vertices, float mass, const ShapeMassProperties& properties, float volume,
                float convexRadius = 0.0f, std::uint32_t planeCount = 0);
    // The child's record follows: write it next.
    void TransformHead(const QVRigidTransform& transform);
    // The children's records follow.
    void ListHead(std::uint32_t count);
    // The bounding shape's and the child's records follow.
    void BoundingVolumeHead() { U32(8); }
    // An array's count; each entry is a Transform and a shape record.
    void ArrayHead(std::uint32_t count) { U32(count); }

private:
    std::vector<std::uint8_t> bytes_;
};
