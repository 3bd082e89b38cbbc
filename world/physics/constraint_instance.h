// Constraint instances: one parameter record joining two bodies of a world.
// Many instances may share one record (one per model instance).
#pragma once

#include "core/memory/owned.h"
#include "platform/physics/phys_kit.h"
#include "world/physics/constraint_data.h"

class CPhysicsRigidBody;
class CPhysicsWorld;

class CPhysicsConstraintInstance {
public:
    void AddRef();
    // Frees the instance at the last reference; it leaves its world first.
    void Release();
    std::uint16_t GetRefCount() const { return header_.count; }
    CPhysicsConstraintData* GetData() const { return data_.Get(); }
    KitConstraint* GetKitConstraint() const { return kit_.get(); }
    const KitConstraintRef& GetKitConstraintRef() const { return kit_; }
    bool IsInWorld() const { return kit_ && kit_->GetWorld(); }
    bool IsEnabled() const { return kit_ && kit_->IsEnabled(); }

    CPhysicsBreakableConstraint* GetBreakable() const { return breakable_.Get(); }

    // After each substep: judges the rows' impulses and disables the joint
    // of a broken record. True when this instance saw its record break now.
    bool ApplyBrokenState();
    // Before each substep: the joint of a record set unbroken holds again.
    void EnableIfUnbroken();
    // The world is going: never reach it again.
    void ForgetWorld() { world_ = nullptr; }

    CPhysicsConstraintInstance(ConstraintDataRef data, KitConstraintRef kit);
    // Breakable: listed with the world, which checks it after each substep.
    CPhysicsConstraintInstance(QVRef<CPhysicsBreakableConstraint> breakable, KitConstraintRef kit, CPhysicsWorld& world);
    ~CPhysicsConstraintInstance();
    CPhysicsConstraintInstance(const CPhysicsConstraintInstance&) = delete;
    CPhysicsConstraintInstance& operator=(const CPhysicsConstraintInstance&) = delete;

private:
    PhysKitRefHeader header_;
    ConstraintDataRef data_;
    KitConstraintRef kit_;
    QVRef<CPhysicsBreakableConstraint> breakable_;
    CPhysicsWorld* world_ = nullptr;
};

using ConstraintInstanceRef = QVRef<CPhysicsConstraintInstance>;

// The kit's joint for a record (kit units, the bodies' own frames).
KitJointDesc phys_JointDescOf(const CPhysicsConstraintData& data);

// Joins the bodies with the record, outside any world until it is added.
// Null for the reasons phys_CreateConstraint gives.
ConstraintInstanceRef phys_MakeConstraint(CPhysicsWorld* world, CPhysicsRigidBody* bodyA, CPhysicsRigidBody* bodyB,
                                          CPhysicsConstraintData* data);
// Adds a joint made by phys_MakeConstraint (after the substep, while the
// world steps); true when it is in the world now or already was.
bool phys_AddConstraintToWorld(CPhysicsWorld* world, CPhysicsConstraintInstance* instance);
// Joins the bodies with the record and adds the joint to the world (after
// the substep, while the world steps). A missing body is the world's world
// body. Null without a world or a record, for a body without a kit body,
// a missing body while the world has no world body, or the same kit body on
// both sides. The kit's priority is not taken: the library has one.
ConstraintInstanceRef phys_CreateConstraint(CPhysicsWorld* world, CPhysicsRigidBody* bodyA, CPhysicsRigidBody* bodyB,
                                            CPhysicsConstraintData* data);
// The same for a breakable record: the joint is built from its data, and
// breaks when the sum of the squares of its rows' impulses in one substep
// exceeds the threshold squared; then, after the substep, it is disabled and
// the record's call-back runs once. Setting the record unbroken enables every
// joint made from it again after the next substep.
ConstraintInstanceRef phys_CreateBreakableConstraint(CPhysicsWorld* world, CPhysicsRigidBody* bodyA,
                                                     CPhysicsRigidBody* bodyB, CPhysicsBreakableConstraint* breakable);
// Takes it out of its world and drops one reference.
void phys_RemoveConstraint(CPhysicsConstraintInstance* instance);
void phys_WakeConstraintBodies(CPhysicsConstraintInstance* instance);
// Steers a wheel: the suspension axis is also its steering axis. False for
// another kind of joint or an angle that is not finite.
bool phys_SetWheelSteeringAngle(CPhysicsConstraintInstance* instance, float radians);
