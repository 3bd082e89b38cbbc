/*
 * Ties the client's objects, movement code and net code to the client world, the client manager
 * and the game's shell. The object owner answers from the client BSP, the move callbacks work
 * through the manager they were built with, and packets from unknown senders are wrapped in a
 * reader for the game. The shell and the global manager may be absent, so the code tests them
 * before use and then does nothing or answers null.
 */
#include "client/manager/client_callbacks.h"

#include <cstring>

#include "client/interface/client_object_slots.h"
#include "client/manager/client_mgr.h"
#include "core/timers/timer_node.h"
#include "net/messages/message_factory.h"
#include "objects/base/object_types.h"
#include "objects/base/qv_object.h"
#include "qv_client_shell.h"
#include "world/move/move_flags.h"
#include "world/parts/world_client_bsp.h"

namespace {

QV_HOLDER(IClientShell, g_pGameShell, kClientShellName, kClientShellVersion);

// Holds no state: each answer is fetched anew from the client BSP or the manager, so it follows a
// change of world.
class CClientObjectOwner final : public IObjectOwner {
public:
    void* GetSectorData() override { return world_GetClientBSP().GetSectorData(); }
    void OnBoundsChanged(CQVObject& object) override {
        WorldSectorData* const sectors = world_GetClientBSP().GetSectorData();
        // Before the sectors are loaded there is nothing to link the object into, so the change of
        // bounds is passed over.
        if (sectors && sectors->IsLoaded()) sectors->RelinkObject(object);
    }
    IObjectWorldTree* GetWorldTree() override { return world_GetClientBSP().GetWorldTree(); }
    void OnObjectChanged(CQVObject&, std::uint32_t) override {}
    CPhysicsWorld* GetPhysicsWorld() override { return world_GetClientBSP().GetPhysicsWorld(); }
    ObjectMgr* GetObjectMgr() override { return g_pClientMgr ? &g_pClientMgr->GetObjectMgr() : nullptr; }
    // Client objects register no bodies for replication.
    std::int32_t RegisterPhysicsBody(CPhysicsRigidBody&) override { return -1; }
    void UnregisterPhysicsBody(std::int32_t) override {}
    void MarkPhysicsBodyChanged(std::int32_t, std::uint32_t) override {}
    void UpdateAttachments(CQVObject& object) override { cl_ProcessAttachments(&object); }
    void OnFlags2Changed(CQVObject& object) override {
        if (!g_pClientMgr) return;
        // Looks only at the present bit, not at whether it changed, so a repeated call asks for
        // the same add or remove again.
        if (object.flags2 & kFlags2Listed) {
            g_pClientMgr->AddSkyObject(&object);
        } else {
            g_pClientMgr->RemoveSkyObject(&object);
        }
    }
};

}  // namespace

IObjectOwner& cl_GetObjectOwner() {
    static CClientObjectOwner owner;
    return owner;
}

CollisionRecord** CClientMoveCallbacks::GetCollisionRecordSlot() { return manager_.GetTouchRecordSlot(); }

void CClientMoveCallbacks::OnTouch(CQVObject& object, CQVObject* other, const QVVector& vector, float force) {
    // The slot is read once, so the same record is used throughout the call. Without one the game
    // still hears of the touch, but with no details.
    CollisionRecord* const record = *manager_.GetTouchRecordSlot();
    if (record) {
        // Written before the game's copy is made, since that copy takes its object and vector from
        // the record. The plane and polygon handle are not set here and must already be in the
        // record.
        record->touchVector = vector;
        record->other = other;
    }
    if (!g_pGameShell) return;
    if (!record) {
        g_pGameShell->OnObjectTouch(&object, nullptr, force);
        return;
    }
    // The game's view of the record, for the call only.
    CollisionInfo touch;
    touch.plane = record->plane;
    touch.object = record->other;
    touch.poly = record->polyHandle;
    touch.extra[0] = record->touchVector.x;
    touch.extra[1] = record->touchVector.y;
    touch.extra[2] = record->touchVector.z;
    g_pGameShell->OnObjectTouch(&object, &touch, force);
}

void CClientMoveCallbacks::OnMoveEnd(MoveContext& context) {
    if (context.object) cl_ProcessAttachments(context.object);
}

bool CClientMoveCallbacks::CanPush(const MoveContext& context, CQVObject& pusher, CQVObject& object) {
    return context.pushList && &pusher == context.object && (object.internalFlags & kInternalNeverMoved) == 0;
}

IQVPhysics* CClientMoveCallbacks::GetPhysicsInterface() { return cl_GetPhysics(); }

std::uint32_t CClientMoveCallbacks::GetFrameMilliseconds() { return manager_.GetMainTimerFrameMS(); }

std::uint32_t cl_SenderAddressWord(const std::uint8_t address[4]) {
    std::uint32_t word = 0;
    if (address) std::memcpy(&word, address, sizeof(word));
    return word;
}

void CClientNetHandler::UnknownPacket(const CPacketReader& packet, const std::uint8_t address[4], std::uint16_t port) {
    cl_PassPacketToGame(packet, address, port);
}

void cl_PassPacketToGame(const CPacketReader& packet, const std::uint8_t address[4], std::uint16_t port) {
    // Tested first, so no reader is made when there is no game to take it.
    if (!g_pGameShell) return;
    IQVMessageReader* const message = CreateClientMessageReader(packet);
    if (!message) return;
    // Valid for the call only.
    message->AddRef();
    // The AddRef above and the Release below bracket this call, giving the reader a use of its own
    // while the game reads it.
    g_pGameShell->ProcessPacket(message, cl_SenderAddressWord(address), port);
    message->Release();
}
