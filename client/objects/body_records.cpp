// Physics bodies the server replicates: the client's copy of an object's
// body, found through its owner, follows the server's state.
#include "client/manager/client_mgr.h"
#include "client/objects/record_bits.h"
#include "client/objects/update_readers.h"
#include "core/timers/timer_node.h"
#include "net/messages/message_hooks.h"
#include "net/replication/object_id_code.h"
#include "objects/base/object_types.h"
#include "objects/instances/model_instance.h"
#include "world/bsp/world_model_object.h"
#include "world/physics/physics_bits.h"
#include "world/physics/rigid_body.h"

namespace {

// The state records read straight off the message.
class CRecordBodyBits final : public IPhysicsBitReader {
public:
    explicit CRecordBodyBits(CPacketReader& reader) : reader_(reader) {}
    std::uint32_t ReadBits(std::uint32_t n) override { return reader_.ReadBits(n); }
    void ReadData(void* buffer, std::uint32_t n) override { reader_.ReadData(buffer, n); }
    std::uint32_t GetBitsLeft() const override { return reader_.GetBitsLeft(); }

private:
    CPacketReader& reader_;
};

// The body the record names, with one reference; null for none.
CPhysicsRigidBody* BodyOf(CQVObject* owner, bool hasNode, std::uint32_t node) {
    if (!owner) return nullptr;
    switch (owner->type) {
        case OBJTYPE_MODEL:
            // Past the model's bodies: no item, and the update goes on.
            return static_cast<CModelInstance*>(owner)->GetNodeRigidBody(hasNode ? node : 0);
        case OBJTYPE_WORLDMODEL:
        case OBJTYPE_CONTAINER:
            if (auto* const worldModel = dynamic_cast<CWorldModelObject*>(owner)) {
                if (worldModel->rigidBody) worldModel->rigidBody->AddRef();
                return worldModel->rigidBody;
            }
            return nullptr;
        default:
            return nullptr;
    }
}

}  // namespace

void* cl_AddBodyFromMsg(CClientMgr& /*manager*/, CPacketReader& reader, bool* ok) {
    RecordBits bits(reader);
    *ok = false;
    CQVObject* owner = nullptr;
    if (bits.Flag()) {
        if (!bits.Ok()) return nullptr;
        const std::uint32_t id = ReadReplicationId(reader);
        if (id == kReplicationBadId) return nullptr;
        const MessageObjectHooks& hooks = msg_GetObjectHooks(MessageFamily::Client);
        owner = hooks.find ? hooks.find(hooks.context, id) : nullptr;
    }
    const bool hasNode = bits.Flag();
    const std::uint32_t node = hasNode ? bits.Take(16) : 0;
    if (!bits.Ok()) return nullptr;

    CPhysicsRigidBody* const body = BodyOf(owner, hasNode, node);
    CRecordBodyBits state(reader);
    if (!body) {
        *ok = SkipRigidBodyNetState(state);
        return nullptr;
    }
    const std::uint32_t start = reader.GetPosition();
    if (!body->ReadNetInitial(state)) {
        body->Release();
        // A state the body refuses is still stepped over, so the list reads on.
        reader.SetPosition(start);
        *ok = SkipRigidBodyNetState(state);
        return nullptr;
    }
    *ok = true;
    // The reference GetNodeRigidBody (or AddRef) took is the item's.
    return body;
}

bool cl_UpdateBodyFromMsg(CClientMgr& manager, void* item, CPacketReader& reader) {
    CRecordBodyBits state(reader);
    auto* const body = static_cast<CPhysicsRigidBody*>(item);
    if (!body) return SkipRigidBodyNetState(state);
    const CTimerNode* const timer = manager.GetMainTimer();
    return body->ReadNetUpdate(state, timer ? timer->GetFrameMS() : 0);
}

bool cl_RemoveBodyFromMsg(void* item) {
    if (auto* const body = static_cast<CPhysicsRigidBody*>(item)) body->Release();
    return true;
}
