// Changes of an object other than a move that can still run into things: a
// change of its box dimensions, grown one axis at a time with real moves,
// and a rotation that pushes what it turns into and carries what stands on
// the object.
#pragma once

#include <cstdint>
#include <vector>

#include "qv_math_transform.h"
#include "qv_math_vector.h"
#include "world/move/move_context.h"

// True when the object took the dims; else `dims` holds the dims it reached
// and the object has its old dims and position again.
bool DoSetObjectDims(MoveContext& context, QVVector& dims, bool collide, bool skipSmallChanges);
// Grows one axis (0 x, 1 y, 2 z) towards the half extent with real moves
// into the free span around the object, and re-centres it there.
void GrowAxis(MoveContext& context, float halfExtent, int axis);

// Rotates a world model or container, pushing and carrying as it turns.
void DoRotateObject(MoveContext& context, const QVRotation& rotation);
// The world-space change of the rotation: where a point moving with the
// object goes.
void RotatePushOne(MoveContext& context, CQVObject& other, const QVRigidTransform& worldChange);

struct RotateGather {
    CQVObject* rotating = nullptr;
    std::vector<CQVObject*>* found = nullptr;
};
void ObjectsInBoxCB(CQVObject& object, void* gather);
