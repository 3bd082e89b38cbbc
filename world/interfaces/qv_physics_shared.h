// The bodies of the physics interface that both sides share: the main-world-
// model test, the step height held by the interface object, mass, motion
// coefficient, dims, velocity, acceleration, the force-ignore limit and what
// an object stands on. The sides derive from it (the client over
// IQVPhysicsClient, the server over IQVPhysics) and fill in the rest.
// Main thread only.
#pragma once

#include "qv_physics.h"

// Until the game sets it, the step height makes characters step downwards.
inline constexpr float kDefaultStepHeightSetting = -1.0f;

template <class Interface>
class CQVPhysicsSharedOn : public Interface {
public:
    QVResult IsWorldTreeLinkedModel(CQVObject* object) override;
    QVResult GetStepHeight(float& height) override {
        height = stepHeight_;
        return QV_OK;
    }
    QVResult SetStepHeight(float height) override {
        stepHeight_ = height;
        return QV_OK;
    }
    QVResult GetMass(CQVObject* object, float* mass) override;
    QVResult SetMass(CQVObject* object, float mass) override;
    QVResult GetMotionCoefficient(CQVObject* object, float* coefficient) override;
    QVResult SetMotionCoefficient(CQVObject* object, float coefficient) override;
    QVResult GetObjectDims(CQVObject* object, QVVector* dims) override;
    QVResult GetVelocity(CQVObject* object, QVVector* velocity) override;
    QVResult GetForceIgnoreLimit(CQVObject* object, float* limit) override;
    QVResult SetForceIgnoreLimit(CQVObject* object, float limit) override;
    QVResult GetAcceleration(CQVObject* object, QVVector* acceleration) override;
    QVResult GetStandingOn(CQVObject* object, CollisionInfo* info) override;

protected:
    ~CQVPhysicsSharedOn() = default;
    // Whether the handle names a live object of the side. The default takes
    // every handle at its word.
    virtual bool HoldsObject(const CQVObject*) const { return true; }
    bool Holds(const CQVObject* object) const { return object && HoldsObject(object); }

private:
    float stepHeight_ = kDefaultStepHeightSetting;
};

extern template class CQVPhysicsSharedOn<IQVPhysics>;
extern template class CQVPhysicsSharedOn<IQVPhysicsClient>;

using CQVPhysicsShared = CQVPhysicsSharedOn<IQVPhysics>;
using CQVPhysicsClientShared = CQVPhysicsSharedOn<IQVPhysicsClient>;

// What the object stands on, as GetStandingOn answers it.
void world_GetStandingOn(const CQVObject& object, CollisionInfo& info);
