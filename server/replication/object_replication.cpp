// Objects as replication items: membership and the change bits.
#include "server/replication/object_replication.h"

#include "net/replication/object_id_code.h"
#include "objects/base/object_types.h"
#include "objects/base/qv_object.h"
#include "objects/instances/model_instance.h"
#include "server/manager/server_mgr.h"
#include "server/manager/server_services.h"
#include "server/objects/server_obj_data.h"
#include "server/replication/replication_bits.h"
#include "world/parts/world_server_bsp.h"

// Tests run from cheapest veto to type checks: server data, the never-replicated flag, being in
// the world, something to show or touch, and last the model. UpdateReplication turns a change in
// this answer into an added or removed table item.
bool sm_IsReplicated(const CQVObject& object) {
    const CServerObjData* const data = sm_GetServerData(object);
    if (!data || (object.internalFlags & kServerNeverReplicated)) return false;
    if (!(object.internalFlags & kServerInWorld)) return false;
    // A physics body alone is enough to pass this step. Without one the object needs a visible,
    // shadow or solid flag, and a plain OBJTYPE_OBJECT also needs a special-effect message:
    // visible with an empty message is refused.
    if (!(object.flags & kObjHasPhysicsBody)) {
        const bool seen = object.GetType() != OBJTYPE_OBJECT || data->sfxMessage.GetLength() != 0;
        if (!seen || !(object.flags & (kObjVisible | kObjShadow | kObjSolidFlag))) return false;
    }
    if (object.GetType() == OBJTYPE_MODEL) {
        const auto* const model = dynamic_cast<const CModelInstance*>(&object);
        if (!model || !model->GetModel()) return false;
    }
    return true;
}

// The order of the steps decides the result: unguaranteed parts come off, creation and settling
// put some back, and the vetoes by network flag and type come last so nothing later can undo them.
std::uint32_t sm_FilterObjectBits(bool localClient, const CQVObject& object, std::uint32_t pending) {
    const CServerObjData* const data = sm_GetServerData(object);
    const std::uint16_t net = data ? data->netFlags : 0;
    const bool isModel = object.GetType() == OBJTYPE_MODEL;
    std::uint32_t bits = pending & kRepRecordBits & ~kRepSecondByte;
    if (!localClient) {
        // What travels unguaranteed to a remote client stays out of this record.
        if (net & kNetPosUnguaranteed) bits &= ~kRepPosition;
        if (net & kNetRotUnguaranteed) bits &= ~kRepAnyRotation;
        if (isModel && (net & kNetAnimUnguaranteed)) bits &= ~kRepAnimation;
        bits &= ~kRepUnguaranteedData;
    }
    // A restart must carry the animation with it, even where the unguaranteed flag has just
    // removed that bit.
    if (bits & kRepAnimRestart) bits |= kRepAnimation;
    // A new object needs a full placement whatever its unguaranteed flags say. Pending 0x0801
    // becomes 0x0007 here, plus kRepFlags when there are flags to send.
    if (bits & kRepNew) {
        bits &= ~kRepModelFiles;
        bits |= kRepPosition | kRepRotation;
        if ((object.flags & kObjSentFlags) || object.userFlags) bits |= kRepFlags;
    }
    if (object.flags2 & kFlags2ClientPhysics) bits &= ~(kRepPosition | kRepRotation);
    // Tests pending rather than bits, so settling brings the position back even for an object with
    // client physics.
    if (pending & kRepSettle) bits |= kRepPosition;
    if (localClient && (net & kNetSettleMarker)) bits |= kRepPosition;
    if (net & kNetNoPosition) bits &= ~kRepAnyPosition;
    if (net & kNetNoRotation) bits &= ~kRepAnyRotation;
    const ObjectType type = object.GetType();
    if (type == OBJTYPE_OBJECT || type == OBJTYPE_CAMERA || type == OBJTYPE_CONTAINER) bits &= ~kRepColour;
    if (!(object.flags2 & kFlags2DimsReplicated)) bits &= ~kRepDims;
    if (!(bits & kRepNew) && (object.internalFlags & kServerCarriedByParent)) {
        // The parent's attachment places a carried child.
        bits &= ~(kRepSettle | kRepPositionJump | kRepRotationJump | kRepPosition | kRepRotation);
    }
    return bits;
}

// Calling this again without a change does nothing. If AddItem fails the index stays
// kNoReplicationIndex, so the next call tries again.
void CServerMgr::UpdateReplication(CQVObject& object) {
    CServerObjData* const data = sm_GetServerData(object);
    if (!data || !replication_) return;
    const bool replicated = sm_IsReplicated(object);
    if (replicated && data->replicationIndex == kNoReplicationIndex) {
        const std::uint32_t id = replication_->AddItem(kReplicationObject, &object);
        if (id != kReplicationBadId) data->replicationIndex = static_cast<std::int32_t>(id);
    } else if (!replicated && data->replicationIndex != kNoReplicationIndex) {
        replication_->RemoveItem(static_cast<std::uint32_t>(data->replicationIndex));
        data->replicationIndex = kNoReplicationIndex;
    }
}

void CServerMgr::SetChangeFlags(CQVObject& object, std::uint32_t changeBits) {
    CServerObjData* const data = sm_GetServerData(object);
    if (!data) return;
    const std::uint32_t requested = changeBits;
    std::uint32_t bits = changeBits;
    if (data->netFlags & kNetNoPosition) bits &= ~kRepAnyPosition;
    if (data->netFlags & kNetNoRotation) bits &= ~kRepAnyRotation;
    // The pending marks lie above the record bits, so the unguaranteed update has its own note of
    // the change: kRepPosition alone, 0x2, is marked as 0x10002.
    if (bits & kRepAnyPosition) bits |= kRepPendingPosition;
    if (bits & kRepAnyRotation) bits |= kRepPendingRotation;
    if (bits & kRepAnyAnimation) bits |= kRepPendingAnimation;
    // Membership is settled first, so an object that has just become eligible has an index for the
    // mark below.
    UpdateReplication(object);
    if (replication_ && data->replicationIndex != kNoReplicationIndex) {
        replication_->MarkChanged(static_cast<std::uint32_t>(data->replicationIndex), bits);
    }
    // Looks at the requested bits, not the filtered ones: an object with kNetNoPosition still
    // moves on the server and can still leave the world box.
    if (!(requested & kRepPosition) || !(object.flags & kObjRemoveOutsideWorld)) return;
    if ((object.flags2 & kFlags2Listed) || !IsWorldRunning() || !IsWorldLoaded()) return;
    IWorldServerBSP* const world = sm_GetServerWorld();
    if (world && world->IsLoaded() && world->IsOutsideWorldBox(object.pos)) QueueRemoval(object);
}
