// The server's side of the shared movement code: what a move of a server
// object reports back, and what it asks of the server. It keeps the
// collision record, hands touches and blocked pushes to the game objects,
// links an object to the contact object it touches (and breaks those links
// as it moves again), moves attached children after their parent, decides
// pushes and watches for lost objects.
#pragma once

#include <cstdint>

#include "world/move/move_context.h"

class CServerMoveCallbacks final : public MoveCallbacks {
public:
    void OnObjectMoved(CQVObject& object, std::uint32_t changeBits) override;
    CollisionRecord** GetCollisionRecordSlot() override { return &touchRecord_; }
    void OnTouch(CQVObject& object, CQVObject* other, const QVVector& vector, float force) override;
    // The object touched a contact object (flags 0x800): a contact link
    // from that object to this one, and the object's movement runs again.
    void OnContact(CQVObject& object, CQVObject& support) override;
    // The object's contact links break.
    void OnMoveBegin(CQVObject& object) override;
    // The object's attachments follow it.
    void OnMoveEnd(MoveContext& context) override;
    // The object gives way to a pusher of higher priority, unless it is kept
    // out of collision filtering.
    bool CanPush(const MoveContext& context, CQVObject& pusher, CQVObject& object) override;
    // Told to the object's game object as a crush by the pusher.
    void OnPushBlocked(CQVObject& object, CQVObject& pusher) override;
    // Warns of targets beyond "DebugMaxPos" from the origin.
    void OnMoveTarget(const MoveContext& context, const QVVector& target) override;
    bool IsServer() override { return true; }
    // The game class of a server object; "" for any other object.
    const char* GetClassName(CQVObject& object) override;
    // "IQVPhysics.Server"; null while none is registered.
    IQVPhysics* GetPhysicsInterface() override;
    // The game timer's frame time through "IQVTimer.Server"; 0 without one.
    std::uint32_t GetFrameMilliseconds() override;

    CollisionRecord* GetTouchRecord() const { return touchRecord_; }
    void ClearTouchRecord() { touchRecord_ = nullptr; }

private:
    CollisionRecord* touchRecord_ = nullptr;
};
