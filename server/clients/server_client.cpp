/*
 * Keeps the server's record of one client: its name, the data it joined with, its object states,
 * its hash table, its connection state and the object it controls. Init makes a new record usable
 * and sends the opening messages, AdvanceConnect and SetState move it towards or out of the world,
 * and Term frees what it owns. Replacement buffers are mostly allocated before the old ones go, so
 * a failed allocation leaves the old value standing. The link between a client and its object is
 * kept on both sides and changed only in SetObject.
 */
#include "server/clients/server_client.h"

#include <cstring>

#include "core/base/hash_table.h"
#include "core/base/strings.h"
#include "net/file_ids/file_id_table.h"
#include "net/manager/net_conn.h"
#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
#include "objects/base/qv_object.h"
#include "server/clients/client_messages.h"
#include "server/clients/client_states.h"
#include "server/manager/server_mgr.h"
#include "server/objects/server_obj_data.h"
#include "server/server_settings.h"

CServerClient::CServerClient(std::uint16_t clientId, CNetConn* clientConnection, bool isLocal)
    : id(clientId), connection(clientConnection) {
    if (isLocal) flags |= kClientFlagLocal;
}

// False leaves the record half set up, and NewClient then deletes it. What an earlier call made is
// freed first.
bool CServerClient::Init(CServerMgr& server) {
    state = kClientNew;
    mem_Free(name_);
    name_ = DuplicateString("");
    if (!name_ || !InitObjectStates(server.GetObjectIds().GetStateCapacity())) return false;
    ht_Destroy(clientHash_);
    clientHash_ = ht_Create(kClientHashBuckets, kHashKeyValue16);
    if (!clientHash_) return false;
    // The share of the next frame gives it its rate.
    if (connection) connection->SetBandwidth(0);

    CPacketWriter version;
    sm_WriteProtocolVersion(version, static_cast<std::uint32_t>(cv::BandwidthTargetServer));
    // Sending fails without a connection, so a record that has none cannot pass Init.
    if (!sm_SendToClient(server, *this, version, true)) return false;
    CPacketWriter identity;
    sm_WriteClientId(identity, id, IsLocal());
    if (!sm_SendToClient(server, *this, identity, true)) return false;
    // A local connection shares the table and is sent nothing.
    GetFileIDTable().SendTable(connection);
    return true;
}

bool CServerClient::SetName(const char* text, std::uint32_t chars) {
    // The text need not end in a null: "Player" with 4 chars gives "Play". A null text gives an
    // empty name.
    const std::size_t length = text ? strnlen(text, chars) : 0;
    char* const copy = static_cast<char*>(mem_Alloc(length + 1));
    if (!copy) return false;
    if (length) std::memcpy(copy, text, length);
    copy[length] = '\0';
    // Freed only after the copy is made, so the text may lie inside the old name and a failed
    // allocation keeps that name.
    mem_Free(name_);
    name_ = copy;
    return true;
}

void CServerClient::Term() {
    FreeObjectStates();
    mem_Free(name_);
    name_ = nullptr;
    ht_Destroy(clientHash_);
    clientHash_ = nullptr;
    FreeClientData();
    // RemoveClient takes the record out through the ring itself; this is for one that is still
    // linked when Term runs.
    if (link.IsLinked()) link.Unlink();
}

bool CServerClient::StoreClientData(const std::uint8_t* bytes, std::uint16_t size) {
    std::uint8_t* copy = nullptr;
    // A size of 0 needs no buffer: the old data goes, the pointer becomes null and the call
    // succeeds.
    if (size != 0) {
        copy = static_cast<std::uint8_t*>(mem_Alloc(size));
        if (!copy) return false;
        std::memcpy(copy, bytes, size);
    }
    FreeClientData();
    clientData_ = copy;
    clientDataSize_ = size;
    return true;
}

bool CServerClient::ReadClientData(CPacketReader& message, std::uint16_t size) {
    std::uint8_t* copy = nullptr;
    if (size != 0) {
        copy = static_cast<std::uint8_t*>(mem_Alloc(size));
        if (!copy) return false;
        // Reads size times 8 bits, 2400 for 300 bytes. The caller checks that the message holds
        // them, as sm_HandleClientData does.
        message.ReadData(copy, std::uint32_t{size} * 8);
    }
    FreeClientData();
    clientData_ = copy;
    clientDataSize_ = size;
    return true;
}

void CServerClient::FreeClientData() {
    mem_Free(clientData_);
    clientData_ = nullptr;
    clientDataSize_ = 0;
}

void CServerClient::MarkBandwidthsChanged() {
    if (g_pServerMgr) g_pServerMgr->RequestBandwidthRebalance();
}

bool CServerClient::SetState(CServerMgr& server, std::uint32_t newState) {
    if (newState == state) return true;
    // Asking for the in-world state only starts the load. True then means that loading has begun;
    // sm_ClientEnterWorld sets the state itself when the client gets in.
    if (newState == kClientInWorld) {
        if (!server.IsWorldRunning() || !(flags & kClientFlagDataReceived)) return false;
        sm_StartClientWorldLoad(server, *this);
        return true;
    }
    // The exit runs while the state still says in world, and the new state is stored after it.
    if (state == kClientInWorld) server.ClientExitWorld(*this);
    state = newState;
    return true;
}

// Meant to be called again and again: a loading client is tried each time until it gets in. A new
// client is not moved here, as it waits for sm_FinishClientConnect.
void CServerClient::AdvanceConnect(CServerMgr& server) {
    if (state == kClientConnected) {
        if (server.IsWorldRunning() && (flags & kClientFlagDataReceived)) sm_StartClientWorldLoad(server, *this);
    } else if (state == kClientLoading) {
        sm_ClientEnterWorld(server, *this);
    }
}

void CServerClient::SetObject(CServerMgr& server, CQVObject* object) {
    if (object == controlledObject) return;
    if (CQVObject* const old = controlledObject) {
        CServerObjData* const data = sm_GetServerData(*old);
        // Cleared only if the object still names this client; another controller's claim is left
        // alone.
        if (data && data->controllingClient == this) data->controllingClient = nullptr;
    }
    if (object) {
        if (CServerObjData* const data = sm_GetServerData(*object)) {
            // One object, one controller: whoever had it lets go first, so
            // no client is left pointing at an object it does not hold.
            if (data->controllingClient && data->controllingClient != this) {
                // The nested call passes null and so goes no deeper. It also sends the former
                // controller a message that it has no object now.
                data->controllingClient->SetObject(server, nullptr);
            }
            data->controllingClient = this;
        }
    }
    controlledObject = object;
    CPacketWriter writer;
    // Sent on every change, also when the object is let go; the early return above keeps an
    // unchanged object from being sent again.
    sm_WriteClientObject(writer, object ? object->objectId : kNoClientObject);
    sm_SendToClient(server, *this, writer, true);
}

bool CServerClient::InitObjectStates(std::uint32_t count) {
    // The old states are freed first, so a failed allocation leaves the client with none. A count
    // of 0 is a success with no array.
    FreeObjectStates();
    if (count == 0) return true;
    auto* const states = static_cast<ServerObjectState*>(mem_Alloc(sizeof(ServerObjectState) * std::size_t{count}));
    if (!states) return false;
    std::memset(static_cast<void*>(states), 0, sizeof(ServerObjectState) * std::size_t{count});
    objectStates_ = states;
    objectStateCount_ = count;
    return true;
}

void CServerClient::FreeObjectStates() {
    mem_Free(objectStates_);
    objectStates_ = nullptr;
    objectStateCount_ = 0;
}

// Works in two passes, allocating everything and then swapping it in. The second pass cannot fail,
// so on false every client still has its old array and count.
bool sm_GrowObjectStates(CountedRing<CServerClient>& clients, std::uint32_t count) {
    if (clients.count == 0) return true;
    // Every new array is had before any client changes.
    auto* const grown = static_cast<ServerObjectState**>(mem_Alloc(sizeof(ServerObjectState*) * clients.count));
    if (!grown) return false;
    std::uint32_t made = 0;
    bool complete = true;
    for (RingLink<CServerClient>* link = clients.head.next; link != &clients.head; link = link->next, ++made) {
        grown[made] = nullptr;
        // The null slot tells the second pass that this client already has room enough.
        if (link->item->objectStateCount_ >= count) continue;
        grown[made] = static_cast<ServerObjectState*>(mem_Alloc(sizeof(ServerObjectState) * std::size_t{count}));
        if (!grown[made]) {
            complete = false;
            // Counts the failed slot too, which is null. If the third client fails, made becomes 3
            // and the cleanup goes over slots 0 to 2.
            ++made;
            break;
        }
    }
    if (!complete) {
        for (std::uint32_t i = 0; i < made; ++i) mem_Free(grown[i]);
        mem_Free(grown);
        return false;
    }
    std::uint32_t index = 0;
    // The ring is unchanged since the first pass, so the same walk matches each client with its
    // own slot.
    for (RingLink<CServerClient>* link = clients.head.next; link != &clients.head; link = link->next, ++index) {
        ServerObjectState* const states = grown[index];
        if (!states) continue;
        CServerClient& client = *link->item;
        const std::size_t kept = client.objectStateCount_;
        if (kept) std::memcpy(static_cast<void*>(states), client.objectStates_, sizeof(ServerObjectState) * kept);
        // Old entries keep their places and the new tail starts as zeros: growing from 100 to 150
        // copies 100 and clears 50.
        std::memset(static_cast<void*>(states + kept), 0, sizeof(ServerObjectState) * (count - kept));
        mem_Free(client.objectStates_);
        client.objectStates_ = states;
        client.objectStateCount_ = count;
    }
    mem_Free(grown);
    return true;
}
