// The part of IQVPhysics that both sides share: the main-world-model test
// and the step height, held by the interface object.
#pragma once

#include "qv_physics.h"

// Until the game sets it, the step height makes characters step downwards.
inline constexpr float kDefaultStepHeightSetting = -1.0f;

class CQVPhysicsShared : public IQVPhysics {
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

protected:
    ~CQVPhysicsShared() = default;

private:
    float stepHeight_ = kDefaultStepHeightSetting;
};
