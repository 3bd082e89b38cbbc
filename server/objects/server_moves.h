// Moves of server objects through the shared move code, and attached
// children following their parent.
#pragma once

#include <cstdint>

#include "world/move/move_context.h"

class CQVObject;

// Move flags of the server's own moves.
inline constexpr std::uint32_t kVelocityMove = 5;          // leave the ground, carry
inline constexpr std::uint32_t kModelAttachmentMove = 13;  // leave the ground, carry, teleport
inline constexpr std::uint32_t kAttachmentMove = 15;       // and reported

// The server's move context for the object: the server world's tree, the
// server's callbacks, the object's blocking priority.
MoveContext sm_MakeMoveContext(CQVObject& object);
// DoMoveObject in that context; nothing without a server or its world.
// DoMoveObject in that context. Nothing without a server.
void sm_MoveObject(CQVObject& object, const QVVector& target, std::uint32_t moveFlags);
// 13 under a Model parent (its children are not reported moved: the
// clients place them on their sockets themselves), 15 under any other.
std::uint32_t sm_AttachmentMoveFlags(const CQVObject& parent);
// Places every attached child that still exists where its attachment puts
// it: the parent's transform (a model's socket or node, when the attachment
// names one) composed with the offset. The child is moved there with flags
// 13 under a Model parent, 15 under any other; a WorldModel or Container
// child is turned with DoRotateObject (pushing what it meets), any other
// takes the rotation quietly.
void sm_MoveAttachments(CQVObject& parent);
