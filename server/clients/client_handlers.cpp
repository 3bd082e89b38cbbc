/*
 * Fills the server's message table and carries out what clients ask for. The dispatcher calls
 * these handlers with a reader placed just after the id. Most of them only change the client
 * record or pass the body to a service such as the shell, the console or the content transfer.
 * What they record, such as received data or world readiness, is acted on later by the client's
 * connection steps.
 */
#include "server/clients/client_handlers.h"

#include "core/memory/mem.h"
#include "net/messages/message_factory.h"
#include "net/messages/message_ids.h"
#include "net/packets/packet_reader.h"
#include "objects/base/object_id_entry.h"
#include "qv_content_transfer.h"
#include "qv_server_shell.h"
#include "server/clients/client_states.h"
#include "server/clients/sounds_done.h"
#include "server/console/server_console_state.h"
#include "server/manager/server_mgr.h"
#include "server/manager/server_services.h"

namespace {

constexpr std::uint32_t kLengthBits = 16;
constexpr std::uint32_t kDisconnectClientLeaves = 5;

}  // namespace

void sm_InitMessageHandlers(CServerMgr& server) {
    // Clearing comes first, so that an id without a handler stays null, which the dispatcher takes
    // as a message to ignore.
    for (std::uint32_t id = 0; id < kClientMessageIds; ++id) server.SetMessageHandler(static_cast<std::uint8_t>(id), nullptr);
    server.SetMessageHandler(CTS_CONNECT_DATA, sm_HandleClientData);
    server.SetMessageHandler(CTS_DISCONNECT, sm_HandleDisconnect);
    server.SetMessageHandler(CTS_BANDWIDTH, sm_HandleBandwidth);
    server.SetMessageHandler(CTS_SOUNDS_DONE, sm_HandleSoundsDone);
    server.SetMessageHandler(CTS_WORLD_READY, sm_HandleWorldReady);
    server.SetMessageHandler(CTS_SERVER_COMMAND, sm_HandleServerCommand);
    server.SetMessageHandler(CTS_SHELL_MESSAGE, sm_HandleShellMessage);
    server.SetMessageHandler(CTS_CONTENT_TRANSFER, sm_HandleContentTransfer);
}

// The data is taken once, while the client waits for it: a copy sent again
// would replay the game's admission in any state. A body shorter than its
// length (or without a whole length) is not made up with zeros.
std::int32_t sm_HandleClientData(CServerMgr& /*server*/, CPacketReader& message, CServerClient* client) {
    if (!client || client->state != kClientNew || (client->flags & kClientFlagDataReceived)) return 0;
    if (message.GetBitsLeft() < kLengthBits) return 0;
    const auto size = static_cast<std::uint16_t>(message.ReadBits(kLengthBits));
    // A size of 10 needs 80 bits. With 72 left the message is dropped and the received flag stays
    // clear, so a whole one sent later is still taken.
    if (message.GetBitsLeft() < std::uint32_t{size} * 8) return 0;
    if (!client->ReadClientData(message, size)) return 0;
    // Set only once the data is stored, and before the shell is told. The world load waits for
    // this flag as well as for the state.
    client->flags |= kClientFlagDataReceived;
    if (IServerShell* const shell = sm_GetServerShell()) shell->OnAddClient(client);
    return 0;
}

std::int32_t sm_HandleDisconnect(CServerMgr& server, CPacketReader& /*message*/, CServerClient* client) {
    if (client && client->connection) server.GetNetMgr().Disconnect(client->connection, kDisconnectClientLeaves);
    return 0;
}

std::int32_t sm_HandleBandwidth(CServerMgr& server, CPacketReader& message, CServerClient* client) {
    if (!client) return 0;
    // A rate of 7 means 56000 bits per second. The largest, 65535, gives 524280000, which still
    // fits 32 bits.
    const std::uint32_t rate = message.ReadBits(kLengthBits) * kClientRateUnit;
    // A repeated rate changes nothing, so it asks for no new sharing of the bandwidth.
    if (rate != client->requestedBandwidth) {
        client->requestedBandwidth = rate;
        server.RequestBandwidthRebalance();
    }
    // The same reader goes on from behind the rate, so the rest of the body is read as a list of
    // finished sounds.
    if (!message.IsAtEnd()) sm_HandleSoundsDone(server, message, client);
    return 0;
}

std::int32_t sm_HandleSoundsDone(CServerMgr& server, CPacketReader& message, CServerClient* client) {
    if (!client) return 0;
    sm_ReadFinishedSounds(message, [&](std::uint16_t id) {
        // An id may be unknown by now or stand for something other than a sound; such ids are
        // skipped and the rest of the list still counts.
        const ObjectIdEntry* const entry = sm_FindIDEntry(server, id);
        if (entry && entry->kind == kObjectIdSound) sm_TrackerDoneForClient(server, *client, entry->item);
    });
    return 0;
}

std::int32_t sm_HandleWorldReady(CServerMgr& /*server*/, CPacketReader& /*message*/, CServerClient* client) {
    // Only a mark: sm_ClientEnterWorld tests it when the loading client is next advanced, and each
    // new world load clears it.
    if (client) client->worldReady = 1;
    return 0;
}

// Console lines are the local player's alone.
std::int32_t sm_HandleServerCommand(CServerMgr& /*server*/, CPacketReader& message, CServerClient* client) {
    if (!client || !client->IsLocal()) return 0;
    // The length is measured on a copy of the reader, leaving the message at the start of the
    // string for the real read below. The extra byte holds the terminator.
    CPacketReader measure(message);
    const std::uint32_t length = measure.ReadString(nullptr, 0);
    auto* const line = static_cast<char*>(mem_Alloc(std::size_t{length} + 1));
    if (!line) return 0;
    message.ReadString(line, length + 1);
    if (IServerConsoleState* const console = sm_GetServerConsole()) {
        sm_ExecuteServerCommand(console->GetConsoleState(), line);
    }
    mem_Free(line);
    return 0;
}

std::int32_t sm_HandleShellMessage(CServerMgr& /*server*/, CPacketReader& message, CServerClient* client) {
    IServerShell* const shell = sm_GetServerShell();
    if (!client || !shell) return 0;
    IQVMessageReader* const reader = CreateServerMessageReader(message);
    if (!reader) return 0;
    // This reference keeps the reader alive through the shell's call, even if the shell takes and
    // drops one of its own; the release afterwards gives it up.
    reader->AddRef();
    shell->OnMessage(client, reader);
    reader->Release();
    return 0;
}

std::int32_t sm_HandleContentTransfer(CServerMgr& /*server*/, CPacketReader& message, CServerClient* client) {
    IQVServerContentTransfer* const transfer = sm_GetServerContentTransfer();
    if (client && transfer) transfer->ProcessClientMessage(client, &message);
    return 0;
}
