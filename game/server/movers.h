// The world models that move: the door, which the player opens by using it
// within reach, and the lift, which rises while a player stands on it and
// goes back down when left. Each slides between its rest position and the
// end of its travel, pushing and carrying what is in its way.
#pragma once

#include "game/server/world_inventory.h"
#include "qv_game_object.h"
#include "qv_math_vector.h"

class CQVObject;

namespace game {

enum class MoverState { kAtRest, kGoing, kAtEnd, kReturning };

class CMover : public CGameObject {
public:
    CMover(const QVVector& travel, float speed);
    ~CMover();

    std::uint32_t OnPreCreate(ObjectCreateInfo* info, float creationKind) override;
    void OnFirstUpdate() override;

    // One server frame of its motion.
    void Tick(float seconds);
    MoverState State() const { return state_; }
    // A player used it; only doors answer.
    virtual void Use(CQVObject*) {}

protected:
    // What it should do this frame: go towards the end or back to rest.
    virtual bool WantsEnd() = 0;

private:
    QVVector rest_;
    QVVector travel_;
    float speed_;
    float along_ = 0.0f;  // units travelled from rest
    bool placed_ = false;
    MoverState state_ = MoverState::kAtRest;
};

class CDoor final : public CMover {
public:
    CDoor();
    // Opens when the user is within reach of it.
    void Use(CQVObject* user) override;

protected:
    bool WantsEnd() override { return opened_; }

private:
    bool opened_ = false;
    Present present_{WorldPart::kDoor};
};

class CLift final : public CMover {
public:
    CLift();

protected:
    bool WantsEnd() override;

private:
    Present present_{WorldPart::kLift};
};

// One server frame of every mover in the world.
void TickMovers(float seconds);
// Each door the user is within reach of opens.
void UseDoorsNear(CQVObject* user);

}  // namespace game
