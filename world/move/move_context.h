// What every move of the shared move code carries: the per-move context,
// the side's callback table, and the side's record of the last collision.
//
// The client and the server each implement MoveCallbacks once; everything in
// which the sides differ goes through it. A caller builds a MoveContext on
// its stack for each move and hands it to DoMoveObject (move_object.h);
// nested moves (pushed and carried objects) build their own.
#pragma once

#include <cstdint>

#include "qv_math_rotation.h"
#include "qv_math_vector.h"
#include "world/bsp/world_bsp.h"

class CQVObject;
class CWorldTree;
class IQVPhysics;
class MoveCallbacks;

// The side's last collision: the game reads it after a move, and the client
// shell gets it with each touch.
struct CollisionRecord {
    QVPlane plane;
    CQVObject* other = nullptr;  // the object touched last
    PolyHandle polyHandle;       // (-1, -1) for none
    QVVector touchVector;        // given with the last touch notification
};

struct MoveContext {
    CWorldTree* worldTree = nullptr;
    MoveCallbacks* callbacks = nullptr;
    CQVObject* object = nullptr;
    // The mover's movement byte, or that of the move that caused this one.
    std::uint8_t pushPriority = 0;
    CQVObject** pushList = nullptr;
    std::uint32_t pushCount = 0;
    std::uint8_t side = 0;  // set by DoMoveObject from the callbacks
    // Filled by the object phase.
    QVVector start;
    QVVector target;
    QVVector delta;
    QVVector sweptMin;
    QVVector sweptMax;
    // Set by rotations: the rotation's matrix.
    const QVMatrix34* rotation = nullptr;
};

// Slot order is the table's: 0 OnObjectMoved ... 12 GetFrameMilliseconds.
class MoveCallbacks {
public:
    // After a move with kMoveReport.
    virtual void OnObjectMoved(CQVObject& object, std::uint32_t changeBits) = 0;
    // The side's pointer to its current record; DoMoveObject installs its
    // own record there for the length of the move.
    virtual CollisionRecord** GetCollisionRecordSlot() = 0;
    // Touches and collisions of objects with touch notify (flags 0x10000).
    virtual void OnTouch(CQVObject& object, CQVObject* other, const QVVector& vector, float force) = 0;
    // Something touched an object with flags 0x800.
    virtual void OnContact(CQVObject& object, CQVObject& other) = 0;
    virtual void OnMoveBegin(CQVObject& object) = 0;
    virtual void OnMoveEnd(MoveContext& context) = 0;
    virtual bool CanPush(const MoveContext& context, CQVObject& pusher, CQVObject& object) = 0;
    // A pushed object could not get out of the pusher's way.
    virtual void OnPushBlocked(CQVObject& object, CQVObject& pusher) = 0;
    // Before a resolved move.
    virtual void OnMoveTarget(const MoveContext& context, const QVVector& target) = 0;
    virtual bool IsServer() = 0;
    // For error messages.
    virtual const char* GetClassName(CQVObject& object) = 0;
    // For the collision query.
    virtual IQVPhysics* GetPhysicsInterface() = 0;
    // For the physics hook after a move.
    virtual std::uint32_t GetFrameMilliseconds() = 0;

protected:
    ~MoveCallbacks() = default;
};

// The record a move writes into, or null outside any move.
inline CollisionRecord* CurrentCollisionRecord(MoveCallbacks& callbacks) {
    CollisionRecord** const slot = callbacks.GetCollisionRecordSlot();
    return slot ? *slot : nullptr;
}

// Installs a record of the caller's as the side's current one and puts the
// previous pointer back however the caller ends.
class CollisionRecordSwap {
public:
    CollisionRecordSwap(MoveCallbacks& callbacks, CollisionRecord& mine) : slot_(callbacks.GetCollisionRecordSlot()) {
        if (!slot_) return;
        saved_ = *slot_;
        *slot_ = &mine;
    }
    ~CollisionRecordSwap() {
        if (slot_) *slot_ = saved_;
    }
    CollisionRecordSwap(const CollisionRecordSwap&) = delete;
    CollisionRecordSwap& operator=(const CollisionRecordSwap&) = delete;

private:
    CollisionRecord** slot_;
    CollisionRecord* saved_ = nullptr;
};
