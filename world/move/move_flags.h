// The words the shared move code reads: move flags (DoMoveObject's third
// argument), the object bits it interprets and the predicates built on them.
// Side 0 is the client, 1 the server.
#pragma once

#include <cstdint>

#include "objects/base/qv_object.h"
#include "world/sweep/shape_sweep.h"

inline constexpr std::uint8_t kMoveSideClient = 0;
inline constexpr std::uint8_t kMoveSideServer = 1;

// Move flags.
inline constexpr std::uint32_t kMoveLeaveGround = 0x01;
inline constexpr std::uint32_t kMoveReport = 0x02;
inline constexpr std::uint32_t kMoveCarry = 0x04;
// DoMoveObject takes the target as the start too, so the move has no path, and the support the
// object stood on is not restored afterwards.
inline constexpr std::uint32_t kMoveTeleport = 0x08;
inline constexpr std::uint32_t kMoveQueryNoCollision = 0x10;
inline constexpr std::uint32_t kMoveQueryBackUp = 0x20;
inline constexpr std::uint32_t kMoveNoPhysicsHook = 0x40;
// What pushed and carried objects are moved with.
inline constexpr std::uint32_t kMovePushed = kMoveLeaveGround | kMoveReport | kMoveCarry;

// Change bits a reported move hands OnObjectMoved.
inline constexpr std::uint32_t kMovedPosition = 0x002;
inline constexpr std::uint32_t kMovedTeleport = 0x200;

// flags
inline constexpr std::uint32_t kFlagClientNotSolid = 0x80;
inline constexpr std::uint32_t kFlagCollideAsBox = kObjectFlagSweepAsBox;  // world models: the box, not the BSP
inline constexpr std::uint32_t kFlagTouchSolid = 0x400;
inline constexpr std::uint32_t kFlagContact = 0x800;
inline constexpr std::uint32_t kFlagTouchNotify = 0x10000;
inline constexpr std::uint32_t kFlagGravity = 0x20000;
inline constexpr std::uint32_t kFlagNoCollision = 0x40000;
inline constexpr std::uint32_t kFlagNotCarried = 0x80000;
inline constexpr std::uint32_t kFlagBackUp = 0x100000;
inline constexpr std::uint32_t kFlagRay = 0x200000;
// flags2
inline constexpr std::uint16_t kFlags2CollisionQuery = 0x0001;
inline constexpr std::uint16_t kFlags2NeverCollidePair = 0x0020;
inline constexpr std::uint16_t kFlags2StepUp = 0x0200;
// internal flags
inline constexpr std::uint16_t kInternalBeingMoved = 0x0002;
// The same bit as kInternalNoPhysics. DoMoveObject returns on it before OnMoveBegin, so such an
// object is neither moved nor reported.
inline constexpr std::uint16_t kInternalNeverMoved = kInternalNoPhysics;

// kFlagClientNotSolid takes solidity away on the client only: flags with both it and kFlagSolid
// are solid for side 1 and not for side 0. Without kFlagSolid it changes nothing here.
inline bool IsSolidFor(std::uint32_t flags, std::uint8_t side) {
    if ((flags & kFlagSolid) == 0) return false;
    return side == kMoveSideServer || (flags & kFlagClientNotSolid) == 0;
}
// kFlagNoCollision alone does not switch collision off; being solid on this side or having one of
// the three touch bits outweighs it. When the result is false, ResolveMove puts the object
// straight at the target.
inline bool NeedsCollision(std::uint32_t flags, std::uint8_t side) {
    return IsSolidFor(flags, side) || (flags & kFlagNoCollision) == 0 ||
           (flags & (kFlagTouchSolid | kFlagContact | kFlagTouchNotify)) != 0;
}
inline bool UsesCollisionQuery(const CQVObject& object, std::uint8_t side) {
    return NeedsCollision(object.flags, side) && (object.flags2 & kFlags2CollisionQuery) != 0;
}
// Wider than IsSolidFor: an object with touch bits counts without being solid, but kFlagContact by
// itself is not enough.
inline bool CountsAsSolid(std::uint32_t flags, std::uint8_t side) {
    return IsSolidFor(flags, side) || (flags & (kFlagTouchSolid | kFlagTouchNotify)) != 0;
}
inline bool IsWorldModelKind(const CQVObject& object) {
    return object.type == OBJTYPE_WORLDMODEL || object.type == OBJTYPE_CONTAINER;
}
inline bool IsSolidWorldModel(const CQVObject& object, std::uint8_t side) {
    return IsWorldModelKind(object) && IsSolidFor(object.flags, side);
}
// A world model can pass IsSolidWorldModel and fail here: kFlagCollideAsBox makes ObjectsTouch
// skip its BSP test.
inline bool IsBspWorldModel(const CQVObject& object) {
    return IsWorldModelKind(object) && (object.flags & kFlagCollideAsBox) == 0;
}
