/*
 * Computes the centre of mass and inertia tensor of boxes, spheres and capsules, and merges
 * several placed parts into one result. A part's tensor is first turned into the common frame and
 * then shifted to the common centre, so the sum needs one pass for the centre and a second for the
 * tensor. The remaining functions copy the result into the kit's row layout, stream it and check
 * it for finite values.
 */
#include "world/physics/mass_properties.h"

#include <cmath>

#include "qv_math.h"
#include "world/physics/physics_units.h"

namespace {

// The six other entries keep the 0 of the default identity tensor.
ShapeMassProperties Diagonal(float xx, float yy, float zz) {
    ShapeMassProperties out;
    out.At(0, 0) = xx;
    out.At(1, 1) = yy;
    out.At(2, 2) = zz;
    return out;
}

// R I R^T for the rotation q.
void RotateTensor(const QVRotation& q, const float* in, float* out) {
    float r[9];
    // The rotated unit axes are the columns of R.
    const QVVector axes[3] = {q.RotateVector({1, 0, 0}), q.RotateVector({0, 1, 0}), q.RotateVector({0, 0, 1})};
    for (int col = 0; col < 3; ++col) {
        r[0 * 3 + col] = axes[col].x;
        r[1 * 3 + col] = axes[col].y;
        r[2 * 3 + col] = axes[col].z;
    }
    float ri[9];  // R I, row-major
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            float s = 0;
            for (int k = 0; k < 3; ++k) s += r[i * 3 + k] * in[j * 3 + k];  // in is column-major: I(k, j)
            ri[i * 3 + j] = s;
        }
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            float s = 0;
            // Indexing r by (j, k) instead of (k, j) multiplies by the transpose.
            for (int k = 0; k < 3; ++k) s += ri[i * 3 + k] * r[j * 3 + k];
            out[j * 3 + i] = s;  // column-major
        }
    }
}

}  // namespace

ShapeMassProperties BoxMassProperties(const QVVector& h, float mass) {
    // A third, not a twelfth, because h holds half extents: (2h)^2 / 12 = h^2 / 3. With h = (1, 2,
    // 3) and mass 3, k is 1 and the moments are 13, 10 and 5.
    const float k = mass / 3.0f;
    return Diagonal(k * (h.y * h.y + h.z * h.z), k * (h.x * h.x + h.z * h.z), k * (h.x * h.x + h.y * h.y));
}

ShapeMassProperties SphereMassProperties(float radius, float mass) {
    const float moment = 0.4f * mass * radius * radius;
    return Diagonal(moment, moment, moment);
}

ShapeMassProperties CapsuleMassProperties(const QVVector& first, const QVVector& second, float radius, float mass) {
    const QVVector axis = second - first;
    const float length = axis.Mag();
    const float r2 = radius * radius;
    const float cylinderVolume = kQVPi * r2 * length;
    const float sphereVolume = 4.0f / 3.0f * kQVPi * r2 * radius;
    const float total = cylinderVolume + sphereVolume;
    // Mass is split by volume: radius 1 and length 2 give the cylinder 0.6 of it. The test avoids
    // dividing by 0 when the radius is 0.
    const float cylinderMass = total > 0 ? mass * cylinderVolume / total : 0;
    const float capsMass = mass - cylinderMass;  // both half spheres
    // About the axis, and about a perpendicular through the centre (each cap's
    // own moment, shifted from its centroid 3r/8 beyond the cylinder's end).
    const float alongAxis = cylinderMass * r2 / 2 + capsMass * 2 * r2 / 5;
    // With radius 1, length 2 and mass 10, the cylinder has 6 and the caps 4, so alongAxis is 3 +
    // 1.6 = 4.6 and across is 3.5 + 8.6 = 12.1.
    const float across = cylinderMass * (length * length / 12 + r2 / 4) +
                         capsMass * (2 * r2 / 5 + length * length / 4 + 3 * length * radius / 8);
    ShapeMassProperties out;
    out.centre = (first + second) * 0.5f;
    // At length 0 both moments equal the sphere's 2/5 m r^2, so the direction chosen here does not
    // affect the tensor.
    const QVVector u = length > 0 ? axis * (1.0f / length) : QVVector(0, 1, 0);
    const float uv[3] = {u.x, u.y, u.z};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const float identity = i == j ? 1.0f : 0.0f;
            // Splits space into the part along u and the part across it; for u = (0, 1, 0) the y
            // moment is alongAxis, and x and z get across.
            out.At(i, j) = across * (identity - uv[i] * uv[j]) + alongAxis * uv[i] * uv[j];
        }
    }
    return out;
}

ShapeMassProperties SumMassElements(const MassElement* elements, std::uint32_t count) {
    if (!elements || count == 0) return {};
    double totalMass = 0;
    double totalVolume = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        totalMass += elements[i].mass;
        totalVolume += elements[i].volume;
    }
    const bool byMass = totalMass > 0;
    const double totalWeight = byMass ? totalMass : totalVolume;
    QVVector centre;
    for (std::uint32_t i = 0; i < count; ++i) {
        const MassElement& e = elements[i];
        const double weight = byMass ? e.mass : e.volume;
        const QVVector placed = e.placement.Apply(e.properties.centre);
        // Masses 1 and 3 at x = 0 and x = 4 have weights 0.25 and 0.75, which puts the centre at x
        // = 3. With no weight at all the centre keeps its initial value.
        if (totalWeight > 0) centre += placed * static_cast<float>(weight / totalWeight);
    }
    ShapeMassProperties out;
    // The default tensor is the identity, which would otherwise be added to the sum.
    for (float& v : out.inertia) v = 0;
    out.centre = centre;
    for (std::uint32_t i = 0; i < count; ++i) {
        const MassElement& e = elements[i];
        float rotated[9];
        RotateTensor(e.placement.rot, e.properties.inertia, rotated);
        const QVVector d = e.placement.Apply(e.properties.centre) - centre;
        const float dv[3] = {d.x, d.y, d.z};
        const float dd = d.MagSqr();
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                const float identity = row == col ? 1.0f : 0.0f;
                // Parallel-axis shift: in the example above the parts lie 3 and 1 from the centre,
                // adding 1 * 9 + 3 * 1 = 12 to the y and z moments and nothing to x. The part's
                // tensor is not scaled, so it must already be for e.mass.
                out.At(row, col) += rotated[col * 3 + row] + e.mass * (dd * identity - dv[row] * dv[col]);
            }
        }
    }
    return out;
}

void MassPropsToKitMatrix(const ShapeMassProperties& properties, float rows[12]) {
    // Rows start four floats apart, so entry (1, 2) lands at index 6. The centre is not in the
    // matrix and has to be passed separately.
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) rows[row * 4 + col] = properties.At(row, col);
        rows[row * 4 + 3] = 0.0f;
    }
}

ShapeMassProperties ReadMassProperties(CLEFieldReader& reader) {
    ShapeMassProperties out;
    out.centre.x = reader.F32();
    out.centre.y = reader.F32();
    out.centre.z = reader.F32();
    for (float& v : out.inertia) v = reader.F32();
    return out;
}

// Must keep the field order of ReadMassProperties: three floats of centre, then nine of tensor.
void WriteMassProperties(CLEFieldWriter& writer, const ShapeMassProperties& properties) {
    writer.F32(properties.centre.x);
    writer.F32(properties.centre.y);
    writer.F32(properties.centre.z);
    for (const float v : properties.inertia) writer.F32(v);
}

bool IsFinite(const ShapeMassProperties& properties) {
    if (!IsFinite(properties.centre)) return false;
    for (const float v : properties.inertia) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}
