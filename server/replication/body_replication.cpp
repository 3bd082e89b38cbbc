// Physics bodies as replication items (kind 2): registration through the
// object owner and the records of a body.
#include "net/packets/packet_writer.h"
#include "net/replication/object_id_code.h"
#include "objects/base/qv_object.h"
#include "server/manager/server_mgr.h"
#include "server/objects/server_obj_data.h"
#include "server/replication/body_replication.h"
#include "server/replication/replication_bits.h"
#include "world/physics/physics_bits.h"
#include "world/physics/rigid_body.h"

namespace {

// Lets a body write its state through the physics interface straight into a packet. It holds only
// a reference, so the packet writer must outlive it.
class CPacketBitWriter final : public IPhysicsBitWriter {
public:
    explicit CPacketBitWriter(CPacketWriter& writer) : writer_(writer) {}
    void WriteBits(std::uint32_t value, std::uint32_t n) override { writer_.WriteBits(value, n); }
    void WriteData(const void* buffer, std::uint32_t n) override { writer_.WriteData(buffer, n); }

private:
    CPacketWriter& writer_;
};

// Null both for a body without an owner and for an owner that is not a CQVObject; the callers
// treat the two alike.
CQVObject* OwnerObject(const CPhysicsRigidBody& body) { return dynamic_cast<CQVObject*>(body.GetOwner()); }

// The sign is tested before the cast, since a negative index would turn into a huge unsigned one.
// The kind is tested too, so an index that now belongs to an object is never removed or marked as
// a body.
bool IsBodyItem(const CServerReplicationTable& table, std::int32_t index) {
    return index >= 0 && table.GetItemState(static_cast<std::uint32_t>(index)) == kReplicationBody &&
           table.GetItem(static_cast<std::uint32_t>(index)) != nullptr;
}

}  // namespace

std::int32_t CServerMgr::RegisterPhysicsBody(CPhysicsRigidBody& body) {
    if (!replication_) return kNoReplicationIndex;
    if (CQVObject* const owner = OwnerObject(body)) {
        // The owner is updated first and its index read afterwards. The flag is set only on an
        // owner that has server data but still no index after that update.
        UpdateReplication(*owner);
        const CServerObjData* const data = sm_GetServerData(*owner);
        if (data && data->replicationIndex == kNoReplicationIndex) owner->SetFlags(owner->flags | kObjHasPhysicsBody);
    }
    const std::uint32_t id = replication_->AddItem(kReplicationBody, &body);
    return id == kReplicationBadId ? kNoReplicationIndex : static_cast<std::int32_t>(id);
}

void CServerMgr::UnregisterPhysicsBody(std::int32_t replicationIndex) {
    if (replication_ && IsBodyItem(*replication_, replicationIndex)) {
        replication_->RemoveItem(static_cast<std::uint32_t>(replicationIndex));
    }
}

void CServerMgr::MarkPhysicsBodyChanged(std::int32_t replicationIndex, std::uint32_t bits) {
    if (replication_ && IsBodyItem(*replication_, replicationIndex)) {
        replication_->MarkChanged(static_cast<std::uint32_t>(replicationIndex), bits);
    }
}

void sm_WritePhysicsBodyCreation(CServerMgr& server, std::uint32_t row, std::uint32_t id, CPacketWriter& writer) {
    const CServerReplicationTable* const table = server.GetReplicationTable();
    // The id must be that of a body item, because the table's untyped pointer is cast here without
    // looking at the item's kind.
    const auto* const body = table ? static_cast<const CPhysicsRigidBody*>(table->GetItem(id)) : nullptr;
    if (!body) return;
    CQVObject* const owner = OwnerObject(*body);
    server.WriteObjectRef(writer, owner);
    // A model owner with node 5 gives a 1 bit and then 5 in 16 bits; node 0, another type of owner
    // or no owner gives a single 0 bit.
    if (owner && owner->GetType() == OBJTYPE_MODEL && body->GetNodeIndex() != 0) {
        writer.WriteBits(1, 1);
        writer.WriteBits(body->GetNodeIndex(), 16);
    } else {
        writer.WriteBits(0, 1);
    }
    sm_WritePhysicsBodyState(*body, table->GetEntryFlags(row, id), writer);
}

void sm_WritePhysicsBodyState(const CPhysicsRigidBody& body, std::uint32_t changes, CPacketWriter& writer) {
    CPacketBitWriter bits(writer);
    body.WriteNetState(changes, bits);
}

bool sm_IsBodyOwnerPending(const CServerMgr& server, std::uint32_t row, std::uint32_t id) {
    const CServerReplicationTable* const table = server.GetReplicationTable();
    if (!table || table->GetItemState(id) != kReplicationBody) return false;
    const auto* const body = static_cast<const CPhysicsRigidBody*>(table->GetItem(id));
    const CQVObject* const owner = body ? OwnerObject(*body) : nullptr;
    // A body without an owner has nothing to wait for and is not held back.
    if (!owner) return false;
    const CServerObjData* const data = sm_GetServerData(*owner);
    // This test must come before the next line, which uses the index to look up the row's entry.
    if (!data || data->replicationIndex == kNoReplicationIndex) return true;
    return !table->IsEntryLive(row, static_cast<std::uint32_t>(data->replicationIndex));
}
