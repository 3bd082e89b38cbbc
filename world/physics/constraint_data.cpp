/*
 * Builds the counted parameter records for joints, and the breakable wrapper that judges solver
 * impulses against a threshold. The kit-unit creators check their numbers, take a record from
 * NewData and fill in axes and values; any failure gives null. The engine-unit creators only
 * convert or reorder and then call them, so the clamps exist in one place. Both counted classes
 * follow the same header rules: size 0 means not counted, and a count of 65535 is never changed
 * again.
 */
#include "world/physics/constraint_data.h"

#include <algorithm>
#include <limits>

#include "world/physics/physics_units.h"

// Counting needs only a non-zero size, so a sizeof whose low 16 bits are all zero is stored as 1.
// The count of 1 belongs to whoever makes the record.
CPhysicsConstraintData::CPhysicsConstraintData() {
    header_.size = static_cast<std::uint16_t>(sizeof(CPhysicsConstraintData) & 0xFFFF);
    if (header_.size == 0) header_.size = 1;
    header_.count = 1;
}

CPhysicsConstraintData::~CPhysicsConstraintData() = default;

void CPhysicsConstraintData::AddRef() {
    // A 16-bit count cannot go past its top; a record held that often is
    // kept for good rather than wrapped to zero.
    if (header_.size != 0 && header_.count < std::numeric_limits<std::uint16_t>::max()) ++header_.count;
}

// At 65535 the true number of holders is no longer known, since AddRef stopped counting there, so
// the record is never freed. The test for 0 keeps the count from wrapping round. The last release
// destroys the object, so nothing may touch it afterwards.
void CPhysicsConstraintData::Release() {
    if (header_.size == 0 || header_.count == 0 || header_.count == std::numeric_limits<std::uint16_t>::max()) return;
    if (--header_.count == 0) QVHeapDeleter{}(this);
}

void PhysRemoveReference(CPhysicsConstraintData** field) {
    if (!field || !*field) return;
    // Held in a local so the field can be cleared before the release and never points at a freed
    // record.
    CPhysicsConstraintData* const data = *field;
    *field = nullptr;
    data->Release();
}

namespace {

bool AllFinite(std::initializer_list<QVVector> vectors) {
    for (const QVVector& v : vectors) {
        if (!IsFinite(v)) return false;
    }
    return true;
}

bool AllFinite(std::initializer_list<float> values) {
    for (const float v : values) {
        if (!IsFinite(v)) return false;
    }
    return true;
}

// The common start of every kind. Adopt takes over the reference the constructor counted, so the
// result has a count of 1. Axes and values are left for the caller to fill.
ConstraintDataRef NewData(ConstraintKind kind, const QVVector& pivotA, const QVVector& pivotB) {
    if (!AllFinite({pivotA, pivotB})) return nullptr;
    ConstraintDataRef data = ConstraintDataRef::Adopt(qv_MakeOwned<CPhysicsConstraintData>().release());
    if (!data) return nullptr;
    data->kind = kind;
    data->pivotA = pivotA;
    data->pivotB = pivotB;
    return data;
}

// Checks the whole list before writing, so a bad axis leaves the record as it was. The list may
// hold at most four, the size of the axes array. Lengths and angles between axes are taken as
// given.
bool SetAxes(CPhysicsConstraintData& data, std::initializer_list<QVVector> axes) {
    if (!AllFinite(axes)) return false;
    int i = 0;
    for (const QVVector& axis : axes) data.axes[i++] = axis;
    return true;
}

// For positions only: a pivot at (250, 0, 0) becomes (2.5, 0, 0). Axes are directions and are
// passed on without it.
QVVector Kit(const QVVector& engine) { return engine * kEngineToPhysics; }

}  // namespace

ConstraintDataRef phys_CreateBallSocketData(const QVVector& pivotA, const QVVector& pivotB) {
    return NewData(ConstraintKind::kBallAndSocket, pivotA, pivotB);
}

ConstraintDataRef phys_CreateStiffSpringData(const QVVector& pivotA, const QVVector& pivotB, float length) {
    if (!IsFinite(length)) return nullptr;
    ConstraintDataRef data = NewData(ConstraintKind::kStiffSpring, pivotA, pivotB);
    if (data) data->values[0] = length > 0.0f ? length : 0.0f;
    return data;
}

ConstraintDataRef phys_CreateHingeData(const QVVector& pivotA, const QVVector& pivotB, const QVVector& axisA,
                                       const QVVector& axisB) {
    ConstraintDataRef data = NewData(ConstraintKind::kHinge, pivotA, pivotB);
    // Returning null here lets go of the only reference, which frees the half-filled record.
    if (data && !SetAxes(*data, {axisA, axisB})) return nullptr;
    return data;
}

ConstraintDataRef phys_CreateLimitedHingeData(const QVVector& pivotA, const QVVector& pivotB, const QVVector axes[4],
                                              const float values[3]) {
    // The arrays are tested for null before they are read. The three values are stored in the
    // order given, neither sorted nor clamped.
    if (!axes || !values || !AllFinite({values[0], values[1], values[2]})) return nullptr;
    ConstraintDataRef data = NewData(ConstraintKind::kLimitedHinge, pivotA, pivotB);
    if (!data || !SetAxes(*data, {axes[0], axes[1], axes[2], axes[3]})) return nullptr;
    std::copy(values, values + 3, data->values);
    return data;
}

ConstraintDataRef phys_CreateRagdollData(const QVVector& pivotA, const QVVector& pivotB, const QVVector axes[4],
                                         const float limits[kRagdollLimitSlots], float friction) {
    if (!axes || !limits || !IsFinite(friction)) return nullptr;
    for (std::uint32_t i = 0; i < kRagdollLimitSlots; ++i) {
        if (!IsFinite(limits[i])) return nullptr;
    }
    ConstraintDataRef data = NewData(ConstraintKind::kRagdoll, pivotA, pivotB);
    // The kit's first axis pair is the caller's second.
    if (!data || !SetAxes(*data, {axes[2], axes[3], axes[0], axes[1]})) return nullptr;
    std::copy(limits, limits + kRagdollLimitSlots, data->values);
    // Index 6, the last element of values, right behind the six limit slots.
    data->values[kRagdollLimitSlots] = std::max(friction, kRagdollMinFriction);
    return data;
}

ConstraintDataRef phys_CreateWheelData(const QVVector& pivotA, const QVVector& pivotB, const QVVector& axleA,
                                       const QVVector& axleB, const QVVector& suspension, float limit1, float limit2,
                                       float strength, float damping) {
    // Tested before the clamps below, since min, max and clamp cannot be relied on to remove a
    // NaN.
    if (!AllFinite({limit1, limit2, strength, damping})) return nullptr;
    ConstraintDataRef data = NewData(ConstraintKind::kWheel, pivotA, pivotB);
    if (!data || !SetAxes(*data, {axleA, axleB, suspension})) return nullptr;
    // The two limits may come in either order, and 0 is always within the range: 0.5 and 0.2 give
    // 0 to 0.5, while 0.4 and -0.3 give -0.3 to 0.4.
    data->values[0] = std::min({limit1, limit2, 0.0f});
    data->values[1] = std::max({limit1, limit2, 0.0f});
    data->values[2] = std::clamp(strength, 0.0f, 1.0f);
    data->values[3] = std::clamp(damping, 0.0f, 1.0f);
    return data;
}

ConstraintDataRef phys_CreatePrismaticData(const QVVector& pivotA, const QVVector& pivotB, const QVVector& axisA,
                                           const QVVector& axisB, const QVVector& perpendicularA,
                                           const QVVector& perpendicularB, float limit1, float limit2, float friction) {
    if (!AllFinite({limit1, limit2, friction})) return nullptr;
    ConstraintDataRef data = NewData(ConstraintKind::kPrismatic, pivotA, pivotB);
    if (!data || !SetAxes(*data, {axisA, axisB, perpendicularA, perpendicularB})) return nullptr;
    // The same widening as for the wheel: -0.5 and -0.2 give -0.5 to 0.
    data->values[0] = std::min({limit1, limit2, 0.0f});
    data->values[1] = std::max({limit1, limit2, 0.0f});
    data->values[2] = friction > 0.0f ? friction : 0.0f;
    return data;
}

// Scaling leaves a NaN or infinite pivot as it is, so the check in NewData still catches it.
ConstraintDataRef phys_CreateBallSocketDataEngine(const QVVector& pivotA, const QVVector& pivotB) {
    return phys_CreateBallSocketData(Kit(pivotA), Kit(pivotB));
}

// With the factor of 0.01 a pivot at 100 becomes 1, while a length of 1 stays 1.
ConstraintDataRef phys_CreateStiffSpringDataEngine(const QVVector& pivotA, const QVVector& pivotB, float length) {
    return phys_CreateStiffSpringData(Kit(pivotA), Kit(pivotB), length);
}

ConstraintDataRef phys_CreateHingeDataEngine(const QVVector& pivotA, const QVVector& pivotB, const QVVector& axisA,
                                             const QVVector& axisB) {
    return phys_CreateHingeData(Kit(pivotA), Kit(pivotB), axisA, axisB);
}

// Axes and the three values are passed on unscaled.
ConstraintDataRef phys_CreateLimitedHingeDataEngine(const QVVector& pivotA, const QVVector& pivotB,
                                                    const QVVector axes[4], const float values[3]) {
    return phys_CreateLimitedHingeData(Kit(pivotA), Kit(pivotB), axes, values);
}

ConstraintDataRef phys_CreateRagdollDataEngine(const QVVector& pivotA, const QVVector& pivotB, const QVVector axes[4],
                                               const float limits[5], float friction) {
    // Needed here as well as in the kit-unit creator, because the reordering below reads the array
    // first.
    if (!limits) return nullptr;
    // Limits 1, 2, 3, 4, 5 become slots 1, 3, 2, 4, 5, 0. The axes are not reordered here;
    // phys_CreateRagdollData does that.
    const float slots[kRagdollLimitSlots] = {limits[0], limits[2], limits[1], limits[3], limits[4], 0.0f};
    return phys_CreateRagdollData(Kit(pivotA), Kit(pivotB), axes, slots, friction);
}

ConstraintDataRef phys_CreateWheelDataEngine(const QVVector& pivotA, const QVVector& pivotB, const QVVector& axleA,
                                             const QVVector& axleB, const QVVector& suspension, float limit1,
                                             float limit2, float strength, float damping) {
    // Only the two limits are lengths: -20 and 30 become -0.2 and 0.3. Strength and damping go
    // through as they are.
    return phys_CreateWheelData(Kit(pivotA), Kit(pivotB), axleA, axleB, suspension, ToPhysicsUnits(limit1),
                                ToPhysicsUnits(limit2), strength, damping);
}

ConstraintDataRef phys_CreatePrismaticDataEngine(const QVVector& pivotA, const QVVector& pivotB,
                                                 const QVVector& axisA, const QVVector& axisB,
                                                 const QVVector& perpendicularA, const QVVector& perpendicularB,
                                                 float limit1, float limit2, float friction) {
    // Friction is not converted, only the pivots and the two limits.
    return phys_CreatePrismaticData(Kit(pivotA), Kit(pivotB), axisA, axisB, perpendicularA, perpendicularB,
                                    ToPhysicsUnits(limit1), ToPhysicsUnits(limit2), friction);
}

// Writes into the shared record, so every holder of it sees the new pivots and length. The
// transforms have to be in kit units like the pivots, or the distance mixes scales.
void SpringConstraintSetPivots(CPhysicsConstraintData& data, const QVRigidTransform& transformA,
                               const QVRigidTransform& transformB, const QVVector& pivotA, const QVVector& pivotB) {
    if (data.kind != ConstraintKind::kStiffSpring) return;
    data.pivotA = pivotA;
    data.pivotB = pivotB;
    // Pivots placed at (0, 0, 0) and (3, 4, 0) give a rest length of 5.
    data.values[0] = (transformA.Apply(pivotA) - transformB.Apply(pivotB)).Mag();
}

// The constructor leaves the header size at 0, which marks a static object; filling in size and
// count here is what makes this one counted and freed at its last release.
QVRef<CPhysicsBreakableConstraint> CPhysicsBreakableConstraint::Create(ConstraintDataRef data, float threshold) {
    if (!data) return nullptr;
    QVOwned<CPhysicsBreakableConstraint> made = qv_MakeOwned<CPhysicsBreakableConstraint>(std::move(data), threshold);
    if (!made) return nullptr;
    made->header_.size = static_cast<std::uint16_t>(sizeof(CPhysicsBreakableConstraint) & 0xFFFF);
    if (made->header_.size == 0) made->header_.size = 1;
    made->header_.count = 1;
    return QVRef<CPhysicsBreakableConstraint>::Adopt(made.release());
}

void CPhysicsBreakableConstraint::AddRef() {
    if (header_.size != 0 && header_.count < std::numeric_limits<std::uint16_t>::max()) ++header_.count;
}

// The same rules as for the data record. Destroying the constraint also drops its reference to
// that record.
void CPhysicsBreakableConstraint::Release() {
    if (header_.size == 0 || header_.count == 0 || header_.count == std::numeric_limits<std::uint16_t>::max()) return;
    if (--header_.count == 0) QVHeapDeleter{}(this);
}

// Works on squares to spare a root. With threshold 5, impulses 3 and 4 sum to 25, which is not
// above 25, so the joint holds. A NaN sum does not break it either. Once broken it returns false
// until SetBroken(false), which keeps the callback to one call per break.
bool CPhysicsBreakableConstraint::JudgeImpulseSquares(float sumOfSquares) {
    if (broken_ || !(sumOfSquares > threshold_ * threshold_)) return false;
    broken_ = 1;
    return true;
}

void CPhysicsBreakableConstraint::OnSolverResults(float* impulses, std::uint32_t count) {
    if (!impulses) return;
    float sum = 0.0f;
    for (std::uint32_t i = 0; i < count; ++i) sum += impulses[i] * impulses[i];
    // The broken flag is already set when the callback runs, so IsBroken is true inside it.
    if (JudgeImpulseSquares(sum)) RunBreakCallback();
    // Done last, as the sum needs the values, and on every call, broken or not. The array must
    // therefore still be valid after the callback.
    for (std::uint32_t i = 0; i < count; ++i) impulses[i] = 0.0f;
}
