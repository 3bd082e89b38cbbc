// The net manager: one per side. It owns the drivers, lists the accepted
// connections, queues those that arrived before anybody could take them,
// and reports to its net handler. Every engine message leaves through Send
// and arrives through GetPacket, which also feed the connections'
// statistics windows. Main thread only.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "core/memory/owned.h"
#include "net/manager/net_records.h"
#include "net/packets/ptr_array.h"
#include "qv_result.h"

class CNetConn;
class CNetDriver;
class CNetHandler;
class CPacketReader;
struct ConnStats;

inline constexpr std::uint32_t kNetGuidSize = 16;
inline constexpr std::uint32_t kNetLabelSize = 64;

class CNetMgr {
public:
    CNetMgr();
    ~CNetMgr();
    CNetMgr(const CNetMgr&) = delete;
    CNetMgr& operator=(const CNetMgr&) = delete;

    // Dropped count 0, empty label, zero GUID handed to every driver, no
    // selected driver.
    bool Init();
    // Removes every driver (their connections are reported gone), forgets
    // the handler and the queued connections.
    void Term();

    // "local" or "internet" (exact case); null for any other name or when
    // the driver's Init fails.
    CNetDriver* AddDriver(const char* name);
    // Takes over a driver built elsewhere: sets its manager, runs its Init
    // (a failing driver is deleted and null returned), appends it and gives
    // it the application GUID. The manager owns its drivers until
    // RemoveDriver, RemoveAllDrivers, Term or its destructor deletes them.
    CNetDriver* InstallDriver(QVOwned<CNetDriver> driver);
    // Hands a running driver over to another manager: ReleaseDriver takes
    // it off this manager's list (no longer selected; the connections it
    // made are no longer this manager's) without ending it, empty for a
    // driver this manager does not hold; AdoptDriver lists it as it is, its
    // Init and GUID untouched (false deletes it, when the list cannot grow).
    QVOwned<CNetDriver> ReleaseDriver(CNetDriver* driver);
    bool AdoptDriver(QVOwned<CNetDriver> driver);
    QVResult InitInternetDriver();
    // Ignoring case.
    CNetDriver* FindDriver(const char* name) const;
    // The first driver that sends datagrams outside connections, or null.
    CNetDriver* FindUnconnectedDriver() const;
    // Deletes the driver; nothing for one this manager does not hold.
    // Called from a handler, it takes the driver off the list at once and
    // deletes it on the next Update, GetPacket, AddDriver, RemoveDriver or
    // Term outside any handler: the driver that called the handler is still
    // running beneath it.
    void RemoveDriver(CNetDriver* driver);
    void RemoveAllDrivers();
    // Null means all zeros.
    void SetAppGuid(const std::uint8_t* guid);
    // Offers every queued connection to the new handler, oldest first,
    // each taken off the queue before it is offered.
    void SetNetHandler(CNetHandler* handler);

    // Nothing (false) for a null connection.
    bool Send(const CPacketReader& packet, CNetConn* connection, std::uint32_t flags);
    // Bit 0 of the flags asks for guaranteed delivery. A local connection
    // clears the low byte; any other keeps the guaranteed bit alone there.
    // Higher bits pass unchanged.
    bool SendPacket(const CPacketReader& packet, CNetConn* connection, std::uint32_t flags);
    // The next packet of the first driver that has one, at position 0.
    // "DropRate" drops that percentage of received packets.
    bool GetPacket(CPacketReader* packet, CNetConn** connection);
    void Disconnect(CNetConn* connection, std::uint32_t reason);

    // Called by drivers. False means the driver withdraws the connection.
    bool NewConnectionNotify(CNetConn* connection);
    // Called by a driver before it deletes a connection it reported.
    void DisconnectNotify(CNetConn* connection, std::uint32_t reason);
    // Called by drivers: a datagram from an address with no connection.
    void UnknownPacketNotify(const CPacketReader& packet, const std::uint8_t address[4], std::uint16_t port);

    // Stores the label, prints the statistics table while "ShowConnStats"
    // is set, and updates every driver. The time is not used.
    void Update(const char* label, float time);

    // Empties the list, then every driver prepends its services.
    QVResult GetServiceList(NetService** list);
    QVResult FreeServiceList(NetService* list);
    // 73 when no driver of this manager hands out that service.
    QVResult SelectService(NetServiceIdentity* service);
    // These need a selected driver and give 73 without one (emptying any
    // text output first).
    QVResult GetSessionList(NetSession** list, const char* targets);
    QVResult FreeSessionList(NetSession* list);
    QVResult GetSessionName(char16_t* buffer, std::uint32_t size);
    QVResult CallDriverSlot14(std::uintptr_t value);
    QVResult GetTcpIpAddress(char* buffer, std::uint32_t size, std::uint32_t* port);
    QVResult GetMaxConnections(std::uint32_t* count);

    void ResetConnStats();
    void EnableUserStats(std::uint32_t historySize);
    void PrintConnStats();
    // Gated by "TransportDebug" >= level, and for a local connection also by
    // "LocalDebug"; printed as " <label><text>".
    void DebugPrint(CNetConn* connection, std::int32_t level, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    std::uint32_t GetConnectionCount() const { return connections_.Count(); }
    CNetConn* GetConnection(std::uint32_t index) const { return connections_[index]; }
    std::uint32_t GetDriverCount() const { return drivers_.Count(); }
    CNetDriver* GetDriver(std::uint32_t index) const { return drivers_[index]; }
    std::uint32_t GetPendingCount() const { return pending_.Count(); }
    CNetHandler* GetNetHandler() const { return handler_; }
    CNetDriver* GetSelectedDriver() const { return selectedDriver_; }
    const std::uint8_t* GetAppGuid() const { return appGuid_; }
    std::uint32_t GetDroppedCount() const { return droppedCount_; }
    const char* GetLabel() const { return label_; }

private:
    void PrintStatsRow(const char* label, const char* ping, const char* loss, const ConnStats& stats);
    // Deletes the drivers removed from inside a handler, unless one runs.
    void DeleteRetiredDrivers();

    PtrArray<CNetConn> connections_;
    PtrArray<CNetDriver> drivers_;
    CNetHandler* handler_ = nullptr;
    char label_[kNetLabelSize] = {};
    std::uint8_t appGuid_[kNetGuidSize] = {};
    std::uint32_t droppedCount_ = 0;
    CNetDriver* selectedDriver_ = nullptr;
    PtrArray<CNetConn> pending_;  // oldest first
    // Handler calls under way, and the drivers removed meanwhile.
    std::uint32_t handlerDepth_ = 0;
    PtrArray<CNetDriver> retired_;
};
