/*
 * Gives the driver operations their default answers and creates the concrete drivers by name. Most
 * defaults report failure and leave their output parameters untouched, so a caller has to check
 * the result before reading them. A driver overrides what it supports.
 */
#include "net/manager/net_driver.h"

#include "core/base/strings.h"
#include "net/manager/local_driver.h"
#include "net/udp/udp_driver.h"

// The identity points back at its driver, and its address serves as the handle, so it has to stay
// in place for the driver's lifetime.
CNetDriver::CNetDriver() : serviceIdentity_{0, this} {}

CNetDriver::~CNetDriver() = default;

void CNetDriver::ConnectTo(CNetDriver*) {}
QVResult CNetDriver::GetServiceList(NetService**) { return QV_ERROR; }
QVResult CNetDriver::SelectService(NetServiceIdentity*) { return QV_ERROR; }
QVResult CNetDriver::GetSessionList(NetSession**, const char*) { return QV_ERROR; }
QVResult CNetDriver::StartQuery(const char*) { return QV_ERROR; }
QVResult CNetDriver::UpdateQuery() { return QV_ERROR; }
QVResult CNetDriver::GetQueryResults(NetSession**) { return QV_ERROR; }
QVResult CNetDriver::EndQuery() { return QV_ERROR; }
QVResult CNetDriver::HostSession(const NetHostInfo*) { return QV_ERROR; }
QVResult CNetDriver::JoinSession(NetSession*) { return QV_ERROR; }
QVResult CNetDriver::ReservedSlot14(std::uintptr_t) { return QV_ERROR; }
QVResult CNetDriver::GetSessionName(char16_t*, std::uint32_t) { return QV_ERROR; }
QVResult CNetDriver::GetMaxConnections(std::uint32_t*) { return QV_ERROR; }
bool CNetDriver::IsLobbyLaunched() { return false; }
bool CNetDriver::GetLobbyLaunchInfo(void**) { return false; }
QVResult CNetDriver::ReservedSlot19() { return QV_ERROR; }
bool CNetDriver::GetLocalAddress(char*, std::uint32_t, std::uint32_t*) { return false; }
// Unlike its neighbours this default succeeds, so QV_OK does not show that a connection was made.
QVResult CNetDriver::ConnectTCP(bool, const char*) { return QV_OK; }
QVResult CNetDriver::SendTo(const CPacketReader&, const char*, std::uint32_t) { return QV_ERROR; }
QVResult CNetDriver::Ping(const char*, std::uint32_t, std::uint32_t*) { return QV_ERROR; }
QVResult CNetDriver::GetPingStatus(std::uint32_t, std::uint32_t*, std::uint32_t*) { return QV_ERROR; }
QVResult CNetDriver::RemovePing(std::uint32_t) { return QV_ERROR; }
QVResult CNetDriver::OpenSocket(std::int32_t*) { return QV_ERROR; }
QVResult CNetDriver::GetOpenSocket(std::int32_t*) { return QV_ERROR; }
void CNetDriver::SetAppGuid(const std::uint8_t*) {}

void CNetDriver::SetName(const char* name) { SafeStrcpy(name_, name, sizeof(name_)); }

// The caller owns the result and still has to call Init, which is where the local driver gets its
// name. The match is exact, so "Local" gives an empty pointer, as null does.
QVOwned<CNetDriver> net_CreateDriver(const char* name) {
    if (!name) return nullptr;
    // The driver classes' operator new takes the out-of-memory exit.
    if (SafeStrcmp(name, "local") == 0) return QVOwned<CNetDriver>(new CLocalDriver);
    if (SafeStrcmp(name, "internet") == 0) return QVOwned<CNetDriver>(new CUDPDriver);
    return nullptr;
}
