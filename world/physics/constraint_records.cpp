#include "world/physics/constraint_records.h"

#include "world/physics/physics_units.h"

namespace {

QVVector ReadVector(CLEFieldReader& reader) {
    QVVector v;
    v.x = reader.F32();
    v.y = reader.F32();
    v.z = reader.F32();
    return v;
}

void ReadVectors(CLEFieldReader& reader, QVVector* out, int count) {
    for (int i = 0; i < count; ++i) out[i] = ReadVector(reader);
}

void ReadFloats(CLEFieldReader& reader, float* out, int count) {
    for (int i = 0; i < count; ++i) out[i] = reader.F32();
}

}  // namespace

ConstraintDataRef phys_ReadConstraintData(CLEFieldReader& reader, std::uint32_t kind) {
    if (kind >= kConstraintKindCount) return nullptr;
    const QVVector pivotA = ReadVector(reader) * kEngineToPhysics;
    const QVVector pivotB = ReadVector(reader) * kEngineToPhysics;
    QVVector axes[4];
    float v[7] = {};
    switch (static_cast<ConstraintKind>(kind)) {
    case ConstraintKind::kBallAndSocket:
        if (reader.Failed()) return nullptr;
        return phys_CreateBallSocketData(pivotA, pivotB);
    case ConstraintKind::kStiffSpring:
        ReadFloats(reader, v, 1);
        if (reader.Failed()) return nullptr;
        return phys_CreateStiffSpringData(pivotA, pivotB, v[0]);
    case ConstraintKind::kHinge:
        ReadVectors(reader, axes, 2);
        if (reader.Failed()) return nullptr;
        return phys_CreateHingeData(pivotA, pivotB, axes[0], axes[1]);
    case ConstraintKind::kLimitedHinge:
        ReadVectors(reader, axes, 4);
        ReadFloats(reader, v, 3);
        if (reader.Failed()) return nullptr;
        return phys_CreateLimitedHingeData(pivotA, pivotB, axes, v);
    case ConstraintKind::kRagdoll: {
        // a, b: the twist limits as -a and b; c, d, e: further limits as
        // -c, d and -e; f as read; g the friction.
        ReadVectors(reader, axes, 4);
        ReadFloats(reader, v, 7);
        if (reader.Failed()) return nullptr;
        const float limits[kRagdollLimitSlots] = {-v[0], v[1], -v[2], v[3], -v[4], v[5]};
        return phys_CreateRagdollData(pivotA, pivotB, axes, limits, v[6]);
    }
    case ConstraintKind::kWheel:
        // Axle in A and B, the suspension axis; two limits (engine units),
        // strength and damping.
        ReadVectors(reader, axes, 3);
        ReadFloats(reader, v, 4);
        if (reader.Failed()) return nullptr;
        return phys_CreateWheelData(pivotA, pivotB, axes[0], axes[1], axes[2], ToPhysicsUnits(v[0]),
                                    ToPhysicsUnits(v[1]), v[2], v[3]);
    case ConstraintKind::kPrismatic:
        // Axis in A and B, the perpendicular axes in A and B; two limits
        // (engine units) and friction.
        ReadVectors(reader, axes, 4);
        ReadFloats(reader, v, 3);
        if (reader.Failed()) return nullptr;
        return phys_CreatePrismaticData(pivotA, pivotB, axes[0], axes[1], axes[2], axes[3], ToPhysicsUnits(v[0]),
                                        ToPhysicsUnits(v[1]), v[2]);
    }
    return nullptr;
}
