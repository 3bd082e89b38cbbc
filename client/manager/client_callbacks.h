// The client's answers to the code below it: the owner of every client
// object (IObjectOwner), the movement callbacks of client objects, and the
// net handler of the client net manager while no session runs. Main thread
// only.
#pragma once

#include <cstdint>

#include "net/manager/net_handler.h"
#include "objects/base/object_owner.h"
#include "world/move/move_context.h"

class CClientMgr;

// The owner handed to om_CreateObject for every client object: a
// function-local singleton, built on first use.
IObjectOwner& cl_GetObjectOwner();

class CClientMoveCallbacks final : public MoveCallbacks {
public:
    explicit CClientMoveCallbacks(CClientMgr& manager) : manager_(manager) {}

    void OnObjectMoved(CQVObject&, std::uint32_t) override {}
    CollisionRecord** GetCollisionRecordSlot() override;
    // The current touch record (when one is set) takes the vector and the
    // other object, then the game hears of the touch.
    void OnTouch(CQVObject& object, CQVObject* other, const QVVector& vector, float force) override;
    void OnContact(CQVObject&, CQVObject&) override {}
    void OnMoveBegin(CQVObject&) override {}
    // The moved object's attachments follow it.
    void OnMoveEnd(MoveContext& context) override;
    // Only objects on the move's push list are pushed, and only by the mover.
    bool CanPush(const MoveContext& context, CQVObject& pusher, CQVObject& object) override;
    void OnPushBlocked(CQVObject&, CQVObject&) override {}
    void OnMoveTarget(const MoveContext&, const QVVector&) override {}
    bool IsServer() override { return false; }
    const char* GetClassName(CQVObject&) override { return "CLIENT-OBJECT"; }
    IQVPhysics* GetPhysicsInterface() override;
    std::uint32_t GetFrameMilliseconds() override;

private:
    CClientMgr& manager_;
};

// While no session runs: connections are refused, and datagrams from
// outside any connection go to the game (from anyone: the game reads them
// as untrusted).
class CClientNetHandler final : public CNetHandler {
public:
    bool NewConnection(CNetConn*, bool) override { return false; }
    void Disconnect(CNetConn*, std::uint32_t) override {}
    void UnknownPacket(const CPacketReader& packet, const std::uint8_t address[4], std::uint16_t port) override;
};

// A datagram from outside any connection, handed to the game's
// ProcessPacket as a reader valid for the call only; nothing without a game.
void cl_PassPacketToGame(const CPacketReader& packet, const std::uint8_t address[4], std::uint16_t port);

// The two words ProcessPacket gets for a sender: its four address bytes as
// they lie in memory, and its port.
std::uint32_t cl_SenderAddressWord(const std::uint8_t address[4]);
