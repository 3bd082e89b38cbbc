// The server's side of the shared movement code: what a move of a server
// object reports back, and what it asks of the server.
//
// So far it answers who it is, names an object's class, gives the game
// timer's frame time, keeps the collision record, hands touches to the game
// objects, decides pushes and watches for lost objects; the links of
// standing objects, blocked pushes and the moving of attachments come with
// the rest of the server's objects.
#pragma once

#include <cstdint>

#include "world/move/move_context.h"

class CServerMoveCallbacks final : public MoveCallbacks {
public:
    void OnObjectMoved(CQVObject& object, std::uint32_t changeBits) override;
    CollisionRecord** GetCollisionRecordSlot() override { return &touchRecord_; }
    void OnTouch(CQVObject& object, CQVObject* other, const QVVector& vector, float force) override;
    void OnContact(CQVObject& object, CQVObject& other) override;
    void OnMoveBegin(CQVObject& object) override;
    void OnMoveEnd(MoveContext& context) override;
    // The object gives way to a pusher of higher priority, unless it is kept
    // out of collision filtering.
    bool CanPush(const MoveContext& context, CQVObject& pusher, CQVObject& object) override;
    void OnPushBlocked(CQVObject& object, CQVObject& pusher) override;
    // Warns of targets beyond "DebugMaxPos" from the origin.
    void OnMoveTarget(const MoveContext& context, const QVVector& target) override;
    bool IsServer() override { return true; }
    // The game class of a server object; "" for any other object.
    const char* GetClassName(CQVObject& object) override;
    IQVPhysics* GetPhysicsInterface() override { return nullptr; }
    // The game timer's frame time through "IQVTimer.Server"; 0 without one.
    std::uint32_t GetFrameMilliseconds() override;

    CollisionRecord* GetTouchRecord() const { return touchRecord_; }
    void ClearTouchRecord() { touchRecord_ = nullptr; }

private:
    CollisionRecord* touchRecord_ = nullptr;
};
