// The server's drivers and what its net manager reports.
#include "core/errors/error_report.h"
#include "net/manager/net_driver.h"
#include "server/clients/client_dispatch.h"
#include "server/manager/server_error.h"
#include "server/manager/server_mgr.h"

bool CServerMgr::Listen(const char* driverName, const char* /*sessionName*/) {
    if (!netMgr_.AddDriver(driverName)) {
        sm_SetError(QV_ERRORINITTINGNETDRIVER, {driverName ? driverName : ""});
        return false;
    }
    sys_DebugPrint("Listening on driver: %s", driverName);
    return true;
}

CNetDriver* CServerMgr::FindLocalDriver() const { return netMgr_.FindDriver("local"); }

bool CServerMgr::TakeDriver(CNetDriver* driver) {
    CNetMgr* const owner = driver ? driver->GetNetMgr() : nullptr;
    if (!owner || owner == &netMgr_) return true;
    QVOwned<CNetDriver> taken = owner->ReleaseDriver(driver);
    if (taken && netMgr_.AdoptDriver(std::move(taken))) takenDriver_ = driver;
    return true;
}

bool CServerMgr::NewConnection(CNetConn* /*connection*/, bool /*isLocal*/) { return true; }

// The rest of a client's removal (the game told, its replication row)
// comes with the client records.
void CServerMgr::Disconnect(CNetConn* connection, std::uint32_t /*reason*/) {
    CServerClient* const client = sm_FindClientByConnection(*this, connection);
    if (!client) return;
    clients_.Remove(client->link);
    delete client;
    bandwidthRebalance_ = 1;
}

void CServerMgr::UnknownPacket(const CPacketReader& /*packet*/, const std::uint8_t* /*address*/,
                               std::uint16_t /*port*/) {}
