// Mass properties of collision shapes, in kit units: the centre of mass and
// the inertia tensor about it (for the shape's mass), computed in closed form
// and summed with the parallel-axis rule.
#pragma once

#include <cstdint>

#include "core/base/le_fields.h"
#include "qv_math_transform.h"
#include "qv_math_vector.h"

struct ShapeMassProperties {
    QVVector centre;
    // 3 x 3, column by column; symmetric, so rows read the same.
    float inertia[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};

    float At(int row, int col) const { return inertia[col * 3 + row]; }
    float& At(int row, int col) { return inertia[col * 3 + row]; }
};

// One part of a sum: its volume and mass, its properties in its own frame,
// and where that frame lies (kit units).
struct MassElement {
    float volume = 0.0f;
    float mass = 0.0f;
    ShapeMassProperties properties;
    QVRigidTransform placement;
};

ShapeMassProperties BoxMassProperties(const QVVector& halfExtents, float mass);
ShapeMassProperties SphereMassProperties(float radius, float mass);
ShapeMassProperties CapsuleMassProperties(const QVVector& first, const QVVector& second, float radius, float mass);
// The parts' centres weighted by mass (by volume when there is no mass);
// no parts give the default.
ShapeMassProperties SumMassElements(const MassElement* elements, std::uint32_t count);
// The tensor as three rows of four floats, the fourth 0.
void MassPropsToKitMatrix(const ShapeMassProperties& properties, float rows[12]);

// The 48-byte stream form: centre, then the tensor column by column.
ShapeMassProperties ReadMassProperties(CLEFieldReader& reader);
void WriteMassProperties(CLEFieldWriter& writer, const ShapeMassProperties& properties);
bool IsFinite(const ShapeMassProperties& properties);
