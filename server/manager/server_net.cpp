// The server's drivers and what its net manager reports.
#include <cstring>

#include "core/errors/error_report.h"
#include "net/manager/net_driver.h"
#include "net/messages/message_factory.h"
#include "net/packets/packet_reader.h"
#include "qv_message.h"
#include "qv_server_shell.h"
#include "server/clients/client_dispatch.h"
#include "server/manager/server_error.h"
#include "server/manager/server_mgr.h"
#include "server/manager/server_services.h"

// A null driver name still reaches AddDriver unchanged; only the error parameter falls back to an
// empty string.
bool CServerMgr::Listen(const char* driverName, const char* /*sessionName*/) {
    if (!netMgr_.AddDriver(driverName)) {
        sm_SetError(QV_ERRORINITTINGNETDRIVER, {driverName ? driverName : ""});
        return false;
    }
    sys_DebugPrint("Listening on driver: %s", driverName);
    return true;
}

CNetDriver* CServerMgr::FindLocalDriver() const { return netMgr_.FindDriver("local"); }

// A driver that is null, has no manager or already belongs to netMgr_ needs no move. Otherwise
// ownership passes through the local holder, and takenDriver_ names the driver only once it has
// been adopted.
bool CServerMgr::TakeDriver(CNetDriver* driver) {
    CNetMgr* const owner = driver ? driver->GetNetMgr() : nullptr;
    if (!owner || owner == &netMgr_) return true;
    QVOwned<CNetDriver> taken = owner->ReleaseDriver(driver);
    if (taken && netMgr_.AdoptDriver(std::move(taken))) takenDriver_ = driver;
    return true;
}

bool CServerMgr::NewConnection(CNetConn* connection, bool isLocal) { return NewClient(connection, isLocal) != nullptr; }

void CServerMgr::Disconnect(CNetConn* connection, std::uint32_t /*reason*/) {
    CServerClient* const client = sm_FindClientByConnection(*this, connection);
    if (!client) return;
    // The connection goes as this returns: nothing more is sent on it.
    client->connection = nullptr;
    RemoveClient(*client);
}

namespace {

// A server message over the whole packet, held for the call.
template <class Call>
void OfferPacket(const CPacketReader& packet, Call&& call) {
    // The copy is rewound instead of the caller's reader, so the receiver sees the packet from its
    // start however much was already read, and the caller's position stays put.
    CPacketReader whole(packet);
    whole.SetPosition(0);
    IQVMessageReader* const message = CreateServerMessageReader(whole);
    if (!message) return;
    message->AddRef();
    call(message);
    message->Release();
}

}  // namespace

void CServerMgr::UnknownPacket(const CPacketReader& packet, const std::uint8_t* address, std::uint16_t port) {
    std::uint32_t sender = 0;
    if (address) std::memcpy(&sender, address, sizeof(sender));
    // Working from a copy keeps function and context paired even if the hook is replaced during
    // the call.
    const ServerPacketHook hook = packetHook_;
    if (hook.onPacket) {
        OfferPacket(packet, [&](IQVMessageReader* message) { hook.onPacket(hook.context, message, sender, port); });
    }
    if (IServerShell* const shell = sm_GetServerShell()) {
        OfferPacket(packet, [&](IQVMessageReader* message) { shell->ProcessPacket(message, sender, port); });
    }
}
