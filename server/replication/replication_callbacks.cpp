// The server's callbacks of the replication table's three item kinds.
#include "net/replication/server_replication_table.h"
#include "objects/base/qv_object.h"
#include "server/manager/server_mgr.h"
#include "server/replication/body_replication.h"
#include "server/replication/object_replication.h"
#include "server/sounds/tracker_records.h"
#include "world/physics/rigid_body.h"

namespace {

// The context is the server pointer that sm_InstallReplicationCallbacks stores, so both must keep
// the same type.
CServerMgr& ServerOf(void* context) { return *static_cast<CServerMgr*>(context); }

// The cast from the table's untyped item holds only for ids of the object kind, which
// UpdateReplication adds as CQVObject pointers. Gives null without a table.
CQVObject* ObjectItem(void* context, std::uint32_t id) {
    CServerReplicationTable* const table = ServerOf(context).GetReplicationTable();
    return table ? static_cast<CQVObject*>(table->GetItem(id)) : nullptr;
}

// Uses the same test as UpdateReplication, so the table and the membership code cannot disagree
// about an object.
bool ObjectRelevant(void* context, std::uint32_t /*row*/, std::uint32_t id, std::uint32_t /*flags*/) {
    const CQVObject* const object = ObjectItem(context, id);
    return object && sm_IsReplicated(*object);
}

std::uint32_t ObjectChanges(void* context, std::uint32_t row, std::uint32_t id, std::uint32_t flags) {
    const CQVObject* const object = ObjectItem(context, id);
    if (!object) return 0;
    // The table needs no null test here, since ObjectItem finds an object only through it.
    return sm_FilterObjectBits(ServerOf(context).GetReplicationTable()->GetClientFlag(row) != 0, *object, flags);
}

std::uint32_t ObjectUpdate(void* context, std::uint32_t row, std::uint32_t id, std::uint32_t /*changes*/,
                           CPacketWriter& writer) {
    CQVObject* const object = ObjectItem(context, id);
    if (!object) return 0;
    // The record filters the entry's own bits: it needs the pending marks
    // the table's filtered changes no longer carry.
    CServerMgr& server = ServerOf(context);
    const std::uint32_t pending = server.GetReplicationTable()->GetEntryFlags(row, id);
    // The returned marks are those that stay pending for this row; a missing item above returns 0
    // and keeps none.
    return sm_WriteObjectChange(server, row, *object, pending, writer);
}

std::uint32_t ObjectAddition(void* context, std::uint32_t row, std::uint32_t id, CPacketWriter& writer) {
    CQVObject* const object = ObjectItem(context, id);
    return object ? sm_WriteObjectCreation(ServerOf(context), row, *object, writer) : 0;
}

// Takes the table's changes as they are, unlike ObjectUpdate, and returns 0 because a body leaves
// no marks pending.
std::uint32_t BodyUpdate(void* context, std::uint32_t /*row*/, std::uint32_t id, std::uint32_t changes,
                         CPacketWriter& writer) {
    CServerReplicationTable* const table = ServerOf(context).GetReplicationTable();
    const auto* const body = table ? static_cast<const CPhysicsRigidBody*>(table->GetItem(id)) : nullptr;
    if (body) sm_WritePhysicsBodyState(*body, changes, writer);
    return 0;
}

std::uint32_t BodyAddition(void* context, std::uint32_t row, std::uint32_t id, CPacketWriter& writer) {
    sm_WritePhysicsBodyCreation(ServerOf(context), row, id, writer);
    return 0;
}

// Holds a body back for a row while its owner is still pending there, so the answer can differ
// between clients.
bool BodyDeferred(void* context, std::uint32_t row, std::uint32_t id) {
    return sm_IsBodyOwnerPending(ServerOf(context), row, id);
}

}  // namespace

// The replication table must exist before this is called; without one no callbacks are installed
// and nothing reports it.
void sm_InstallReplicationCallbacks(CServerMgr& server) {
    CServerReplicationTable* const table = server.GetReplicationTable();
    if (!table) return;
    ReplicationKindCallbacks objects;
    objects.context = &server;
    objects.isRelevant = ObjectRelevant;
    objects.getChanges = ObjectChanges;
    objects.writeUpdate = ObjectUpdate;
    objects.writeAddition = ObjectAddition;
    table->SetKindCallbacks(kReplicationObject, objects);

    table->SetKindCallbacks(kReplicationSound, sm_TrackerCallbacks(server));

    // Bodies set no isRelevant and no getChanges, so those two keep the defaults of
    // ReplicationKindCallbacks. They are the only kind filled in here that sets isDeferred.
    ReplicationKindCallbacks bodies;
    bodies.context = &server;
    bodies.writeUpdate = BodyUpdate;
    bodies.writeAddition = BodyAddition;
    bodies.isDeferred = BodyDeferred;
    table->SetKindCallbacks(kReplicationBody, bodies);
}
