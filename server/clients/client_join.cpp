// Clients joining the server, going into its world and leaving again.
#include <new>

#include "core/base/hash_table.h"
#include "core/base/strings.h"
#include "core/console/console_state.h"
#include "core/errors/error_report.h"
#include "core/timers/timer_node.h"
#include "files/file_tables/server_file_mgr.h"
#include "net/file_ids/file_id_table.h"
#include "net/manager/net_settings.h"
#include "net/packets/packet_writer.h"
#include "net/transfer/server_content_mgr.h"
#include "qv_game_object.h"
#include "qv_server_shell.h"
#include "server/clients/client_messages.h"
#include "server/clients/client_states.h"
#include "server/console/server_console_state.h"
#include "server/manager/local_client.h"
#include "server/manager/server_mgr.h"
#include "server/manager/server_services.h"

// Init runs before the record gets a replication row or a place in the ring, so a failure there is
// undone by deleting the record alone. Null means that no client was added.
CServerClient* CServerMgr::NewClient(CNetConn* connection, bool isLocal) {
    // With ForceRemote set, even a local client is treated as remote and must report its world
    // ready before it enters.
    if (cv::ForceRemote) isLocal = false;
    auto* const client = new (std::nothrow) CServerClient(sm_FindFreeClientID(*this), connection, isLocal);
    if (!client) return nullptr;
    if (!client->Init(*this)) {
        delete client;
        return nullptr;
    }
    if (replication_) client->replicationRow = replication_->AddClient(isLocal ? 1 : 0, client);
    clients_.PushFront(client->link);
    // Init set the connection's bandwidth to 0, so the shares must be worked out again before the
    // new client has a rate.
    bandwidthRebalance_ = 1;
    if (sys_ShouldReport(kReportFailure)) {
        sys_DebugPrint("New client, id %d, for a total of %d.", static_cast<int>(client->id),
                       static_cast<int>(clients_.count));
    }
    return client;
}

// Takes the client out of everything that refers to it and deletes the record last. The reference
// is dead once this returns.
void CServerMgr::RemoveClient(CServerClient& client) {
    if (sys_ShouldReport(kReportFailure)) {
        // The client is still counted at this point, hence the minus one: the last of 3 clients to
        // go is reported as leaving 2.
        sys_DebugPrint("Removing client, id %d, leaving %d.", static_cast<int>(client.id),
                       static_cast<int>(clients_.count) - 1);
    }
    if (client.state != kClientLeaving) {
        if (client.state == kClientInWorld) ClientExitWorld(client);
        client.state = kClientLeaving;
    }
    // An object given to a client outside the world is let go too: the
    // object would otherwise name a record that is about to go.
    client.SetObject(*this, nullptr);
    // The shell is told while the record still exists, but after its object has been let go.
    if (IServerShell* const shell = sm_GetServerShell()) shell->OnRemoveClient(&client);
    if (replication_) replication_->RemoveClient(client.replicationRow);
    sm_ReleaseClientSounds(*this, client);
    if (client.link.IsLinked()) clients_.Remove(client.link);
    // A transfer uses the record and its connection.
    GetServerContentMgr().CancelTransfer(&client);
    delete &client;
    bandwidthRebalance_ = 1;
}

// The shell hears of it first, while the client still controls its object. The state is not
// changed here; RemoveClient and SetState set the new one after this returns.
void CServerMgr::ClientExitWorld(CServerClient& client) {
    if (IServerShell* const shell = sm_GetServerShell()) shell->OnClientExitWorld(&client);
    client.SetObject(*this, nullptr);
    CPacketWriter writer;
    sm_WriteUnloadWorld(writer);
    sm_SendToClient(*this, client, writer, true);
    if (replication_) replication_->ResetClient(client.replicationRow);
    // Sounds of the world it left are of no use to it.
    sm_ReleaseClientSounds(*this, client);
    if (client.IsLocal()) sm_UnloadLocalClientWorld();
}

bool CServerMgr::AddSavedClient(std::uint32_t clientFlags, std::uint16_t objectId, const char* name) {
    auto* const record = new (std::nothrow) ServerSavedClient();
    if (!record) return false;
    // The record owns this copy and frees it in its destructor. A null name is stored as an empty
    // text.
    record->name = DuplicateString(name ? name : "");
    if (!record->name) {
        delete record;
        return false;
    }
    record->clientFlags = clientFlags;
    record->objectId = objectId;
    savedClients_.PushBack(record->link);
    return true;
}

void CServerMgr::DropSavedClient(std::uint16_t objectId) {
    for (RingLink<ServerSavedClient>* link = savedClients_.head.next; link != &savedClients_.head; link = link->next) {
        ServerSavedClient* const record = link->item;
        if (record->objectId != objectId) continue;
        if (CQVObject* const object = FindObject(objectId)) object->internalFlags &= ~kServerAwaitsClient;
        // The link is part of the record, so the walk cannot go on after the delete. Only the
        // first record with this object id is dropped.
        savedClients_.Remove(record->link);
        delete record;
        return;
    }
}

void CServerMgr::FreeSavedClients() {
    // Takes the first record each time instead of walking, since every delete destroys the link a
    // walk would stand on.
    while (!savedClients_.IsEmpty()) {
        ServerSavedClient* const record = savedClients_.First();
        savedClients_.Remove(record->link);
        delete record;
    }
}

void sm_StartClientWorldLoad(CServerMgr& server, CServerClient& client) {
    if (!server.IsWorldRunning()) return;
    if (IServerConsoleState* const console = sm_GetServerConsole()) {
        ConsoleState* const store = console->GetConsoleState();
        // A store without a variable table sends no variables. ht_GetNext gives the element at the
        // position and moves the position on, so the loop has no step of its own.
        for (HashPos pos = store->varTable ? ht_GetFirst(store->varTable) : nullptr; pos;) {
            const auto* const variable = static_cast<const ConsoleVar*>(ht_GetData(ht_GetNext(&pos)));
            CPacketWriter writer;
            sm_WriteConsoleVar(writer, variable->name, variable->value);
            sm_SendToClient(server, client, writer, true);
        }
    }
    const CTimerNode* const gameTimer = server.GetGameTimer();
    const UsedFile* const world = server.GetCurrentWorldFile();
    CPacketWriter writer;
    // Without a game timer the time goes as 0.0, and without a world file the id is kFileIdNone.
    // FindOrAdd gives the file an id if it has none yet.
    sm_WriteLoadWorld(writer, gameTimer ? gameTimer->GetTotalSeconds() : 0.0,
                      world ? GetFileIDTable().FindOrAdd(world->GetName()) : kFileIdNone);
    sm_SendToClient(server, client, writer, true);
    client.state = kClientLoading;
    // Readiness reported for an earlier world must not let the client into this one.
    client.worldReady = 0;
    // The result is not needed: if the shell gives no object, the client stays in the loading
    // state and AdvanceConnect tries again.
    if (client.IsLocal()) sm_ClientEnterWorld(server, client);
}

QVResult sm_ClientEnterWorld(CServerMgr& server, CServerClient& client) {
    if (!client.worldReady && !client.IsLocal()) return QV_OK;
    // Goes out before the shell is asked, so each further try after a refusal sends it again.
    sm_SendGlobalState(server, client);
    IServerShell* const shell = sm_GetServerShell();
    CGameObject* const game = shell ? shell->OnClientEnterWorld(&client) : nullptr;
    // A missing shell ends here too, just like a shell that gives no object.
    if (!game) {
        sys_DebugPrint("Error: ServerShell::OnClientEnterWorld returned NULL!");
        return QV_ERROR;
    }
    // A game object without an engine object still lets the client in; it then controls nothing
    // and no saved record is dropped.
    CQVObject* const object = game->engineObject;
    client.SetObject(server, object);
    if (object) server.DropSavedClient(object->objectId);
    client.state = kClientInWorld;
    return QV_OK;
}

QVResult sm_FinishClientConnect(CServerClient* client) {
    // The pointer is looked up in the ring before its state is read, so one that is no longer a
    // client is only compared, not followed.
    if (!g_pServerMgr || !sm_IsServerClient(*g_pServerMgr, client) || client->state != kClientNew) return QV_ERROR;
    client->state = kClientConnected;
    return QV_OK;
}

std::uint16_t sm_FindFreeClientID(CServerMgr& server) {
    std::uint32_t id = 0;
    while (id < kClientIdLimit && sm_FindClientByID(server, static_cast<std::uint16_t>(id))) ++id;
    return static_cast<std::uint16_t>(id);
}

CServerClient* sm_FindClientByID(CServerMgr& server, std::uint16_t id) {
    CountedRing<CServerClient>& clients = server.GetClients();
    for (RingLink<CServerClient>* link = clients.head.next; link != &clients.head; link = link->next) {
        if (link->item->id == id) return link->item;
    }
    return nullptr;
}

// Compares addresses only, so it may be asked about a record that has already been deleted.
bool sm_IsServerClient(CServerMgr& server, const CServerClient* client) {
    if (!client) return false;
    CountedRing<CServerClient>& clients = server.GetClients();
    for (RingLink<CServerClient>* link = clients.head.next; link != &clients.head; link = link->next) {
        if (link->item == client) return true;
    }
    return false;
}

const ObjectIdEntry* sm_FindIDEntry(CServerMgr& server, std::uint16_t id) {
    return server.GetObjectIds().FindEntry(id);
}
