// "IQVPhysics.Client" and "IQVPhysics.Server": the game's physics interface
// of each side: mass, dimensions, velocity and acceleration of objects, what
// they stand on, moving them through the world, the global force and the
// step height that character moves read. The client's adds slots 20 to 22.
// Outputs are pointers; a null one is refused with QV_INVALIDPARAMS and
// nothing changed (mass and motion coefficient write nothing and answer 0).
#pragma once

#include <cstdint>

#include "qv_common.h"
#include "qv_math_rotation.h"
#include "qv_math_vector.h"
#include "qv_registry.h"
#include "qv_result.h"

class CQVObject;

inline constexpr const char* kQVPhysicsClientName = "IQVPhysics.Client";
inline constexpr const char* kQVPhysicsServerName = "IQVPhysics.Server";
inline constexpr std::uint32_t kQVPhysicsVersion = 0;

// One frame's movement of an object that moves by its velocity.
struct QVMoveInfo {
    CQVObject* object = nullptr;
    float timeStep = 0.0f;   // seconds
    QVVector offset;         // out
};

class IQVPhysics : public IQVInterface {
public:
    // 0: GetClassName
    // Yes when the object is the level's main world model.
    virtual QVResult IsWorldTreeLinkedModel(CQVObject* object) = 0;  // 1
    // How high a character steps up; the move code adds 0.5.
    virtual QVResult GetStepHeight(float& height) = 0;  // 2
    virtual QVResult SetStepHeight(float height) = 0;   // 3
    virtual QVResult GetMass(CQVObject* object, float* mass) = 0;                                    // 4
    virtual QVResult SetMass(CQVObject* object, float mass) = 0;                                     // 5
    virtual QVResult GetMotionCoefficient(CQVObject* object, float* coefficient) = 0;                // 6
    virtual QVResult SetMotionCoefficient(CQVObject* object, float coefficient) = 0;                 // 7
    virtual QVResult GetObjectDims(CQVObject* object, QVVector* dims) = 0;                           // 8
    // Bit 0 of flags: through the move code. On failure the dims the object
    // ended with come back.
    virtual QVResult SetObjectDims(CQVObject* object, QVVector* dims, std::uint32_t flags) = 0;     // 9
    virtual QVResult GetVelocity(CQVObject* object, QVVector* velocity) = 0;                         // 10
    virtual QVResult SetVelocity(CQVObject* object, const QVVector& velocity) = 0;                  // 11
    // The limit is held squared.
    virtual QVResult GetForceIgnoreLimit(CQVObject* object, float* limit) = 0;                       // 12
    virtual QVResult SetForceIgnoreLimit(CQVObject* object, float limit) = 0;                        // 13
    virtual QVResult GetAcceleration(CQVObject* object, QVVector* acceleration) = 0;                 // 14
    virtual QVResult SetAcceleration(CQVObject* object, const QVVector& acceleration) = 0;          // 15
    virtual QVResult MoveObject(CQVObject* object, const QVVector& target, std::uint32_t flags) = 0;  // 16
    virtual QVResult GetStandingOn(CQVObject* object, CollisionInfo* info) = 0;                      // 17
    virtual QVResult GetGlobalForce(QVVector* force) = 0;                                            // 18
    virtual QVResult SetGlobalForce(const QVVector& force) = 0;                                      // 19

protected:
    ~IQVPhysics() = default;
};

// The client's physics interface: its own movement and pushes besides.
class IQVPhysicsClient : public IQVPhysics {
public:
    virtual QVResult UpdateMovement(QVMoveInfo* info) = 0;                                          // 20
    virtual QVResult MovePushObjects(CQVObject* object, const QVVector& target, CQVObject** pushList,
                                     std::uint32_t pushCount) = 0;                                   // 21
    virtual QVResult RotatePushObjects(CQVObject* object, const QVRotation& rotation, CQVObject** pushList,
                                       std::uint32_t pushCount) = 0;                                 // 22

protected:
    ~IQVPhysicsClient() = default;
};
