/*
 * Connects the replication table to the client manager. The table calls plain functions with a
 * context pointer; these turn the context back into the manager and forward to its Create, Update
 * and RemoveReplicated, which choose a reader by the item's kind: object, sound or body. The
 * object hooks work the other way, turning an object into its replication id for writing and an id
 * into an object for reading. Both sets hold bare pointers, so the manager must outlive their use.
 */
#include "client/manager/client_replication.h"

#include "client/manager/client_mgr.h"
#include "client/objects/update_readers.h"
#include "net/messages/message_hooks.h"
#include "net/messages/message_packing.h"
#include "net/messages/message_replication_hooks.h"
#include "net/packets/packet_reader.h"
#include "objects/base/client_obj_data.h"
#include "objects/base/qv_object.h"
#include "sound/server_sounds/tracker_sounds.h"

namespace {

// The cast is right only because cl_ReplicationCallbacks stores a CClientMgr as the context; the
// object hooks store the id table there instead.
CClientMgr& ManagerOf(void* context) { return *static_cast<CClientMgr*>(context); }

void* Create(void* context, CClientShell* session, std::uint32_t id, std::uint32_t kind, CPacketReader& reader) {
    return ManagerOf(context).CreateReplicated(session, id, kind, reader);
}
bool Update(void* context, CClientShell* session, std::uint32_t id, CPacketReader& reader) {
    return ManagerOf(context).UpdateReplicated(session, id, reader);
}
bool Remove(void* context, CClientShell* session, std::uint32_t id, CPacketReader& reader) {
    return ManagerOf(context).RemoveReplicated(session, id, reader);
}

// A record that could not be read leaves the reader at the message's end,
// where the table tells a cut item from one the client chose not to make.
void* CutUnlessRead(bool ok, void* item, CPacketReader& reader) {
    if (!ok) reader.SetPosition(reader.GetLength());
    return item;
}

bool GetObjectId(void* /*context*/, CQVObject* object, std::uint32_t* id) {
    const CClientObjData* const record = object ? CClientMgr::GetClientRecord(*object) : nullptr;
    // An object without a client record or replication id has no name in messages; the result is
    // false and *id is left untouched.
    if (!record || record->replicationId == kNoReplicationId) return false;
    *id = record->replicationId;
    return true;
}

}  // namespace

ClientReplicationCallbacks cl_ReplicationCallbacks(CClientMgr& manager) {
    ClientReplicationCallbacks callbacks;
    callbacks.context = &manager;
    callbacks.create = &Create;
    callbacks.update = &Update;
    callbacks.remove = &Remove;
    return callbacks;
}

MessageObjectHooks cl_ObjectHooks(CClientMgr& manager) {
    MessageObjectHooks hooks;
    // The context is for the find hook, which searches this table. GetObjectId ignores it, as the
    // id lies in the object's own record.
    hooks.context = &manager.GetReplicationIds();
    hooks.getId = &GetObjectId;
    hooks.find = &msg_FindClientReplicated;
    return hooks;
}

// The kind comes from the caller, since the new item has no entry to ask yet. Sounds and bodies
// report through ok whether their record was read in full, so a null item alone does not count as
// a cut message. An unknown kind gives null and leaves the reader where it was.
void* CClientMgr::CreateReplicated(CClientShell* session, std::uint32_t id, std::uint32_t kind, CPacketReader& reader) {
    if (!session) session = GetShell();
    bool ok = false;
    switch (kind) {
        case kReplicationObject:
            return cl_AddObjectFromMsg(*this, session, id, reader);
        case kReplicationSound: {
            void* const item = cl_AddSoundFromMsg(session, reader, &ok);
            return CutUnlessRead(ok, item, reader);
        }
        case kReplicationBody: {
            void* const item = cl_AddBodyFromMsg(*this, reader, &ok);
            return CutUnlessRead(ok, item, reader);
        }
        default:
            return nullptr;
    }
}

bool CClientMgr::UpdateReplicated(CClientShell* session, std::uint32_t id, CPacketReader& reader) {
    if (!session) session = GetShell();
    const CClientObjectIDTable& table = GetReplicationIds();
    void* const item = table.GetItem(id);
    // The kind is taken from the table by id, and it alone makes the cast of the untyped item
    // below valid.
    switch (table.GetKind(id)) {
        case kReplicationObject:
            // An object id without an item fails the update instead of being read into nothing.
            return item && cl_UpdateObjectFromMsg(*this, session, *static_cast<CQVObject*>(item), reader);
        case kReplicationSound:
            return cl_UpdateSoundFromMsg(item, reader);
        case kReplicationBody:
            return cl_UpdateBodyFromMsg(*this, item, reader);
        default:
            return false;
    }
}

// A null session is not replaced by the current shell here, as it is in the other two: together
// with an empty reader it marks the teardown.
bool CClientMgr::RemoveReplicated(CClientShell* session, std::uint32_t id, CPacketReader& reader) {
    const CClientObjectIDTable& table = GetReplicationIds();
    void* const item = table.GetItem(id);
    // The whole table emptied: no record to read, everything goes now.
    const bool teardown = !session && reader.GetBitsLeft() == 0;
    switch (table.GetKind(id)) {
        case kReplicationObject:
            // Removing an object reads nothing from the message, and an entry whose item is
            // already gone still counts as removed.
            if (item) RemoveObject(static_cast<CQVObject*>(item));
            return true;
        case kReplicationSound:
            if (teardown) return snd_RemoveTrackerSound(item, false);
            return cl_RemoveSoundFromMsg(item, reader);
        case kReplicationBody:
            return cl_RemoveBodyFromMsg(item);
        default:
            return false;
    }
}

void CClientMgr::WriteObjectRef(CPacketWriter& writer, CQVObject* object) {
    // The hooks are built anew for each call and hold only pointers, so writing and reading name
    // objects through the same table.
    const MessageObjectHooks hooks = cl_ObjectHooks(*this);
    WritePooledObjectRef(writer, object, hooks);
}

CQVObject* CClientMgr::ReadObjectRef(CPacketReader& reader) {
    const MessageObjectHooks hooks = cl_ObjectHooks(*this);
    return ReadPooledObjectRef(reader, hooks);
}
