/*
 * Looks up replicated objects in the client or server table, with the signatures the find hook
 * expects.
 */
#include "net/messages/message_replication_hooks.h"

#include "net/replication/client_id_table.h"
#include "net/replication/server_replication_table.h"

CQVObject* msg_FindClientReplicated(void* clientTable, std::uint32_t id) {
    const auto* table = static_cast<const CClientObjectIDTable*>(clientTable);
    // The kind is tested before the cast because the item comes back untyped and is a CQVObject
    // only for this kind.
    if (!table || table->GetKind(id) != kReplicationObject) return nullptr;
    return static_cast<CQVObject*>(table->GetItem(id));
}

CQVObject* msg_FindServerReplicated(void* serverTable, std::uint32_t id) {
    const auto* table = static_cast<const CServerReplicationTable*>(serverTable);
    if (!table || table->GetItemState(id) != kReplicationObject) return nullptr;
    return static_cast<CQVObject*>(table->GetItem(id));
}
