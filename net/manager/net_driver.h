// The driver base: one fixed table of operations through which a net
// manager drives the local and UDP drivers. Most operations have a default
// that fails, so a driver implements only what it supports.
#pragma once

#include <cstdint>

#include "core/memory/mem.h"
#include "core/memory/owned.h"
#include "net/manager/net_records.h"
#include "qv_result.h"

class CNetConn;
class CNetMgr;
class CPacketReader;

inline constexpr std::uint32_t kNetDriverNameSize = 64;

// CNetDriver flags: the driver can send datagrams outside any connection.
inline constexpr std::uint32_t kNetDriverCanSendUnconnected = 1;

class CNetDriver {
public:
    QV_ENGINE_HEAP_OPERATORS

    CNetDriver();
    CNetDriver(const CNetDriver&) = delete;
    CNetDriver& operator=(const CNetDriver&) = delete;

    virtual ~CNetDriver();
    virtual bool Init() = 0;
    virtual void Term() = 0;
    // Once per frame, through CNetMgr::Update.
    virtual void Update() = 0;
    virtual void ConnectTo(CNetDriver* peer);
    // Prepends the driver's service records to the list.
    virtual QVResult GetServiceList(NetService** listHead);
    virtual QVResult SelectService(NetServiceIdentity* service);
    virtual QVResult GetSessionList(NetSession** list, const char* targets);
    virtual QVResult StartQuery(const char* targets);
    virtual QVResult UpdateQuery();
    virtual QVResult GetQueryResults(NetSession** list);
    virtual QVResult EndQuery();
    virtual QVResult HostSession(const NetHostInfo* info);
    virtual QVResult JoinSession(NetSession* session);
    virtual QVResult ReservedSlot14(std::uintptr_t value);
    virtual QVResult GetSessionName(char16_t* buffer, std::uint32_t size);
    virtual QVResult GetMaxConnections(std::uint32_t* count);
    virtual bool IsLobbyLaunched();
    virtual bool GetLobbyLaunchInfo(void** data);
    virtual QVResult ReservedSlot19();
    // The local address as "%d.%d.%d.%d" and the port.
    virtual bool GetLocalAddress(char* buffer, std::uint32_t size, std::uint32_t* port);
    virtual QVResult ConnectTCP(bool reopen, const char* address);
    // The packet's bits as one datagram outside any connection.
    virtual QVResult SendTo(const CPacketReader& packet, const char* host, std::uint32_t port);
    virtual QVResult Ping(const char* host, std::uint32_t port, std::uint32_t* pingId);
    virtual QVResult GetPingStatus(std::uint32_t pingId, std::uint32_t* state, std::uint32_t* time);
    virtual QVResult RemovePing(std::uint32_t pingId);
    virtual QVResult OpenSocket(std::int32_t* socket);
    virtual void SetAppGuid(const std::uint8_t guid[16]);
    // Ends the connection: the driver reports it to its manager with
    // DisconnectNotify, then deletes it.
    virtual void Disconnect(CNetConn* connection, std::uint32_t reason) = 0;
    // Bit 0 of the flags asks for guaranteed delivery.
    virtual bool SendPacket(const CPacketReader& packet, CNetConn* connection, std::uint32_t flags) = 0;
    virtual bool GetPacket(CPacketReader* packet, CNetConn** connection) = 0;
    // The socket in use, opened as OpenSocket does when there is none: a
    // hosting driver keeps its socket and its connections.
    virtual QVResult GetOpenSocket(std::int32_t* socket);

    const char* GetName() const { return name_; }
    std::uint32_t GetFlags() const { return flags_; }
    CNetMgr* GetNetMgr() const { return netMgr_; }
    void SetNetMgr(CNetMgr* netMgr) { netMgr_ = netMgr; }
    // What this driver's service records point at. The net manager matches
    // handles against it by address, never reading through a handle.
    NetServiceIdentity* GetServiceIdentity() { return &serviceIdentity_; }

protected:
    void SetName(const char* name);
    void SetFlags(std::uint32_t flags) { flags_ = flags; }

private:
    char name_[kNetDriverNameSize] = {};
    std::uint32_t flags_ = 0;
    CNetMgr* netMgr_ = nullptr;
    NetServiceIdentity serviceIdentity_;
};

// The driver of that exact name ("local" or "internet"), new and not yet
// initialised, or empty for any other name.
QVOwned<CNetDriver> net_CreateDriver(const char* name);
