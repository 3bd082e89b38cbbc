// "IQVPhysicsSim.Client" and "IQVPhysicsSim.Server" (version 0): the game's
// rigid-body physics of each side: shapes, bodies, constraints, phantoms,
// actions, contact listeners, the collision layers, the world step, and the
// bodies of world models and models.
//
// Handles are the engine's own objects, opaque here, each with a reference
// count the game balances: every creator and every getter that hands one out
// adds a reference for the caller (contact listeners are not counted).
// Transforms are position (engine units) and rotation (x, y, z, w).
//
// A null handle gives QV_INVALIDPARAMS and the neutral output (0, false,
// null, the zero vector, the identity); so does a null output, which is left
// as it is, and a value that is not a finite number. Operations that need the
// side's physics world answer QV_NOTINITIALIZED without one. Nothing here
// reports an error.
#pragma once

#include <cstdint>

#include "qv_math_rotation.h"
#include "qv_math_transform.h"
#include "qv_math_vector.h"
#include "qv_model.h"
#include "qv_registry.h"
#include "qv_result.h"

class CQVObject;
class CPhysicsShape;
class CPhysicsRigidBody;
class CPhysicsConstraintData;
class CPhysicsConstraintInstance;
class CPhysicsBreakableConstraint;
class CPhysicsPhantomShape;
class CPhysicsAction;
class CPhysicsContactListener;
class CPhysicsWorld;

inline constexpr const char* kQVPhysicsSimClientName = "IQVPhysicsSim.Client";
inline constexpr const char* kQVPhysicsSimServerName = "IQVPhysicsSim.Server";
inline constexpr std::uint32_t kQVPhysicsSimVersion = 0;

// (body A, body B, position (engine units), normal, speed x 100, reject
// flag (0 on entry), user data). Bodies without wrappers come as null.
using PhysicsContactCallback = void (*)(CPhysicsRigidBody* bodyA, CPhysicsRigidBody* bodyB, const QVVector* position,
                                        const QVVector* normal, float speed, std::uint8_t* reject, void* user);
// (body, substep length in seconds, user data), once per substep.
using PhysicsActionCallback = void (*)(CPhysicsRigidBody* body, float seconds, void* user);
// Once, after the substep in which the constraint broke.
using PhysicsBreakCallback = void (*)(CPhysicsBreakableConstraint& constraint, void* user);

// Told about the primitive parts of a shape, in engine units.
class IPhysicsShapeVisitor {
public:
    virtual void OnSphere(const QVRigidTransform& transform, float radius, float mass, std::uint32_t userValue) = 0;
    virtual void OnCapsule(const QVVector& first, const QVVector& second, float radius, float mass,
                           std::uint32_t userValue) = 0;
    // dims: half extents grown by the convex radius, then the half extents.
    virtual void OnBox(const QVRigidTransform& transform, const float dims[6], float mass, std::uint32_t userValue) = 0;

protected:
    ~IPhysicsShapeVisitor() = default;
};

class IQVPhysicsSim : public IQVInterface {
public:
    // 0: GetClassName; 1: the implementation's destructor (not declared here).

    // The loaded world's shape for a world model, by name in any letter case.
    virtual CPhysicsShape* GetWorldModelShape(const char* name, QVRigidTransform* transform) = 0;  // 2
    virtual CPhysicsShape* CreateSphereShape(float radius, float mass, std::uint32_t userValue) = 0;  // 3
    virtual CPhysicsShape* CreateBoxShape(const QVVector& halfExtents, float mass, std::uint32_t userValue,
                                          float convexRadius) = 0;                                   // 4
    virtual CPhysicsShape* CreateCapsuleShape(const QVVector& end1, const QVVector& end2, float radius, float mass,
                                              std::uint32_t userValue) = 0;                          // 5
    virtual CPhysicsShape* CreateTransformShape(const QVRigidTransform& transform, CPhysicsShape* child) = 0;  // 6
    virtual CPhysicsShape* CreateListShape(std::uint32_t count, CPhysicsShape* const* shapes) = 0;   // 7
    virtual CPhysicsShape* CreateBvShape(CPhysicsShape* bounding, CPhysicsShape* child) = 0;         // 8
    // Bodies entering the volume are listed by the phantom.
    virtual CPhysicsShape* CreatePhantomBvShape(CPhysicsShape* volume, CPhysicsPhantomShape* phantom) = 0;  // 9
    virtual QVResult AddShapeRef(CPhysicsShape* shape) = 0;                                          // 10
    virtual QVResult ReleaseShape(CPhysicsShape* shape) = 0;                                         // 11
    virtual QVResult GetShapeMass(CPhysicsShape* shape, float* mass) = 0;                            // 12
    virtual QVResult GetShapeVolume(CPhysicsShape* shape, float* volume) = 0;                        // 13
    virtual QVResult EnumerateShapeGeometry(CPhysicsShape* shape, IPhysicsShapeVisitor* visitor,
                                            const QVRigidTransform& transform) = 0;                  // 14

    virtual CPhysicsRigidBody* CreateRigidBody(CPhysicsShape* shape, const QVRigidTransform& transform, bool keyframed,
                                               std::uint32_t layer, std::uint32_t systemGroup, float friction,
                                               float restitution) = 0;                               // 15
    virtual QVResult AddRigidBodyRef(CPhysicsRigidBody* body) = 0;                                   // 16
    virtual QVResult ReleaseRigidBody(CPhysicsRigidBody* body) = 0;                                  // 17
    virtual QVResult GetRigidBodyShape(CPhysicsRigidBody* body, CPhysicsShape** shape) = 0;          // 18
    virtual QVResult SetRigidBodyKeyframed(CPhysicsRigidBody* body, bool keyframed) = 0;             // 19
    // True for keyframed and for fixed bodies.
    virtual QVResult IsRigidBodyKeyframed(CPhysicsRigidBody* body, bool* keyframed) = 0;             // 20
    virtual QVResult SetRigidBodyCollideWithStatic(CPhysicsRigidBody* body, bool collide) = 0;       // 21
    // Teleports the body; its object follows.
    virtual QVResult SetRigidBodyTransform(CPhysicsRigidBody* body, const QVRigidTransform& transform) = 0;  // 22
    virtual QVResult GetRigidBodyTransform(CPhysicsRigidBody* body, QVRigidTransform* transform) = 0;        // 23
    virtual QVResult GetRigidBodyCenterOfMass(CPhysicsRigidBody* body, QVVector* centre) = 0;        // 24
    virtual QVResult GetRigidBodyInertiaTensor(CPhysicsRigidBody* body, QVMatrix34* tensor) = 0;     // 25
    virtual QVResult GetRigidBodyInverseInertiaTensor(CPhysicsRigidBody* body, QVMatrix34* tensor) = 0;  // 26
    // No reference is added to the object.
    virtual QVResult GetRigidBodyObject(CPhysicsRigidBody* body, CQVObject** object) = 0;            // 27
    // Layers 0 to 31 (here and in slots 30 and 90).
    virtual QVResult SetRigidBodyCollisionInfo(CPhysicsRigidBody* body, std::uint32_t layer,
                                               std::uint32_t systemGroup) = 0;                       // 28
    virtual QVResult GetRigidBodyCollisionInfo(CPhysicsRigidBody* body, std::uint32_t* layer,
                                               std::uint32_t* systemGroup) = 0;                      // 29
    virtual QVResult SetRigidBodyCollisionLayer(CPhysicsRigidBody* body, std::uint32_t layer) = 0;   // 30
    virtual QVResult SetRigidBodySystemGroup(CPhysicsRigidBody* body, std::uint32_t systemGroup) = 0;  // 31
    virtual QVResult GetRigidBodyCollisionsEnabled(CPhysicsRigidBody* body, bool* enabled) = 0;      // 32
    virtual QVResult EnableRigidBodyCollisions(CPhysicsRigidBody* body, bool enable) = 0;            // 33
    virtual QVResult SetRigidBodyFriction(CPhysicsRigidBody* body, float friction) = 0;              // 34
    virtual QVResult GetRigidBodyFriction(CPhysicsRigidBody* body, float* friction) = 0;             // 35
    // Clamped to 0..1.
    virtual QVResult SetRigidBodyRestitution(CPhysicsRigidBody* body, float restitution) = 0;        // 36
    virtual QVResult GetRigidBodyRestitution(CPhysicsRigidBody* body, float* restitution) = 0;       // 37
    // Engine units per second.
    virtual QVResult SetRigidBodyVelocity(CPhysicsRigidBody* body, const QVVector& velocity) = 0;    // 38
    virtual QVResult GetRigidBodyVelocity(CPhysicsRigidBody* body, QVVector* velocity) = 0;          // 39
    // Radians per second.
    virtual QVResult SetRigidBodyAngularVelocity(CPhysicsRigidBody* body, const QVVector& velocity) = 0;  // 40
    virtual QVResult GetRigidBodyAngularVelocity(CPhysicsRigidBody* body, QVVector* velocity) = 0;        // 41
    // Impulse direction x magnitude at the world point.
    virtual QVResult ApplyRigidBodyImpulse(CPhysicsRigidBody* body, const QVVector& point, const QVVector& direction,
                                           float magnitude) = 0;                                     // 42
    virtual QVResult ApplyRigidBodyImpulseVector(CPhysicsRigidBody* body, const QVVector& point,
                                                 const QVVector& impulse) = 0;                       // 43
    virtual QVResult ApplyRigidBodyAngularImpulse(CPhysicsRigidBody* body, const QVVector& impulse) = 0;  // 44
    virtual QVResult IsRigidBodyActive(CPhysicsRigidBody* body, bool* active) = 0;                   // 45
    virtual CPhysicsContactListener* CreateContactListener(CPhysicsRigidBody* body, PhysicsContactCallback callback,
                                                           void* user) = 0;                          // 46
    virtual QVResult DestroyContactListener(CPhysicsContactListener* listener) = 0;                  // 47
    virtual QVResult RemoveRigidBodyFromWorld(CPhysicsRigidBody* body) = 0;                          // 48
    // 0 s teleports (as slot 22); otherwise the velocities that reach the
    // target in that time. A negative time, or one too short for speeds a
    // float can hold, is refused.
    virtual QVResult KeyframeRigidBody(CPhysicsRigidBody* body, const QVRigidTransform& target, float seconds) = 0;  // 49
    // The point of A nearest to B and the distance (engine units); QV_ERROR
    // when the pair has no closest-point routine or no point.
    virtual QVResult GetClosestPoint(CPhysicsRigidBody* bodyA, CPhysicsRigidBody* bodyB, QVVector* point,
                                     float* distance) = 0;                                           // 50

    // Pivots and linear limits in engine units, in each body's own frame.
    virtual CPhysicsConstraintData* CreateBallAndSocketData(const QVVector& pivotA, const QVVector& pivotB) = 0;  // 51
    virtual CPhysicsConstraintData* CreateStiffSpringData(const QVVector& pivotA, const QVVector& pivotB,
                                                          float length) = 0;                         // 52
    virtual CPhysicsConstraintData* CreateHingeData(const QVVector& pivotA, const QVVector& pivotB,
                                                    const QVVector& axisA, const QVVector& axisB) = 0;  // 53
    virtual CPhysicsConstraintData* CreateLimitedHingeData(const QVVector& pivotA, const QVVector& pivotB,
                                                           const QVVector& axleA, const QVVector& axleB,
                                                           const QVVector& perpendicularA,
                                                           const QVVector& perpendicularB, float minAngle,
                                                           float maxAngle, float friction) = 0;      // 54
    virtual CPhysicsConstraintData* CreateRagdollData(const QVVector& pivotA, const QVVector& pivotB,
                                                      const QVVector& axis1, const QVVector& axis2,
                                                      const QVVector& axis3, const QVVector& axis4,
                                                      const float limits[5], float friction) = 0;    // 55
    virtual CPhysicsConstraintData* CreateWheelData(const QVVector& pivotA, const QVVector& pivotB,
                                                    const QVVector& axleA, const QVVector& axleB,
                                                    const QVVector& suspension, float limit1, float limit2,
                                                    float strength, float damping) = 0;              // 56
    virtual CPhysicsConstraintData* CreatePrismaticData(const QVVector& pivotA, const QVVector& pivotB,
                                                        const QVVector& axisA, const QVVector& axisB,
                                                        const QVVector& perpendicularA,
                                                        const QVVector& perpendicularB, float limit1, float limit2,
                                                        float friction) = 0;                         // 57
    virtual QVResult AddConstraintDataRef(CPhysicsConstraintData* data) = 0;                         // 58
    virtual QVResult ReleaseConstraintData(CPhysicsConstraintData* data) = 0;                        // 59
    // A null body is the world's own body; the constraint goes into the world.
    // Null for a body that is not in the side's world (taken out of it, or
    // of a world since unloaded); slot 75 likewise.
    virtual CPhysicsConstraintInstance* CreateConstraint(CPhysicsRigidBody* bodyA, CPhysicsRigidBody* bodyB,
                                                         CPhysicsConstraintData* data) = 0;          // 60
    // Out of its world, and one reference less.
    virtual QVResult RemoveConstraint(CPhysicsConstraintInstance* constraint) = 0;                   // 61
    virtual QVResult WakeConstraintBodies(CPhysicsConstraintInstance* constraint) = 0;               // 62
    // Breaks when one step's impulse exceeds the threshold (kit units).
    virtual CPhysicsConstraintData* CreateBreakableData(CPhysicsConstraintData* data, float threshold) = 0;  // 63
    virtual QVResult AddConstraintRef(CPhysicsConstraintInstance* constraint) = 0;                   // 64
    virtual QVResult ReleaseConstraint(CPhysicsConstraintInstance* constraint) = 0;                  // 65
    // Breakable data only; a null one counts as broken.
    virtual QVResult IsConstraintBroken(CPhysicsConstraintData* data, bool* broken) = 0;             // 66
    virtual QVResult SetConstraintBroken(CPhysicsConstraintData* data, bool broken) = 0;             // 67
    virtual QVResult SetConstraintBreakCallback(CPhysicsConstraintData* data, PhysicsBreakCallback callback,
                                                void* user) = 0;                                     // 68
    virtual CPhysicsConstraintInstance* CreateBreakableConstraint(CPhysicsRigidBody* bodyA, CPhysicsRigidBody* bodyB,
                                                                  CPhysicsConstraintData* data) = 0;  // 69

    virtual CPhysicsPhantomShape* CreatePhantomShape() = 0;                                          // 70
    virtual QVResult AddPhantomShapeRef(CPhysicsPhantomShape* phantom) = 0;                          // 71
    virtual QVResult ReleasePhantomShape(CPhysicsPhantomShape* phantom) = 0;                         // 72
    virtual QVResult GetPhantomBodyCount(CPhysicsPhantomShape* phantom, std::uint32_t* count) = 0;   // 73
    // Most recent first, each with a reference for the caller.
    virtual QVResult GetPhantomBodies(CPhysicsPhantomShape* phantom, CPhysicsRigidBody** bodies,
                                      std::uint32_t capacity, std::uint32_t* count) = 0;             // 74
    virtual CPhysicsAction* CreateAction(CPhysicsRigidBody* body) = 0;                               // 75
    virtual QVResult AddActionRef(CPhysicsAction* action) = 0;                                       // 76
    virtual QVResult ReleaseAction(CPhysicsAction* action) = 0;                                      // 77
    virtual QVResult SetActionCallback(CPhysicsAction* action, PhysicsActionCallback callback, void* user) = 0;  // 78

    // Layers 1 to 31.
    virtual QVResult EnableCollisionLayerPair(std::uint32_t layerA, std::uint32_t layerB, bool enable) = 0;  // 79
    virtual QVResult EnableCollisionLayer(std::uint32_t layer, bool enable) = 0;                     // 80
    virtual QVResult IsCollisionLayerPairEnabled(std::uint32_t layerA, std::uint32_t layerB, bool* enabled) = 0;  // 81
    // Every existing pair is filtered again with the current table.
    virtual QVResult UpdateCollisionFilter() = 0;                                                    // 82
    virtual QVResult NewCollisionSystemGroup(std::uint32_t* group) = 0;                              // 83
    virtual QVResult SetWorldCollisionCallback(PhysicsContactCallback callback, void* user) = 0;     // 84
    // Refused (QV_ERROR) from a call-back inside the world's own step.
    virtual QVResult StepWorld(float seconds, float fixedStep, std::uint32_t maxSteps) = 0;          // 85

    virtual QVResult GetWorldModelRigidBody(CQVObject* object, CPhysicsRigidBody** body) = 0;        // 86
    virtual QVResult GetModelPhysicsNodeCount(CQVObject* object, std::uint32_t* count) = 0;          // 87
    virtual QVResult GetModelPhysicsNodeRigidBody(CQVObject* object, std::uint32_t physicsNode,
                                                  CPhysicsRigidBody** body) = 0;                     // 88
    virtual QVResult GetModelNodeRigidBody(CQVObject* object, ModelNodeHandle node, CPhysicsRigidBody** body) = 0;  // 89
    virtual QVResult SetObjectCollisionLayer(CQVObject* object, std::uint32_t layer) = 0;            // 90
    // The side's physics world, or null.
    virtual CPhysicsWorld* GetPhysicsWorld() = 0;                                                    // 91

protected:
    ~IQVPhysicsSim() = default;
};
