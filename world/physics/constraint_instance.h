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
    bool IsInWorld() const { return kit_ && kit_->GetWorld(); }
    bool IsEnabled() const { return kit_ && kit_->IsEnabled(); }

    CPhysicsConstraintInstance(ConstraintDataRef data, KitConstraintRef kit);
    ~CPhysicsConstraintInstance();
    CPhysicsConstraintInstance(const CPhysicsConstraintInstance&) = delete;
    CPhysicsConstraintInstance& operator=(const CPhysicsConstraintInstance&) = delete;

private:
    PhysKitRefHeader header_;
    ConstraintDataRef data_;
    KitConstraintRef kit_;
};

using ConstraintInstanceRef = QVRef<CPhysicsConstraintInstance>;

// The kit's joint for a record (kit units, the bodies' own frames).
KitJointDesc phys_JointDescOf(const CPhysicsConstraintData& data);

// Joins the bodies with the record and adds the joint to the world (after
// the substep, while the world steps). A missing body is the world's world
// body. Null without a world or a record, for a body without a kit body,
// a missing body while the world has no world body, or the same kit body on
// both sides. The kit's priority is not taken: the library has one.
ConstraintInstanceRef phys_CreateConstraint(CPhysicsWorld* world, CPhysicsRigidBody* bodyA, CPhysicsRigidBody* bodyB,
                                            CPhysicsConstraintData* data);
// Takes it out of its world and drops one reference.
void phys_RemoveConstraint(CPhysicsConstraintInstance* instance);
void phys_WakeConstraintBodies(CPhysicsConstraintInstance* instance);
