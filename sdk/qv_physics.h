// "IQVPhysics.Client" and "IQVPhysics.Server": the game's physics interface
// of each side. Only its first slots exist so far: the main-world-model test
// and the step-height setting that character moves read.
#pragma once

#include "qv_registry.h"
#include "qv_result.h"

class CQVObject;

inline constexpr const char* kQVPhysicsClientName = "IQVPhysics.Client";
inline constexpr const char* kQVPhysicsServerName = "IQVPhysics.Server";

// The answers of the interface's yes-or-no queries.
inline constexpr QVResult kQVAnswerYes = 86;
inline constexpr QVResult kQVAnswerNo = 87;

class IQVPhysics : public IQVInterface {
public:
    // 0: GetClassName
    // Yes when the object is the level's main world model.
    virtual QVResult IsWorldTreeLinkedModel(CQVObject* object) = 0;  // 1
    // How high a character steps up; the move code adds 0.5.
    virtual QVResult GetStepHeight(float& height) = 0;  // 2
    virtual QVResult SetStepHeight(float height) = 0;   // 3

protected:
    ~IQVPhysics() = default;
};
