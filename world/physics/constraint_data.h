// Constraint parameter records: what joins two bodies, shared by every
// instance made from it (one record per model-file constraint). The records
// hold kit units; the kit constraints are built from them later.
//
// One creator per kind takes kit units and applies the kind's clamps; the
// engine-unit creators convert lengths and call it, and the model reader
// converts its file fields and calls it too, so nothing is converted twice.
#pragma once

#include <cstdint>

#include "core/memory/owned.h"
#include "platform/physics/phys_kit.h"
#include "qv_math_transform.h"
#include "qv_math_vector.h"
#include "qv_physics_sim.h"  // PhysicsBreakCallback

// The kit's reference header: a memory size of 0 marks a static object,
// which references leave alone.
struct PhysKitRefHeader {
    std::uint16_t size = 0;
    std::uint16_t count = 0;
};

enum class ConstraintKind : std::uint32_t {
    kBallAndSocket = 0,
    kStiffSpring = 1,
    kHinge = 2,
    kLimitedHinge = 3,
    kRagdoll = 4,
    kWheel = 5,
    kPrismatic = 6,
};

inline constexpr std::uint32_t kRagdollLimitSlots = 6;
inline constexpr float kRagdollMinFriction = 0.001f;

class CPhysicsBreakableConstraint;

class CPhysicsConstraintData {
public:
    void AddRef();
    // Frees the record at the last reference (static records stay).
    void Release();
    std::uint16_t GetRefCount() const { return header_.count; }

    ConstraintKind kind = ConstraintKind::kBallAndSocket;
    QVVector pivotA;  // in body A's space, kit units
    QVVector pivotB;
    // Axes in the kind's order: hinge A, B; limited hinge and prismatic the
    // four as given (prismatic: axis A, axis B, perpendicular A, perpendicular
    // B); ragdoll the kit's order (third, fourth, first, second); wheel the
    // two axle axes, then the suspension (and steering) axis.
    QVVector axes[4];
    // Stiff spring: rest length. Limited hinge: the three values. Ragdoll:
    // six limit slots, then friction. Wheel: lower, upper, strength,
    // damping. Prismatic: lower, upper, friction.
    float values[kRagdollLimitSlots + 1] = {};
    // Set only on the records the game holds as breakable data: joints made
    // from such a record are built from this breakable record instead.
    QVRef<CPhysicsBreakableConstraint> breakable;

    CPhysicsConstraintData();
    ~CPhysicsConstraintData();
    CPhysicsConstraintData(const CPhysicsConstraintData&) = delete;
    CPhysicsConstraintData& operator=(const CPhysicsConstraintData&) = delete;

private:
    PhysKitRefHeader header_;
};

using ConstraintDataRef = QVRef<CPhysicsConstraintData>;

// Drops the reference a pointer field holds, if any, and clears the field.
void PhysRemoveReference(CPhysicsConstraintData** field);

// Kit units. Null when a value is not finite or memory is short.
ConstraintDataRef phys_CreateBallSocketData(const QVVector& pivotA, const QVVector& pivotB);
// Rest length = length when above 0, else 0.
ConstraintDataRef phys_CreateStiffSpringData(const QVVector& pivotA, const QVVector& pivotB, float length);
ConstraintDataRef phys_CreateHingeData(const QVVector& pivotA, const QVVector& pivotB, const QVVector& axisA,
                                       const QVVector& axisB);
ConstraintDataRef phys_CreateLimitedHingeData(const QVVector& pivotA, const QVVector& pivotB, const QVVector axes[4],
                                              const float values[3]);
// axes in the caller's order (the kit takes the third and fourth first);
// limits in the kit's slot order; friction raised to at least 0.001.
ConstraintDataRef phys_CreateRagdollData(const QVVector& pivotA, const QVVector& pivotB, const QVVector axes[4],
                                         const float limits[kRagdollLimitSlots], float friction);
// Limits span 0: lower = min(a, b, 0), upper = max(a, b, 0); strength and
// damping clamped to 0..1.
ConstraintDataRef phys_CreateWheelData(const QVVector& pivotA, const QVVector& pivotB, const QVVector& axleA,
                                       const QVVector& axleB, const QVVector& suspension, float limit1, float limit2,
                                       float strength, float damping);
// Perpendicular A is the axis in body A, perpendicular B the one in body B.
// Limits span 0; friction below 0 becomes 0.
ConstraintDataRef phys_CreatePrismaticData(const QVVector& pivotA, const QVVector& pivotB, const QVVector& axisA,
                                           const QVVector& axisB, const QVVector& perpendicularA,
                                           const QVVector& perpendicularB, float limit1, float limit2, float friction);

// Engine units (pivots and linear limits x 0.01). The spring's length is
// kit units already; the ragdoll's five limits fill the kit's slots in the
// order (first, third, second, fourth, fifth), the sixth left 0.
ConstraintDataRef phys_CreateStiffSpringDataEngine(const QVVector& pivotA, const QVVector& pivotB, float length);
ConstraintDataRef phys_CreateBallSocketDataEngine(const QVVector& pivotA, const QVVector& pivotB);
ConstraintDataRef phys_CreateHingeDataEngine(const QVVector& pivotA, const QVVector& pivotB, const QVVector& axisA,
                                             const QVVector& axisB);
ConstraintDataRef phys_CreateLimitedHingeDataEngine(const QVVector& pivotA, const QVVector& pivotB,
                                                    const QVVector axes[4], const float values[3]);
ConstraintDataRef phys_CreateRagdollDataEngine(const QVVector& pivotA, const QVVector& pivotB, const QVVector axes[4],
                                               const float limits[5], float friction);
ConstraintDataRef phys_CreateWheelDataEngine(const QVVector& pivotA, const QVVector& pivotB, const QVVector& axleA,
                                             const QVVector& axleB, const QVVector& suspension, float limit1,
                                             float limit2, float strength, float damping);
ConstraintDataRef phys_CreatePrismaticDataEngine(const QVVector& pivotA, const QVVector& pivotB,
                                                 const QVVector& axisA, const QVVector& axisB,
                                                 const QVVector& perpendicularA, const QVVector& perpendicularB,
                                                 float limit1, float limit2, float friction);

// A stiff spring's pivots (kit units), with the rest length the distance
// between the placed pivots. Nothing for another kind.
void SpringConstraintSetPivots(CPhysicsConstraintData& data, const QVRigidTransform& transformA,
                               const QVRigidTransform& transformB, const QVVector& pivotA, const QVVector& pivotB);

// Breaks when the solver's row impulses, taken as one vector, are longer
// than the threshold (kit impulse units).
class CPhysicsBreakableConstraint {
public:
    using BreakCallback = PhysicsBreakCallback;

    // Made this way it is a static object: references leave it alone and
    // its maker keeps it alive.
    CPhysicsBreakableConstraint(ConstraintDataRef data, float threshold) : data_(std::move(data)), threshold_(threshold) {}
    // From the engine heap with one reference; null when memory is short or
    // the data is missing.
    static QVRef<CPhysicsBreakableConstraint> Create(ConstraintDataRef data, float threshold);
    void AddRef();
    void Release();
    std::uint16_t GetRefCount() const { return header_.count; }

    // One solver step's row impulses: decides, calls the break callback once
    // on breaking, and zeroes the impulses.
    void OnSolverResults(float* impulses, std::uint32_t count);
    // The same decision from the squares' sum; true when it broke now (the
    // caller runs the call-back).
    bool JudgeImpulseSquares(float sumOfSquares);
    void RunBreakCallback() {
        if (callback_) callback_(*this, user_);
    }
    bool IsBroken() const { return broken_ != 0; }
    void SetBroken(bool broken) { broken_ = broken ? 1 : 0; }
    void SetCallback(BreakCallback callback, void* user) {
        callback_ = callback;
        user_ = user;
    }
    float GetThreshold() const { return threshold_; }
    CPhysicsConstraintData* GetData() const { return data_.Get(); }

private:
    ConstraintDataRef data_;
    float threshold_;
    // A broken constraint stays in its world (the engine never asks for
    // removal on breaking), so no remove-when-broken state is kept.
    std::uint8_t broken_ = 0;
    PhysKitRefHeader header_;
    BreakCallback callback_ = nullptr;
    void* user_ = nullptr;
};
