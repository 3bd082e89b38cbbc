// Moving an object to a new position through the shared move code, and the
// contact tests and responses every part of it uses.
#pragma once

#include <cstdint>

#include "qv_math_vector.h"
#include "world/move/move_context.h"
#include "world/move/move_flags.h"

// Moves the object of the context to the target: straight when it takes no
// part in collision, through the collision query for characters, else
// placed and resolved against the objects it sweeps (object_phase.h);
// carries or detaches what stands on it and reports through the callbacks.
void DoMoveObject(MoveContext& context, const QVVector& target, std::uint32_t moveFlags);
// The parent's tree, callbacks and push priority for moving another object.
MoveContext MakeChildContext(const MoveContext& parent, CQVObject& object);

// For each axis b.min - a.max < -t and b.max - a.min > t: a negative t lets
// boxes up to |t| apart touch, a positive t asks for an overlap deeper than t.
bool BoxesTouch(const QVBox& a, const QVBox& b, float tolerance);
// The contact test of two objects. `boxOfB` and `boxOfA` stand for the two
// objects (the object phase passes B's box and A's swept box); a world model
// with a BSP is tested against the other's box, a ray object by its path
// from p0 to p1 against the other's box.
bool ObjectsTouch(CQVObject& a, CQVObject& b, const QVBox& boxOfB, const QVBox& boxOfA, const QVVector& p0,
                  const QVVector& p1, float tolerance);
// Touch notifications of two objects that meet without a collision.
void NotifyTouch(MoveCallbacks& callbacks, CQVObject& a, CQVObject& b);
// Two objects meeting on a plane (its normal pointing from b towards a):
// the record, the touch notifications with the force, and each object's
// velocity into the plane removed unless it outranks the other.
void CollisionResponse(MoveCallbacks& callbacks, CQVObject& a, CQVObject& b, const QVPlane& plane,
                       std::uint32_t polyIndex, std::uint32_t bspIndex);

// The object's world box, and that box shrunk by the margin on every side.
QVBox ObjectBox(const CQVObject& object);
QVBox ShrinkBox(const QVBox& box, float margin);
