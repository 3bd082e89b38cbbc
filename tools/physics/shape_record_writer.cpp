/*
 * Appends physics shape records to a byte buffer, least significant byte first. Each shape begins
 * with a 32-bit type number, followed by its fields in a fixed order without padding. The larger
 * writers are built from U32, F32 and Vector, so byte order is settled in one place.
 */
#include "tools/physics/shape_record_writer.h"

#include <cstring>

// Shifts, not a memory copy, make the byte order independent of the host.
void CShapeRecordWriter::U16(std::uint16_t value) {
    U8(static_cast<std::uint8_t>(value & 0xFF));
    U8(static_cast<std::uint8_t>(value >> 8));
}

void CShapeRecordWriter::U32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(value >> (8 * i)));
}

void CShapeRecordWriter::F32(float value) {
    std::uint32_t bits;
    // Copying the bits avoids the undefined behaviour of reading a float through an integer
    // pointer.
    std::memcpy(&bits, &value, sizeof(bits));
    U32(bits);
}

void CShapeRecordWriter::Vector(const QVVector& v) {
    F32(v.x);
    F32(v.y);
    F32(v.z);
}

void CShapeRecordWriter::Transform(const QVRigidTransform& t) {
    Vector(t.pos);
    F32(t.rot.x);
    F32(t.rot.y);
    F32(t.rot.z);
    F32(t.rot.w);
}

void CShapeRecordWriter::MassProperties(const ShapeMassProperties& properties) {
    Vector(properties.centre);
    for (const float v : properties.inertia) F32(v);
}

void CShapeRecordWriter::Box(const QVVector& halfExtents, float mass, std::uint32_t userValue, float convexRadius) {
    U32(2);
    F32(mass);
    U32(userValue);
    F32(convexRadius);
    Vector(halfExtents);
}

void CShapeRecordWriter::Sphere(float radius, float mass, std::uint32_t userValue) {
    U32(3);
    F32(mass);
    U32(userValue);
    F32(radius);
}

void CShapeRecordWriter::Capsule(const QVVector& first, const QVVector& second, float radius, float mass,
                                 std::uint32_t userValue) {
    U32(7);
    F32(mass);
    U32(userValue);
    F32(radius);
    Vector(first);
    Vector(second);
}

// Both counts come before the arrays, because the vertex count also tells the reader how wide the
// indices are.
void CShapeRecordWriter::Mesh(const std::vector<QVVector>& vertices, const std::vector<std::uint32_t>& indices,
                              float mass, const ShapeMassProperties& properties, float volume, float convexRadius,
                              const std::vector<std::uint8_t>& treeCode) {
    U32(1);
    F32(mass);
    U32(0);
    MassProperties(properties);
    F32(volume);
    F32(convexRadius);
    U32(static_cast<std::uint32_t>(vertices.size()));
    U32(static_cast<std::uint32_t>(indices.size()));
    for (const QVVector& v : vertices) Vector(v);
    // 65535 vertices still use two bytes per index; from 65536 on, each takes four.
    const bool wide = vertices.size() >= 65536;
    for (const std::uint32_t index : indices) {
        if (wide) {
            U32(index);
        } else {
            U16(static_cast<std::uint16_t>(index));
        }
    }
    U32(static_cast<std::uint32_t>(treeCode.size()));
    // Copied as it stands, after its length in bytes.
    bytes_.insert(bytes_.end(), treeCode.begin(), treeCode.end());
}

void CShapeRecordWriter::Convex(const std::vector<QVVector>& vertices, float mass,
                                const ShapeMassProperties& properties, float volume, float convexRadius,
                                std::uint32_t planeCount) {
    U32(4);
    F32(mass);
    U32(0);
    MassProperties(properties);
    F32(volume);
    F32(convexRadius);
    U32(static_cast<std::uint32_t>(vertices.size()));
    U32(planeCount);
    for (const QVVector& v : vertices) Vector(v);
    // Every plane is the same four floats, 0, 1, 0, -1, and does not follow from the vertices. A
    // planeCount of 3 adds 48 bytes.
    for (std::uint32_t i = 0; i < planeCount; ++i) {
        F32(0.0f);
        F32(1.0f);
        F32(0.0f);
        F32(-1.0f);
    }
}

// Writes no child shape; the caller appends that record next.
void CShapeRecordWriter::TransformHead(const QVRigidTransform& transform) {
    U32(5);
    Transform(transform);
}

// The caller must append as many entries as count says.
void CShapeRecordWriter::ListHead(std::uint32_t count) {
    U32(6);
    U32(count);
}
