// The body of the physics-simulation interface: one code path for both
// sides, a thin layer over the physics wrappers. Each side gives only its
// class name and its physics world (slot 91). Main thread only; the game's
// call-backs come back in from the world step.
#pragma once

#include "qv_physics_sim.h"

// Closest points are looked for up to this far apart (kit units).
inline constexpr float kClosestPointTolerance = 100000.0f;

// Every public method overrides one of IQVPhysicsSim, so a changed signature has to change in both
// places, and override turns a mismatch into a compile error. The order of the declarations here
// does not move the virtual slots, which the base fixes. The class declares no data members: state
// is reached through the handles passed in and the world the derived class supplies. Calls build
// on one another: shapes go into bodies, bodies and constraint data go into constraints, and
// StepWorld then advances the result. Create methods return the handle itself instead of a
// QVResult, so the pointer is all the caller has to test.
class CQVPhysicsSimShared : public IQVPhysicsSim {
public:
    // Two results come back: the shape as the return value and a transform through the pointer. A
    // caller that places the shape must take both into account.
    CPhysicsShape* GetWorldModelShape(const char* name, QVRigidTransform* transform) override;
    CPhysicsShape* CreateSphereShape(float radius, float mass, std::uint32_t userValue) override;
    // The size is given as half extents, so a box of 40 by 20 by 10 is passed as (20, 10, 5). Note
    // that convexRadius comes after userValue: swapping the two still compiles, through implicit
    // number conversion.
    CPhysicsShape* CreateBoxShape(const QVVector& halfExtents, float mass, std::uint32_t userValue,
                                  float convexRadius) override;
    CPhysicsShape* CreateCapsuleShape(const QVVector& end1, const QVVector& end2, float radius, float mass,
                                      std::uint32_t userValue) override;
    CPhysicsShape* CreateTransformShape(const QVRigidTransform& transform, CPhysicsShape* child) override;
    // The pointer carries no length, so shapes must hold at least count entries. There is no
    // transform for each child here; a child that needs an offset can first be wrapped with
    // CreateTransformShape.
    CPhysicsShape* CreateListShape(std::uint32_t count, CPhysicsShape* const* shapes) override;
    CPhysicsShape* CreateBvShape(CPhysicsShape* bounding, CPhysicsShape* child) override;
    // The phantom has its own handle type and its own reference calls, AddPhantomShapeRef and
    // ReleasePhantomShape, while the shape returned here goes with AddShapeRef and ReleaseShape.
    CPhysicsShape* CreatePhantomBvShape(CPhysicsShape* volume, CPhysicsPhantomShape* phantom) override;
    QVResult AddShapeRef(CPhysicsShape* shape) override;
    QVResult ReleaseShape(CPhysicsShape* shape) override;
    QVResult GetShapeMass(CPhysicsShape* shape, float* mass) override;
    QVResult GetShapeVolume(CPhysicsShape* shape, float* volume) override;
    QVResult EnumerateShapeGeometry(CPhysicsShape* shape, IPhysicsShapeVisitor* visitor,
                                    const QVRigidTransform& transform) override;

    // Layer and systemGroup share one type, as do friction and restitution, so a swapped pair
    // compiles without a word. These starting values can be changed later through the matching
    // setters.
    CPhysicsRigidBody* CreateRigidBody(CPhysicsShape* shape, const QVRigidTransform& transform, bool keyframed,
                                       std::uint32_t layer, std::uint32_t systemGroup, float friction,
                                       float restitution) override;
    QVResult AddRigidBodyRef(CPhysicsRigidBody* body) override;
    // Giving up a reference and taking the body out of the world are separate requests; the latter
    // is RemoveRigidBodyFromWorld.
    QVResult ReleaseRigidBody(CPhysicsRigidBody* body) override;
    QVResult GetRigidBodyShape(CPhysicsRigidBody* body, CPhysicsShape** shape) override;
    QVResult SetRigidBodyKeyframed(CPhysicsRigidBody* body, bool keyframed) override;
    QVResult IsRigidBodyKeyframed(CPhysicsRigidBody* body, bool* keyframed) override;
    QVResult SetRigidBodyCollideWithStatic(CPhysicsRigidBody* body, bool collide) override;
    QVResult SetRigidBodyTransform(CPhysicsRigidBody* body, const QVRigidTransform& transform) override;
    QVResult GetRigidBodyTransform(CPhysicsRigidBody* body, QVRigidTransform* transform) override;
    QVResult GetRigidBodyCenterOfMass(CPhysicsRigidBody* body, QVVector* centre) override;
    QVResult GetRigidBodyInertiaTensor(CPhysicsRigidBody* body, QVMatrix34* tensor) override;
    QVResult GetRigidBodyInverseInertiaTensor(CPhysicsRigidBody* body, QVMatrix34* tensor) override;
    QVResult GetRigidBodyObject(CPhysicsRigidBody* body, CQVObject** object) override;
    // Sets layer and group in one call; the two setters below each take just one of them.
    QVResult SetRigidBodyCollisionInfo(CPhysicsRigidBody* body, std::uint32_t layer, std::uint32_t systemGroup) override;
    QVResult GetRigidBodyCollisionInfo(CPhysicsRigidBody* body, std::uint32_t* layer,
                                       std::uint32_t* systemGroup) override;
    QVResult SetRigidBodyCollisionLayer(CPhysicsRigidBody* body, std::uint32_t layer) override;
    QVResult SetRigidBodySystemGroup(CPhysicsRigidBody* body, std::uint32_t systemGroup) override;
    QVResult GetRigidBodyCollisionsEnabled(CPhysicsRigidBody* body, bool* enabled) override;
    QVResult EnableRigidBodyCollisions(CPhysicsRigidBody* body, bool enable) override;
    QVResult SetRigidBodyFriction(CPhysicsRigidBody* body, float friction) override;
    QVResult GetRigidBodyFriction(CPhysicsRigidBody* body, float* friction) override;
    QVResult SetRigidBodyRestitution(CPhysicsRigidBody* body, float restitution) override;
    QVResult GetRigidBodyRestitution(CPhysicsRigidBody* body, float* restitution) override;
    QVResult SetRigidBodyVelocity(CPhysicsRigidBody* body, const QVVector& velocity) override;
    QVResult GetRigidBodyVelocity(CPhysicsRigidBody* body, QVVector* velocity) override;
    QVResult SetRigidBodyAngularVelocity(CPhysicsRigidBody* body, const QVVector& velocity) override;
    QVResult GetRigidBodyAngularVelocity(CPhysicsRigidBody* body, QVVector* velocity) override;
    // Direction and magnitude are separate here, while ApplyRigidBodyImpulseVector takes them as
    // one vector. Both need a point, which the angular form does not.
    QVResult ApplyRigidBodyImpulse(CPhysicsRigidBody* body, const QVVector& point, const QVVector& direction,
                                   float magnitude) override;
    QVResult ApplyRigidBodyImpulseVector(CPhysicsRigidBody* body, const QVVector& point,
                                         const QVVector& impulse) override;
    QVResult ApplyRigidBodyAngularImpulse(CPhysicsRigidBody* body, const QVVector& impulse) override;
    QVResult IsRigidBodyActive(CPhysicsRigidBody* body, bool* active) override;
    // Listeners have no reference calls; each is ended with DestroyContactListener. The user
    // pointer is raw, so what it points to must outlive any call-back that uses it.
    CPhysicsContactListener* CreateContactListener(CPhysicsRigidBody* body, PhysicsContactCallback callback,
                                                   void* user) override;
    QVResult DestroyContactListener(CPhysicsContactListener* listener) override;
    QVResult RemoveRigidBodyFromWorld(CPhysicsRigidBody* body) override;
    // Unlike SetRigidBodyTransform, this takes a time as well as a target.
    QVResult KeyframeRigidBody(CPhysicsRigidBody* body, const QVRigidTransform& target, float seconds) override;
    QVResult GetClosestPoint(CPhysicsRigidBody* bodyA, CPhysicsRigidBody* bodyB, QVVector* point,
                             float* distance) override;

    CPhysicsConstraintData* CreateBallAndSocketData(const QVVector& pivotA, const QVVector& pivotB) override;
    CPhysicsConstraintData* CreateStiffSpringData(const QVVector& pivotA, const QVVector& pivotB, float length) override;
    CPhysicsConstraintData* CreateHingeData(const QVVector& pivotA, const QVVector& pivotB, const QVVector& axisA,
                                            const QVVector& axisB) override;
    // An axle alone gives no zero for an angle around it, so each body also supplies a
    // perpendicular direction to measure the limits from.
    CPhysicsConstraintData* CreateLimitedHingeData(const QVVector& pivotA, const QVVector& pivotB,
                                                   const QVVector& axleA, const QVVector& axleB,
                                                   const QVVector& perpendicularA, const QVVector& perpendicularB,
                                                   float minAngle, float maxAngle, float friction) override;
    // As a parameter, limits is just a pointer: the 5 is not enforced by the compiler, and a
    // shorter array would be read past its end.
    CPhysicsConstraintData* CreateRagdollData(const QVVector& pivotA, const QVVector& pivotB, const QVVector& axis1,
                                              const QVVector& axis2, const QVVector& axis3, const QVVector& axis4,
                                              const float limits[5], float friction) override;
    CPhysicsConstraintData* CreateWheelData(const QVVector& pivotA, const QVVector& pivotB, const QVVector& axleA,
                                            const QVVector& axleB, const QVVector& suspension, float limit1,
                                            float limit2, float strength, float damping) override;
    CPhysicsConstraintData* CreatePrismaticData(const QVVector& pivotA, const QVVector& pivotB, const QVVector& axisA,
                                                const QVVector& axisB, const QVVector& perpendicularA,
                                                const QVVector& perpendicularB, float limit1, float limit2,
                                                float friction) override;
    QVResult AddConstraintDataRef(CPhysicsConstraintData* data) override;
    QVResult ReleaseConstraintData(CPhysicsConstraintData* data) override;
    // Data and instance are different handles with separate reference calls, so releasing one is
    // not a substitute for releasing the other.
    CPhysicsConstraintInstance* CreateConstraint(CPhysicsRigidBody* bodyA, CPhysicsRigidBody* bodyB,
                                                 CPhysicsConstraintData* data) override;
    QVResult RemoveConstraint(CPhysicsConstraintInstance* constraint) override;
    QVResult WakeConstraintBodies(CPhysicsConstraintInstance* constraint) override;
    // Wraps existing data and returns a further data handle. Keep that handle: the broken state
    // and the break call-back are reached through data, not through the constraint instance.
    CPhysicsConstraintData* CreateBreakableData(CPhysicsConstraintData* data, float threshold) override;
    QVResult AddConstraintRef(CPhysicsConstraintInstance* constraint) override;
    QVResult ReleaseConstraint(CPhysicsConstraintInstance* constraint) override;
    QVResult IsConstraintBroken(CPhysicsConstraintData* data, bool* broken) override;
    QVResult SetConstraintBroken(CPhysicsConstraintData* data, bool broken) override;
    QVResult SetConstraintBreakCallback(CPhysicsConstraintData* data, PhysicsBreakCallback callback,
                                        void* user) override;
    // Takes no threshold, unlike CreateBreakableData.
    CPhysicsConstraintInstance* CreateBreakableConstraint(CPhysicsRigidBody* bodyA, CPhysicsRigidBody* bodyB,
                                                          CPhysicsConstraintData* data) override;

    CPhysicsPhantomShape* CreatePhantomShape() override;
    QVResult AddPhantomShapeRef(CPhysicsPhantomShape* phantom) override;
    QVResult ReleasePhantomShape(CPhysicsPhantomShape* phantom) override;
    QVResult GetPhantomBodyCount(CPhysicsPhantomShape* phantom, std::uint32_t* count) override;
    // The bodies array must have room for capacity pointers; the number is reported separately
    // through count.
    QVResult GetPhantomBodies(CPhysicsPhantomShape* phantom, CPhysicsRigidBody** bodies, std::uint32_t capacity,
                              std::uint32_t* count) override;
    CPhysicsAction* CreateAction(CPhysicsRigidBody* body) override;
    QVResult AddActionRef(CPhysicsAction* action) override;
    QVResult ReleaseAction(CPhysicsAction* action) override;
    QVResult SetActionCallback(CPhysicsAction* action, PhysicsActionCallback callback, void* user) override;

    QVResult EnableCollisionLayerPair(std::uint32_t layerA, std::uint32_t layerB, bool enable) override;
    QVResult EnableCollisionLayer(std::uint32_t layer, bool enable) override;
    QVResult IsCollisionLayerPairEnabled(std::uint32_t layerA, std::uint32_t layerB, bool* enabled) override;
    QVResult UpdateCollisionFilter() override;
    // The number written to group can be passed as the systemGroup of CreateRigidBody or
    // SetRigidBodySystemGroup.
    QVResult NewCollisionSystemGroup(std::uint32_t* group) override;
    QVResult SetWorldCollisionCallback(PhysicsContactCallback callback, void* user) override;
    // Call-backs run inside this call, so code in them meets the world in mid-step.
    QVResult StepWorld(float seconds, float fixedStep, std::uint32_t maxSteps) override;

    QVResult GetWorldModelRigidBody(CQVObject* object, CPhysicsRigidBody** body) override;
    QVResult GetModelPhysicsNodeCount(CQVObject* object, std::uint32_t* count) override;
    QVResult GetModelPhysicsNodeRigidBody(CQVObject* object, std::uint32_t physicsNode,
                                          CPhysicsRigidBody** body) override;
    // Takes a model node handle, whereas GetModelPhysicsNodeRigidBody takes a physics node number;
    // the two are not interchangeable.
    QVResult GetModelNodeRigidBody(CQVObject* object, ModelNodeHandle node, CPhysicsRigidBody** body) override;
    QVResult SetObjectCollisionLayer(CQVObject* object, std::uint32_t layer) override;

protected:
    // Protected, so outside code cannot delete an object through this type. Being defaulted, it
    // releases no handles that callers still hold.
    ~CQVPhysicsSimShared() = default;
};

// The registered objects.
IQVPhysicsSim& world_GetClientPhysicsSim();
// Returns a reference, so callers have no null case to test and take over no ownership.
IQVPhysicsSim& world_GetServerPhysicsSim();
