// A box object moved against one world model's polygons: stopped or slid at
// each polygon it runs into, with the collision record, the ground it ends
// on and the velocity change that follow.
#pragma once

#include <cstdint>

#include "qv_math_vector.h"
#include "world/move/move_context.h"

class CWorldModelObject;

// Passes of one sweep before it gives up and stays at the start.
inline constexpr std::uint32_t kWorldModelSweepPasses = 40;
// A blocked box is pushed out to this far in front of the plane.
inline constexpr float kPushOutClearance = 0.1f;
// The velocity left after a contact, into the surface.
inline constexpr float kContactResidualSpeed = 0.05f;

struct WorldModelSweepRequest {
    MoveCallbacks* callbacks = nullptr;
    CollisionRecord* record = nullptr;  // may be null
    const CWorldModelObject* worldModel = nullptr;
    QVVector start;
    QVVector target;
    QVVector dims;
    CQVObject* object = nullptr;
    // 1: a blocked box is pushed out along the plane normal; 0: it backs up
    // along its movement.
    std::uint8_t pushOut = 1;
};

struct WorldModelSweepResult {
    QVVector position;
    std::uint32_t contactCount = 0;
    // The node of the first polygon hit that faces up, or null.
    const WorldBspNode* standingNode = nullptr;
    QVVector force;  // only for touch-notify objects
    QVVector velocityChange;
};

void WorldModelSweep(const WorldModelSweepRequest& request, WorldModelSweepResult& result);

// Moves the object from `start` towards `position` against the world model;
// true when it met any polygon. The ground it ends on, the touches and the
// velocity change follow the contacts.
bool MoveAgainstWorldModel(QVVector& position, const QVVector& start, CQVObject& object, MoveContext& context,
                           const CWorldModelObject& model, std::uint8_t pushOut);
