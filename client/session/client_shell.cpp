// The session's life, its frame, its connection and its local server.
#include "client/session/client_shell.h"

#include <string>

#include "client/client_settings.h"
#include "client/commands/client_commands.h"
#include "client/manager/client_callbacks.h"
#include "client/manager/client_mgr.h"
#include "client/session/local_server.h"
#include "client/session/session_programs.h"
#include "core/base/scope_guard.h"
#include "core/base/wide_text.h"
#include "core/console/console_print.h"
#include "core/errors/error_report.h"
#include "core/startup/client_globals.h"
#include "files/resources/extension_registry.h"
#include "client/prediction/object_prediction.h"
#include "net/file_ids/file_id_table.h"
#include "net/manager/local_driver.h"
#include "net/manager/net_conn.h"
#include "net/manager/net_mgr.h"
#include "net/manager/net_settings.h"
#include "net/messages/message_ids.h"
#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
#include "qv_client_shell.h"
#include "qv_start_game.h"
#include "net/replication/client_id_table.h"
#include "sound/sound_mgr.h"
#include "server/manager/local_client.h"
#include "server/manager/server_mgr.h"

namespace {

// Runs a client session on top of the net manager. Init publishes the session and hooks it into
// its surroundings, StartupLocal builds an in-process server and joins it through a pair of local
// drivers, and Update drives each frame. Within a frame the network is pumped first, then the
// local server runs, then received messages go through the handler table, and prediction and the
// game follow. Shutdown sets shutDown_ at its start, which stops the dispatch loop and refuses new
// connections. The send methods do nothing while connection_ is null.
QV_HOLDER(IClientShell, g_pGameShell, kClientShellName, kClientShellVersion);

constexpr std::uint32_t kConnectingColour = 0xFF00FF00u;
constexpr std::uint32_t kDisconnectedColour = 0xFF6464FAu;
constexpr std::uint32_t kGuaranteed = 1;
constexpr const char* kLocalSessionName = "Drossvale Session";

constexpr LocalClientHooks kLocalClientHooks{PrepareLocalClientForWorldLoad, UnloadLocalClientWorld};

// The server's error text as the client keeps and prints it.
std::string ServerErrorText(const CServerMgr* server) {
    // Zero-filled, so without a server the view below stops at once and the result is an empty
    // string.
    char16_t text[kServerErrorCopyUnits] = {};
    if (server) server->GetErrorString(text, kServerErrorCopyUnits);
    return WideToUtf8(std::u16string_view(text));
}

// Sends a message that is nothing but its id: the bits are written, turned into a packet and sent
// guaranteed.
void SendEmpty(CNetMgr& netMgr, CNetConn* connection, std::uint8_t id) {
    if (!connection) return;
    CPacketWriter writer;
    writer.WriteBits(id, kMessageIdBits);
    CPacketReader packet;
    packet.FromWriter(writer);
    netMgr.Send(packet, connection, kGuaranteed);
}

}  // namespace

// Set by Init and cleared at the end of Shutdown, but only if it still names the session shutting
// down.
CClientShell* g_pClientShell = nullptr;

CClientShell::CClientShell(CNetMgr& netMgr, std::uint32_t startType) : netMgr_(netMgr), startType_(startType) {}

CClientShell::~CClientShell() { Shutdown(); }

// Asks the client manager rather than g_pClientShell, so a session the manager does not hold
// leaves the shared transfers, file ids and server console alone in Shutdown.
bool CClientShell::IsCurrent() const { return g_pClientMgr && g_pClientMgr->GetShell() == this; }

void CClientShell::Init() {
    cl_InitMessageHandlers(*this);
    netMgr_.SetNetHandler(this);
    g_pClientShell = this;
    cl_RegisterSessionPrograms();
    if (startType_ == STARTGAME_HOST || startType_ == STARTGAME_CONNECT) {
        assetCRC_.Init();
        GetExtensionRegistry().AddListener(&assetCRC_);
        // Remembered so that Shutdown removes the listener only where it was added; a plain local
        // game never adds it.
        listeningForCRCs_ = true;
    }
    InstallHooks();
}

void CClientShell::InstallHooks() {
    GetClientContentMgr().SetHost(this);
    sm_SetLocalClientHooks(&kLocalClientHooks);
    hooksInstalled_ = true;
}

void CClientShell::RemoveHooks() {
    if (!hooksInstalled_) return;
    hooksInstalled_ = false;
    // A newer session may have put its own in place meanwhile.
    if (g_pClientShell != this) return;
    // The host is cleared only while it is this session, so a host set by someone else stays in
    // place.
    if (GetClientContentMgr().GetHost() == this) GetClientContentMgr().SetHost(nullptr);
    sm_SetLocalClientHooks(nullptr);
}

void CClientShell::Shutdown() {
    if (shutDown_) return;
    // Set before any work, because the steps below can call into the game, which may come back
    // here; the second call then returns at once.
    shutDown_ = true;
    if (IsCurrent()) {
        GetClientContentMgr().CancelAll();
        GetFileIDTable().Clear();
        con_Term(&g_pClientMgr->GetServerConsole());
    }
    // Must come before connection_ is cleared, since SendDisconnect sends over it.
    if (netMgr_.GetConnectionCount() > 0) SendDisconnect();
    // Forgotten first: the game is not told of a disconnect it asked for,
    // and cannot start another session from inside this one's end.
    CNetConn* const connection = connection_;
    connection_ = nullptr;
    netMgr_.Disconnect(connection, 0);
    if (netMgr_.GetNetHandler() == this) netMgr_.SetNetHandler(nullptr);
    localServer_.reset();
    // UnloadWorld empties this table only when a world was loaded; here it is emptied in either
    // case.
    if (CClientObjectIDTable* const ids = g_pClientMgr ? &g_pClientMgr->GetReplicationIds() : nullptr) ids->RemoveAll();
    UnloadWorld();
    GetSoundMgr()->KillUnownedSounds();
    UnloadClientWorld();
    if (driver_) netMgr_.RemoveDriver(driver_);
    driver_ = nullptr;
    ownObjectId_ = 0xFFFF;
    ownObject_ = nullptr;
    if (listeningForCRCs_) GetExtensionRegistry().RemoveListener(&assetCRC_);
    listeningForCRCs_ = false;
    // Has to run before g_pClientShell is cleared: RemoveHooks compares against it and would
    // otherwise leave the hooks in place.
    RemoveHooks();
    if (g_pClientShell == this) g_pClientShell = nullptr;
}

QVResult CClientShell::CreateServerMgr() {
    return cl_CreateServerMgr(startType_ == STARTGAME_HOST, netMgr_.GetAppGuid(), &localServer_);
}

QVResult CClientShell::StartupLocal(const StartGameRequest& request, bool host, CNetDriver* driver) {
    host_ = host ? 1 : 0;
    const QVResult created = CreateServerMgr();
    // At this point the hosting driver has not been handed to a server yet.
    if (created != QV_OK) return created;
    CServerMgr& server = *localServer_;
    if (request.gameInfo && request.gameInfoLength) server.SetGameInfo(request.gameInfo, request.gameInfoLength);
    if (driver) server.TakeDriver(driver);
    if (!server.LoadServerObjects() || !server.Listen("local", kLocalSessionName)) {
        const std::string text = ServerErrorText(&server);
        return sys_ReportError(kReportFailure, QV_SERVERERROR, "CClientShell::StartupLocal", text.c_str());
    }
    // Set only once the server has loaded and listens; from then on a world load inherits the
    // server's world instead of opening the world file.
    local_ = 1;
    con_Printf(kConnectingColour, 1, "Connecting locally");
    driver_ = netMgr_.AddDriver("local");
    // The server's end exists because Listen("local") ran above.
    if (driver_) driver_->ConnectTo(server.FindLocalDriver());
    const std::uint32_t nowMs = g_pClientMgr ? g_pClientMgr->GetTimers().GetTime() : 0;
    // Milliseconds become seconds here: 1500 ms is passed as 1.5.
    netMgr_.Update("Client: ", static_cast<float>(nowMs) * 0.001f);
    return QV_OK;
}

// An inactive window skips only the world object update and prediction; the network, the server's
// messages and the game's own slots still run every frame.
QVResult CClientShell::Update() {
    CClientMgr* const manager = g_pClientMgr;
    const std::uint32_t nowMs = manager ? manager->GetTimers().GetTime() : 0;
    const bool active = sys_IsAppActive();
    netMgr_.Update("Client: ", static_cast<float>(nowMs) * 0.001f);
    if (localServer_ && IsServerUpdateEnabled()) {
        // Only a remote game is held while the window is inactive, and a
        // remote game has no local server: the server always runs.
        const bool hold = !active && startType_ > STARTGAME_LOCAL;
        if (localServer_->Update(hold, nowMs) != QV_OK) {
            const std::string text = ServerErrorText(localServer_.get());
            if (manager) manager->SetError(QV_SERVERERROR, {text.c_str()});
            return sys_ReportError(kReportFailure, QV_SERVERERROR | ERROR_DISCONNECT, "CClientShell::Update",
                                   text.c_str());
        }
    }
    if (active && manager) manager->UpdateWorldObjects();
    const QVResult dispatched = ProcessServerMessages();
    // The handler's code is kept and the disconnect bit added, so the caller sees both why and
    // that the session must end.
    if (dispatched != QV_OK) return dispatched | ERROR_DISCONNECT;
    if (active) UpdatePredictedObjects(*this);
    // Runs after messages and prediction, so the game works with this frame's positions.
    if (g_pGameShell) {
        g_pGameShell->PreUpdate();
        g_pGameShell->Update();
        g_pGameShell->PostUpdate();
    }
    CQVObject* const own = GetClientObject();
    if (own && own != ownObject_) ownObject_ = own;
    return QV_OK;
}

QVResult CClientShell::ProcessServerMessages() {
    CPacketReader packet;
    CNetConn* from = nullptr;
    // A handler may end the session (the game starting another from its
    // callbacks): what arrives after that is the next session's.
    while (!shutDown_ && netMgr_.GetPacket(&packet, &from)) {
        const auto id = static_cast<std::uint8_t>(packet.ReadBits(kMessageIdBits));
        // The id is cut to 8 bits and the table has 256 entries, so no received id can index past
        // its end.
        const ServerMessageHandler handler = messageHandlers_[id];
        // A message without a handler is dropped and the loop goes on with the next packet.
        if (!handler) continue;
        const QVResult result = handler(*this, packet);
        if (result != QV_OK) return result;
    }
    return QV_OK;
}

bool CClientShell::NewConnection(CNetConn* connection, bool /*isLocal*/) {
    // Refuses a second connection while one is held, and any connection once Shutdown has begun.
    if (connection_ || !connection || shutDown_) return false;
    connection_ = connection;
    // A negative setting is raised to 0 before the unsigned conversion: -5 gives 0.
    connection->SetBandwidth(static_cast<std::uint32_t>(cv::BandwidthTargetClient < 0 ? 0 : cv::BandwidthTargetClient));
    return true;
}

void CClientShell::Disconnect(CNetConn* connection, std::uint32_t reason) {
    con_Printf(kDisconnectedColour, 1, "Disconnected from server");
    // Shutdown clears connection_ before it disconnects, so a callback from its own call ends here
    // and the game hears nothing.
    if (!connection_ || connection != connection_) return;
    // Cleared before the game is told, so a command it sends from the event goes nowhere instead
    // of over the lost connection.
    connection_ = nullptr;
    if (g_pGameShell) {
        // The event is the same for every reason; only its argument tells a refusal (QV_REJECTED)
        // from any other loss (QV_OK).
        g_pGameShell->OnEvent(CLIENTSHELL_EVENT_ERROR, reason == kDisconnectRefused ? QV_REJECTED : QV_OK);
    }
}

void CClientShell::UnknownPacket(const CPacketReader& packet, const std::uint8_t address[4], std::uint16_t port) {
    cl_PassPacketToGame(packet, address, port);
}

void CClientShell::FreeUnusedResources() {
    if (g_pClientMgr) g_pClientMgr->FreeUnusedResources();
}

void CClientShell::SendServerCommand(const char* text) {
    if (!connection_) return;
    CPacketWriter writer;
    writer.WriteBits(CTS_SERVER_COMMAND, kMessageIdBits);
    // Null text goes out as an empty string, so the message keeps its shape.
    writer.WriteString(text ? text : "");
    CPacketReader packet;
    packet.FromWriter(writer);
    netMgr_.Send(packet, connection_, kGuaranteed);
}

void CClientShell::SendDisconnect() { SendEmpty(netMgr_, connection_, CTS_DISCONNECT); }

void CClientShell::SendWorldReady() { SendEmpty(netMgr_, connection_, CTS_WORLD_READY); }

CQVObject* CClientShell::GetClientObject() const {
    if (ownObjectId_ == 0xFFFF || !g_pClientMgr) return nullptr;
    return g_pClientMgr->FindObject(ownObjectId_);
}

void UnloadLocalClientWorld() {
    CClientShell* const session = g_pClientShell;
    if (!session) return;
    // A count rather than a flag, so nested calls stay marked until the outermost returns. The
    // guard lowers it on every way out, through the saved pointer, even if g_pClientShell has
    // changed meanwhile.
    ++session->serverCallsIn_;
    const QVScopeGuard returned([session] { --session->serverCallsIn_; });
    // Cleared before the unload, so GetClientObject already gives null when the game is told it
    // leaves the world.
    session->SetOwnObjectId(0xFFFF);
    session->UnloadWorld();
}

void PrepareLocalClientForWorldLoad() {
    CClientShell* const session = g_pClientShell;
    if (!session) return;
    ++session->serverCallsIn_;
    const QVScopeGuard returned([session] { --session->serverCallsIn_; });
    session->UnloadWorld();
    // Unlike UnloadLocalClientWorld, this also drops the client world data, and it leaves the own
    // object id as it is.
    session->UnloadClientWorld();
}
