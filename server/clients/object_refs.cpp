// Server objects named in messages by their replication id. The item of an
// object's column is the object itself.
#include "net/messages/message_packing.h"
#include "net/replication/server_replication_table.h"
#include "objects/base/qv_object.h"
#include "server/manager/server_mgr.h"
#include "server/objects/server_obj_data.h"

namespace {

// Gives the object's column in the replication table as its id. The context is the server manager
// set in GetObjectRefHooks, and the id is written only when the answer is true.
bool GetReplicationId(void* context, CQVObject* object, std::uint32_t* id) {
    const CServerReplicationTable* const table = static_cast<CServerMgr*>(context)->GetReplicationTable();
    // An object on its way out is no longer named.
    if (!table || !object || (object->internalFlags & kServerRemoved)) return false;
    const CServerObjData* const data = sm_GetServerData(*object);
    // A negative index means that the object has no column.
    if (!data || data->replicationIndex < 0) return false;
    const auto index = static_cast<std::uint32_t>(data->replicationIndex);
    // The column must hold this very object; an index whose column now belongs to something else
    // names nothing.
    if (table->GetItemState(index) != kReplicationObject || table->GetItem(index) != object) return false;
    *id = index;
    return true;
}

CQVObject* FindReplicated(void* context, std::uint32_t id) {
    const CServerReplicationTable* const table = static_cast<CServerMgr*>(context)->GetReplicationTable();
    // The kind is tested before the cast, because the item of another kind of column need not be
    // an object.
    if (!table || table->GetItemState(id) != kReplicationObject) return nullptr;
    return static_cast<CQVObject*>(table->GetItem(id));
}

}  // namespace

// Writing and reading share these hooks, so both sides use the same numbering.
MessageObjectHooks CServerMgr::GetObjectRefHooks() { return MessageObjectHooks{this, GetReplicationId, FindReplicated}; }

void CServerMgr::WriteObjectRef(CPacketWriter& writer, CQVObject* object) {
    WritePooledObjectRef(writer, object, GetObjectRefHooks());
}

CQVObject* CServerMgr::ReadObjectRef(CPacketReader& reader) { return ReadPooledObjectRef(reader, GetObjectRefHooks()); }
