// Starting a session for the game's request: host, local, join or connect.
#include <cstddef>
#include <cstring>
#include <string>

#include "client/manager/client_mgr.h"
#include "client/session/client_shell.h"
#include "core/base/wide_text.h"
#include "core/errors/error_report.h"
#include "core/memory/sys_memory.h"
#include "net/manager/net_conn.h"
#include "net/manager/net_driver.h"
#include "net/manager/net_mgr.h"
#include "net/messages/message_ids.h"
#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
#include "qv_net_records.h"
#include "qv_start_game.h"
#include "server/manager/server_mgr.h"

namespace {

// StartLocalGame copies the host block into a NetHostInfo byte by byte, so size and field offsets
// must agree; a field moved in one record alone stops the build here.
static_assert(sizeof(NetHostInfo) == kStartGameHostBlockBytes, "the host block is the driver's host record");
// The game fills the block through its own view of the record.
static_assert(offsetof(NetHostInfo, port) == offsetof(QVHostSettings, port));
static_assert(offsetof(NetHostInfo, bindAddress) == offsetof(QVHostSettings, bindAddress));
static_assert(offsetof(NetHostInfo, maxConnections) == offsetof(QVHostSettings, maxConnections));
static_assert(offsetof(NetHostInfo, sessionName) == offsetof(QVHostSettings, sessionName));
static_assert(offsetof(NetHostInfo, sessionFlag) == offsetof(QVHostSettings, sessionFlag));
static_assert(offsetof(NetHostInfo, sessionValue) == offsetof(QVHostSettings, sessionValue));
// The service records are checked the same way, including the link to the next one, so that a list
// can be walked through either view.
static_assert(sizeof(NetService) == sizeof(QVServiceRecord));
static_assert(offsetof(NetService, handle) == offsetof(QVServiceRecord, handle));
static_assert(offsetof(NetService, name) == offsetof(QVServiceRecord, name));
static_assert(offsetof(NetService, next) == offsetof(QVServiceRecord, next));

constexpr const char* kStartOperation = "StartGame";
constexpr std::uint32_t kAddressWordAny = 0xFFFFFFFFu;
constexpr std::uint32_t kGuaranteed = 1;

// The game fills the names without a terminator promised.
void CopyName(char (&to)[kStartGameNameChars], const char (&from)[kStartGameNameChars]) {
    // At most kStartGameNameChars - 1 characters are taken, which leaves room for the zero: a name
    // that fills its whole array loses its last character.
    const std::size_t length = strnlen(from, kStartGameNameChars - 1);
    std::memcpy(to, from, length);
    to[length] = '\0';
}

// Refuses a bad request before anything is changed. StartShell calls it first, so the running
// session survives a refusal.
QVResult CheckRequest(const StartGameRequest* request) {
    if (!request) return sys_ReportError(kReportArgument, QV_INVALIDPARAMS, kStartOperation, " ");
    if (request->type > STARTGAME_CONNECT) {
        return sys_ReportError(kReportArgument, QV_INVALIDPARAMS, kStartOperation, "Unknown start type");
    }
    // Only 16 bits of the length go on the wire.
    if (request->connectDataLength > kStartGameMaxConnectData) {
        return sys_ReportError(kReportArgument, QV_INVALIDPARAMS, kStartOperation, "Connect data too long");
    }
    // No data at all is fine: a null pointer is refused only together with a length above 0.
    if (request->connectDataLength && !request->connectData) {
        return sys_ReportError(kReportArgument, QV_INVALIDPARAMS, kStartOperation, "Missing connect data");
    }
    return QV_OK;
}

// Joins through the driver the game has selected. The session is given the driver only after the
// join succeeded, so a failed join leaves it without one.
QVResult JoinSession(CNetMgr& netMgr, CClientShell& session, NetSession* netSession) {
    CNetDriver* const driver = netMgr.GetSelectedDriver();
    if (!driver) return sys_ReportError(kReportFailure, QV_NOTINITIALIZED, kStartOperation, " ");
    if (!netSession) return sys_ReportError(kReportFailure, QV_INVALIDPARAMS, kStartOperation, "Missing m_pNetSession");
    const QVResult joined = driver->JoinSession(netSession);
    if (joined != QV_OK) return joined;
    session.SetDriver(driver);
    return QV_OK;
}

// Looks its driver up by name, whatever driver is selected, since an address only makes sense to
// that one. The address word 0xFFFFFFFF is passed on as a flag, beside the text address.
QVResult ConnectToAddress(CNetMgr& netMgr, CClientShell& session, std::uint32_t addressWord, const char* address) {
    CNetDriver* const driver = netMgr.FindDriver("internet");
    if (!driver) return sys_ReportError(kReportFailure, QV_NOTINITIALIZED, kStartOperation, " ");
    const QVResult connected = driver->ConnectTCP(addressWord == kAddressWordAny, address);
    if (connected != QV_OK) return connected;
    session.SetDriver(driver);
    return QV_OK;
}

// Serves both the host and the local type. A host opens its session on the selected driver before
// the server is started; a local game passes a null driver and needs none selected.
QVResult StartLocalGame(CClientMgr& manager, CClientShell& session, const StartGameRequest& request,
                        const char* worldName) {
    const bool host = request.type == STARTGAME_HOST;
    CNetDriver* driver = nullptr;
    if (host) {
        driver = manager.GetNetMgr().GetSelectedDriver();
        if (!driver) return sys_ReportError(kReportFailure, QV_NOTINITIALIZED, kStartOperation, " ");
        NetHostInfo info;
        // The driver gets a copy, so whatever it writes into the record does not reach the game's
        // const request.
        std::memcpy(&info, request.hostBlock, sizeof(info));
        const QVResult hosting = driver->HostSession(&info);
        if (hosting != QV_OK) return hosting;
    }
    const QVResult started = session.StartupLocal(request, host, driver);
    if (started != QV_OK) return started;
    // An empty world name is no error: the server is running and simply has no world loaded yet.
    if (!worldName[0]) return QV_OK;
    CServerMgr* const server = session.GetLocalServer();
    const QVResult loaded = server->LoadWorldFile(worldName, kLoadServerPart | kRunWorld, manager.GetTimers().GetTime());
    if (loaded == QV_OK) return QV_OK;
    // Zeroed, so the text reads as empty if the server writes nothing into it.
    char16_t text[kServerErrorCopyUnits] = {};
    server->GetErrorString(text, kServerErrorCopyUnits);
    // The server's own code may have no text, or one that would wrap the
    // server's: the text is kept as the server's report.
    manager.SetError(QV_SERVERERROR, {WideToUtf8(std::u16string_view(text)).c_str()});
    // The caller gets the load's own code, while the manager keeps QV_SERVERERROR with the
    // server's text. The server already started is given up when StartShell drops the session.
    return sys_ReportError(kReportFailure, loaded, "CClientMgr::StartShell", "dResult");
}

QVResult StartSession(CClientMgr& manager, CClientShell& session, const StartGameRequest& request,
                      const char* worldName, const char* address) {
    // The default case takes the host and local types; CheckRequest has already refused types
    // above STARTGAME_CONNECT.
    switch (request.type) {
        case STARTGAME_JOIN:
            return JoinSession(manager.GetNetMgr(), session, request.session);
        case STARTGAME_CONNECT:
            return ConnectToAddress(manager.GetNetMgr(), session, request.addressWord, address);
        default:
            return StartLocalGame(manager, session, request, worldName);
    }
}

// The allocators are set after con_InitState has prepared the state and before con_Init runs, so
// they are in place for whatever con_Init allocates. OnConsoleVar later writes the server's values
// into this console.
void OpenServerConsole(ConsoleState& console) {
    con_InitState(&console);
    console.allocate = sys_AllocMem;
    console.deallocate = sys_FreeMem;
    con_Init(&console);
}

// Writes the message id, a 16-bit byte count and the bytes: 5 bytes of data make kMessageIdBits +
// 16 + 40 bits. It is sent with a count of 0 too, when the game gave no data.
void SendConnectData(CNetMgr& netMgr, CNetConn* connection, const StartGameRequest& request) {
    CPacketWriter writer;
    writer.WriteBits(CTS_CONNECT_DATA, kMessageIdBits);
    writer.WriteBits(request.connectDataLength, 16);
    writer.WriteData(request.connectData, request.connectDataLength * 8);
    CPacketReader packet;
    packet.FromWriter(writer);
    netMgr.Send(packet, connection, kGuaranteed);
}

}  // namespace

// Replaces the running session by a new one. The request must stay valid for the whole call: apart
// from the two names copied here, it is read in place up to the sending of the connect data.
QVResult CClientMgr::StartShell(const StartGameRequest* request) {
    const QVResult checked = CheckRequest(request);
    if (checked != QV_OK) return checked;
    // Ending or replacing a session from inside its own end, or from a call its server is making,
    // would destroy objects still in use further up the stack.
    if (endingShell_) return sys_ReportError(kReportFailure, QV_ERROR, kStartOperation, "A session is ending");
    if (shell_ && shell_->IsServerCallingIn()) {
        return sys_ReportError(kReportFailure, QV_ERROR, kStartOperation, "The session's server is calling in");
    }
    char worldName[kStartGameNameChars];
    char address[kStartGameNameChars];
    CopyName(worldName, request->worldName);
    CopyName(address, request->address);

    // From here on the old session is gone, even if the new one fails. It must end first:
    // cl_CreateServerMgr refuses to make a server while another exists.
    EndShell();
    QVOwned<CClientShell> session = qv_MakeOwned<CClientShell>(netMgr_, request->type);
    if (!session) return QV_OUTOFMEMORY;
    session->Init();
    const QVResult started = StartSession(*this, *session, *request, worldName, address);
    if (started != QV_OK) {
        // Destroyed before the default handler is set, so that the session's own clean-up cannot
        // undo that setting.
        session.reset();
        // The failed session let go of the handler; connections and stray
        // datagrams are not left without one.
        netMgr_.SetNetHandler(&defaultNetHandler_);
        return started;
    }
    // The manager takes the session over only once it has started, so shell_ never holds one that
    // failed to start.
    shell_ = std::move(session);
    ++shellStarts_;
    OpenServerConsole(serverConsole_);
    SendConnectData(netMgr_, shell_->GetConnection(), *request);
    return QV_OK;
}
