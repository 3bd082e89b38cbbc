// The session's table of server messages and the handlers of the join, the
// world's arrival and departure, and what the server passes on to the game.
// A remote server is not trusted: a message cut short is dropped, or ends
// the session where the session cannot go on without it.
#include <bit>
#include <cstdio>
#include <string>

#include "client/manager/client_mgr.h"
#include "client/session/client_shell.h"
#include "client/session/server_updates.h"
#include "core/console/console_print.h"
#include "core/console/console_state.h"
#include "core/errors/error_report.h"
#include "net/file_ids/file_id_table.h"
#include "net/file_ids/file_ids_message.h"
#include "net/manager/net_conn.h"
#include "net/messages/message_factory.h"
#include "net/messages/message_ids.h"
#include "net/packets/bounded_bits.h"
#include "net/packets/packet_reader.h"
#include "qv_client_shell.h"
#include "qv_content_transfer.h"
#include "qv_message.h"

namespace {

// Either holder may be null while no such interface is there, so the handlers test it before they
// call.
QV_HOLDER(IClientShell, g_pGameShell, kClientShellName, kClientShellVersion);
QV_HOLDER(IQVClientContentTransfer, g_pContentTransfer, kClientContentTransferName, kContentTransferVersion);

constexpr std::uint32_t kIdPacketColour = 0xFF6464FAu;
// The least a load message must still hold, 80 bits, tested before DoLoadWorld reads any of it.
constexpr std::uint32_t kLoadWorldBits = 64 + 16;
// Three words of position and four of rotation, so the sky takes 7 * 32 = 224 bits.
constexpr std::uint32_t kSkyWords = 7;

// Accepts the server only when its version equals kNetProtocolVersion; a message cut short fails
// the same way as a wrong version.
QVResult OnProtocolVersion(CClientShell& session, CPacketReader& message) {
    CBoundedBits bits(message);
    const std::uint32_t version = bits.Read(32);
    const std::uint32_t serverTarget = bits.Read(32);
    if (!bits.IsCut() && version == kNetProtocolVersion) {
        CNetConn* const connection = session.GetConnection();
        // The server's figure can only lower the bandwidth: 5000 against a current 8000 sets 5000,
        // while 9000 changes nothing.
        if (connection && serverTarget < connection->GetBandwidth()) connection->SetBandwidth(serverTarget);
        return QV_OK;
    }
    // Sixteen characters hold the longest 32-bit number, ten digits, and its terminator.
    char expected[16];
    char received[16];
    std::snprintf(expected, sizeof(expected), "%u", kNetProtocolVersion);
    std::snprintf(received, sizeof(received), "%u", version);
    if (g_pClientMgr) g_pClientMgr->SetError(QV_INVALIDNETVERSION, {expected, received});
    return sys_ReportError(kReportFailure, QV_INVALIDNETVERSION, "OnNetProtocolVersionPacket", received);
}

// Puts the own object id back to 0xFFFF before the world goes, so it names no object of the old
// world while that is torn down.
QVResult OnUnloadWorld(CClientShell& session, CPacketReader& /*message*/) {
    session.SetOwnObjectId(0xFFFF);
    session.UnloadWorld();
    return QV_OK;
}

QVResult OnLoadWorld(CClientShell& session, CPacketReader& message) {
    // Without its world's name there is nothing the session could load.
    if (message.GetBitsLeft() < kLoadWorldBits) {
        return sys_ReportError(kReportFailure, QV_ERROR, "OnLoadWorldPacket", "Message cut short");
    }
    // The id of the last world must not carry over. OnClientObject sets the new one, so its
    // message has to come after this one to have an effect.
    session.SetOwnObjectId(0xFFFF);
    const QVResult loaded = session.DoLoadWorld(message);
    if (loaded != QV_OK) return loaded;
    // Sent only after DoLoadWorld has succeeded; a failed load returns its own code and the server
    // hears nothing from here.
    session.SendWorldReady();
    return QV_OK;
}

// A message with fewer than 16 bits leaves the id as it was.
QVResult OnClientObject(CClientShell& session, CPacketReader& message) {
    CBoundedBits bits(message);
    const auto id = static_cast<std::uint16_t>(bits.Read(16));
    if (!bits.IsCut()) session.SetOwnObjectId(id);
    return QV_OK;
}

QVResult OnClientId(CClientShell& session, CPacketReader& message) {
    // Both fields are read before the cut test, so an id without its local byte changes nothing.
    CBoundedBits bits(message);
    const auto id = static_cast<std::uint16_t>(bits.Read(16));
    const std::uint32_t local = bits.Read(8);
    // The server names its client once; a later name is none of its own.
    if (bits.IsCut() || session.GetClientId() != kNoClientId) return QV_OK;
    session.SetClientId(id);
    session.SetLocal(local != 0);
    con_Printf(kIdPacketColour, 1, "Got ID packet (%d)", static_cast<int>(id));
    return QV_OK;
}

// The rest of the packet, and nothing before it, as the game's reader.
IQVMessageReader* GameMessageOf(const CPacketReader& message) {
    CPacketReader rest;
    // The sub-range starts at the current position, so the game counts its bits from 0. The
    // message itself is const here and its own position does not move.
    rest.InitSubRange(message, message.GetPosition(), message.GetBitsLeft());
    rest.SetPosition(0);
    return CreateClientMessageReader(rest);
}

// Hands the rest of the packet to the game. This handler's reference is taken before OnMessage and
// given back after it, so the reader stays alive for the whole call.
QVResult OnShellMessage(CClientShell& /*session*/, CPacketReader& message) {
    if (!g_pGameShell) return QV_OK;
    IQVMessageReader* const reader = GameMessageOf(message);
    if (!reader) return QV_OK;
    reader->AddRef();
    g_pGameShell->OnMessage(reader);
    reader->Release();
    return QV_OK;
}

// Works like OnShellMessage, but calls the game's effect entry, with null as its first argument.
QVResult OnSFXMessage(CClientShell& /*session*/, CPacketReader& message) {
    if (!g_pGameShell) return QV_OK;
    IQVMessageReader* const reader = GameMessageOf(message);
    if (!reader) return QV_OK;
    reader->AddRef();
    g_pGameShell->OnSFXMessage(nullptr, reader);
    reader->Release();
    return QV_OK;
}

// A zero-terminated string wholly inside the message, or false.
bool ReadWholeString(CPacketReader& message, std::string* text) {
    // A copy does the measuring, so a string that fails the test leaves the message's own position
    // where it was.
    CPacketReader measure(message);
    const std::uint32_t before = measure.GetPosition();
    const std::uint32_t length = measure.ReadString(nullptr, 0);
    // A whole string takes its characters and the zero, 8 bits each: "abc" must move the position
    // by 32 bits. One that runs into the message's end moves it by less. The sum is done in 64
    // bits so that a large length cannot wrap.
    if (std::uint64_t{measure.GetPosition() - before} != (std::uint64_t{length} + 1) * 8) return false;
    // ReadString needs room for the terminator as well; the second resize drops it from the text
    // again.
    text->resize(length + 1);
    message.ReadString(text->data(), length + 1);
    text->resize(length);
    return true;
}

QVResult OnConsoleVar(CClientShell& /*session*/, CPacketReader& message) {
    std::string name;
    std::string value;
    // The name must be read before the value, as they follow each other in the message. An empty
    // name is dropped, an empty value is allowed.
    if (!ReadWholeString(message, &name) || !ReadWholeString(message, &value) || name.empty()) return QV_OK;
    // Only the copy of the server's values: a server never sets the client's.
    if (g_pClientMgr) con_SetVarString(&g_pClientMgr->GetServerConsole(), name.c_str(), value.c_str());
    return QV_OK;
}

QVResult OnGlobalState(CClientShell& /*session*/, CPacketReader& message) {
    if (message.GetBitsLeft() < kSkyWords * 32 || !g_pClientMgr) return QV_OK;
    float words[kSkyWords];
    // The words carry the bits of a float, not an integer to convert: 0x3F800000 becomes 1.0.
    for (float& word : words) word = std::bit_cast<float>(message.ReadBits(32));
    SkyTransform& sky = g_pClientMgr->GetSkyTransform();
    sky.pos = QVVector{words[0], words[1], words[2]};
    sky.rotation = QVRotation{words[3], words[4], words[5], words[6]};
    return QV_OK;
}

QVResult OnContentTransfer(CClientShell& /*session*/, CPacketReader& message) {
    if (g_pContentTransfer) g_pContentTransfer->ProcessMessage(&message);
    return QV_OK;
}

// The message is read into a local record first, so the file id table is touched only when the
// whole read has succeeded.
QVResult OnFileIds(CClientShell& /*session*/, CPacketReader& message) {
    FileIdsMessage ids;
    if (ReadFileIdsMessage(message, &ids)) ApplyFileIdsMessage(GetFileIDTable(), ids);
    return QV_OK;
}

}  // namespace

// Clears each slot before filling any, so a session set up again keeps no old handler and an id
// not listed below has null. The clearing must stay first, or it would wipe the handlers just set.
void cl_InitMessageHandlers(CClientShell& session) {
    for (std::uint32_t id = 0; id < kServerMessageIds; ++id) session.SetMessageHandler(static_cast<std::uint8_t>(id), nullptr);
    session.SetMessageHandler(STC_PROTOCOL_VERSION, OnProtocolVersion);
    session.SetMessageHandler(STC_UNLOAD_WORLD, OnUnloadWorld);
    session.SetMessageHandler(STC_LOAD_WORLD, OnLoadWorld);
    session.SetMessageHandler(STC_CLIENT_OBJECT, OnClientObject);
    session.SetMessageHandler(STC_UPDATE, cl_OnUpdate);
    session.SetMessageHandler(STC_UNGUARANTEED_UPDATE, cl_OnUnguaranteedUpdate);
    session.SetMessageHandler(STC_CLIENT_ID, OnClientId);
    session.SetMessageHandler(STC_SHELL_MESSAGE, OnShellMessage);
    session.SetMessageHandler(STC_CONSOLE_VAR, OnConsoleVar);
    session.SetMessageHandler(STC_GLOBAL_STATE, OnGlobalState);
    session.SetMessageHandler(STC_SFX_MESSAGE, OnSFXMessage);
    session.SetMessageHandler(STC_CONTENT_TRANSFER, OnContentTransfer);
    session.SetMessageHandler(STC_FILE_IDS, OnFileIds);
}
