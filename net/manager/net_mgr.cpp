/*
 * Moves packets between the caller and a list of drivers, and turns what the drivers report into
 * calls on one handler. Outgoing packets go to the driver that owns the connection; incoming ones
 * are polled from the drivers in list order. A connection enters the accepted list just before the
 * handler is asked about it, or waits in the pending queue while there is no handler. Calls into
 * the handler are counted, because a handler may remove the very driver running beneath it; such a
 * driver is parked and deleted once the count is back at zero.
 */
#include "net/manager/net_mgr.h"

#include <cstring>
#include <utility>

#include "net/manager/net_settings.h"
#include "core/errors/error_report.h"
#include "core/os/os_time.h"
#include "core/base/random.h"
#include "core/base/strings.h"
#include "net/manager/net_conn.h"
#include "net/manager/net_driver.h"
#include "net/manager/net_handler.h"
#include "net/packets/packet_reader.h"

namespace {

constexpr std::uint32_t kGuaranteedFlag = 1;
constexpr std::uint32_t kLowFlagByte = 0xFF;
constexpr float kDropRateThreshold = 0.0001f;

// The message id: the first 8 bits, whatever the reader's position.
std::uint32_t MessageId(const CPacketReader& packet) {
    // A separate reader over the first 8 bits does the reading, so the packet's own position stays
    // where it was.
    CPacketReader head;
    head.InitSubRange(packet, 0, 8);
    head.SetPosition(0);
    return head.ReadBits(8);
}

// Counts a handler call under way.
class CHandlerCall {
public:
    // Handler calls can nest, hence a count and not a flag. The destructor lowers it on every
    // return path, and DeleteRetiredDrivers waits for zero.
    explicit CHandlerCall(std::uint32_t& depth) : depth_(depth) { ++depth_; }
    ~CHandlerCall() { --depth_; }
    CHandlerCall(const CHandlerCall&) = delete;
    CHandlerCall& operator=(const CHandlerCall&) = delete;

private:
    std::uint32_t& depth_;
};

}  // namespace

CNetMgr::CNetMgr() = default;

CNetMgr::~CNetMgr() {
    // The owner is going away: it hears nothing more from here.
    handler_ = nullptr;
    // Drivers go before the lists are freed, because their teardown comes back through
    // DisconnectNotify, which searches those lists.
    RemoveAllDrivers();
    // DeleteRetiredDrivers does nothing while a handler call is counted, so the count is cleared
    // to make it empty the parked list now.
    handlerDepth_ = 0;
    DeleteRetiredDrivers();
    pending_.Free();
    connections_.Free();
    drivers_.Free();
}

bool CNetMgr::Init() {
    droppedCount_ = 0;
    label_[0] = 0;
    selectedDriver_ = nullptr;
    SetAppGuid(nullptr);
    return true;
}

void CNetMgr::Term() {
    // The handler is still set at this point, so connections that end with their driver are
    // reported to it; clearing it first would silence those reports.
    RemoveAllDrivers();
    DeleteRetiredDrivers();
    handler_ = nullptr;
    // Queued connections belonged to the drivers just removed.
    pending_.Free();
}

CNetDriver* CNetMgr::FindUnconnectedDriver() const {
    for (std::uint32_t i = 0; i < drivers_.Count(); ++i) {
        CNetDriver* const driver = drivers_[i];
        if (driver && (driver->GetFlags() & kNetDriverCanSendUnconnected)) return driver;
    }
    return nullptr;
}

CNetDriver* CNetMgr::AddDriver(const char* name) { return InstallDriver(net_CreateDriver(name)); }

CNetDriver* CNetMgr::InstallDriver(QVOwned<CNetDriver> owned) {
    DeleteRetiredDrivers();
    if (!owned) return nullptr;
    owned->SetNetMgr(this);
    // If Init or the append fails, owned still holds the driver and deletes it on return.
    if (!owned->Init() || !drivers_.Append(owned.get())) return nullptr;
    CNetDriver* const driver = owned.release();  // the list holds it now
    // SetAppGuid reaches only the drivers listed when it is called, so a new one is given the
    // stored GUID here.
    driver->SetAppGuid(appGuid_);
    return driver;
}

QVOwned<CNetDriver> CNetMgr::ReleaseDriver(CNetDriver* driver) {
    DeleteRetiredDrivers();
    if (!driver || !drivers_.Remove(driver)) return QVOwned<CNetDriver>();
    if (selectedDriver_ == driver) selectedDriver_ = nullptr;
    // The connections live on with the driver, so they leave both lists without a Disconnect call
    // to the handler. Counting down keeps the indexes still to be visited valid after a removal.
    for (std::uint32_t i = connections_.Count(); i-- > 0;) {
        if (connections_[i]->GetDriver() == driver) connections_.RemoveAt(i);
    }
    for (std::uint32_t i = pending_.Count(); i-- > 0;) {
        if (pending_[i]->GetDriver() == driver) pending_.RemoveAt(i);
    }
    return QVOwned<CNetDriver>(driver);
}

bool CNetMgr::AdoptDriver(QVOwned<CNetDriver> driver) {
    DeleteRetiredDrivers();
    if (!driver || !drivers_.Append(driver.get())) return false;
    driver->SetNetMgr(this);
    driver.release();  // the list holds it now
    return true;
}

QVResult CNetMgr::InitInternetDriver() {
    RemoveAllDrivers();
    AddDriver("internet");
    return QV_OK;
}

CNetDriver* CNetMgr::FindDriver(const char* name) const {
    for (std::uint32_t i = 0; i < drivers_.Count(); ++i) {
        if (SafeStrEqualNoCase(drivers_[i]->GetName(), name)) return drivers_[i];
    }
    return nullptr;
}

void CNetMgr::RemoveDriver(CNetDriver* driver) {
    // Off the list before it is deleted: its teardown reports connections,
    // and whoever hears of them must not find the driver still listed.
    if (!driver || !drivers_.Remove(driver)) {
        DeleteRetiredDrivers();
        return;
    }
    if (selectedDriver_ == driver) selectedDriver_ = nullptr;
    if (handlerDepth_ && retired_.Append(driver)) return;
    QVOwned<CNetDriver>{driver}.reset();
    DeleteRetiredDrivers();
}

void CNetMgr::DeleteRetiredDrivers() {
    // The count is tested again for each driver, and each leaves the list before it is deleted:
    // deletion can call back into this manager, and a nested call must not find the same driver
    // again.
    while (!handlerDepth_ && retired_.Count()) {
        CNetDriver* const driver = retired_[0];
        retired_.RemoveAt(0);
        QVOwned<CNetDriver>{driver}.reset();
    }
}

// Ends because RemoveDriver takes the first driver off the list even when it only parks it for
// later.
void CNetMgr::RemoveAllDrivers() {
    while (drivers_.Count()) RemoveDriver(drivers_[0]);
}

void CNetMgr::SetAppGuid(const std::uint8_t* guid) {
    if (guid) {
        std::memcpy(appGuid_, guid, sizeof(appGuid_));
    } else {
        std::memset(appGuid_, 0, sizeof(appGuid_));
    }
    for (std::uint32_t i = 0; i < drivers_.Count(); ++i) drivers_[i]->SetAppGuid(appGuid_);
}

void CNetMgr::SetNetHandler(CNetHandler* handler) {
    handler_ = handler;
    // Each connection leaves the queue before it is offered, so none is
    // offered twice and none stays queued once accepted. The loop stops if
    // the handler is taken away meanwhile (offers would queue again).
    while (handler_ && pending_.Count()) {
        CNetConn* connection = pending_[0];
        pending_.RemoveAt(0);
        NewConnectionNotify(connection);
    }
}

bool CNetMgr::Send(const CPacketReader& packet, CNetConn* connection, std::uint32_t flags) {
    if (!connection) return false;
    const CPacketReader copy(packet);
    return SendPacket(copy, connection, flags);
}

bool CNetMgr::SendPacket(const CPacketReader& packet, CNetConn* connection, std::uint32_t flags) {
    if (!connection || !connection->GetDriver()) return false;
    // For example, flags 0x103 go out as 0x101 on a remote connection and as 0x100 on a local one.
    if (connection->IsLocal()) {
        flags &= ~kLowFlagByte;
    } else {
        flags = (flags & ~kLowFlagByte) | (flags & kGuaranteedFlag);
    }
    // The same gate as level 5 in DebugPrint, tested here first so that the message id is not read
    // for every packet while the trace is off.
    if (cv::TransportDebug > 4) {
        DebugPrint(connection, 5, "Sent packet to connection %p (packet ID %d, length %d).",
                   static_cast<void*>(connection), static_cast<int>(MessageId(packet)),
                   static_cast<int>(packet.GetLength()));
    }
    if (!connection->GetDriver()->SendPacket(packet, connection, flags)) return false;
    // Reached only when the driver took the packet, so refused sends stay out of the statistics.
    connection->RecordSent(packet.GetLength(), os_GetTimeMS());
    return true;
}

bool CNetMgr::GetPacket(CPacketReader* packet, CNetConn** connection) {
    DeleteRetiredDrivers();
    if (!packet || !connection) return false;
    CPacketReader received;
    // Each call starts again at the first driver, so a later one is polled only when those before
    // it have nothing to give.
    for (std::uint32_t i = 0; i < drivers_.Count(); ++i) {
        CNetDriver* driver = drivers_[i];
        CNetConn* from = nullptr;
        while (driver->GetPacket(&received, &from)) {
            received.SetPosition(0);
            // The threshold keeps the default rate of 0 from drawing a random number at all. At a
            // rate of 25, a draw of 0.2 gives 20 and drops the packet, while 0.25 gives 25 and
            // keeps it.
            if (cv::DropRate > kDropRateThreshold) {
                if (from && from->IsLocal()) {
                    sys_DebugPrint("Warning: using DropRate on local connection");
                    sys_DebugPrint("         MUST use ForceRemote in addition");
                }
                // Uniform in [0, 100): "DropRate" 100 drops every packet.
                if (rnd_NextUnit() * 100.0 < static_cast<double>(cv::DropRate)) {
                    // A dropped packet never reaches RecordReceived, so the connection's
                    // statistics miss it; the loop then asks the same driver for its next one.
                    ++droppedCount_;
                    DebugPrint(from, 1, "Dropping packet");
                    continue;
                }
            }
            DebugPrint(from, 4, "Got packet from %p (packet ID %d, length %d).", static_cast<void*>(from),
                       static_cast<int>(MessageId(received)), static_cast<int>(received.GetLength()));
            // A packet may come with no connection; the caller then receives null and must expect
            // it.
            if (from) from->RecordReceived(received.GetLength(), os_GetTimeMS());
            *packet = std::move(received);
            *connection = from;
            return true;
        }
    }
    return false;
}

void CNetMgr::Disconnect(CNetConn* connection, std::uint32_t reason) {
    if (!connection) return;
    DebugPrint(connection, 1, "CNetMgr::Disconnect called, (reason %d).", static_cast<int>(reason));
    // The connection stays listed here; it comes off when the driver reports back through
    // DisconnectNotify.
    if (connection->GetDriver()) connection->GetDriver()->Disconnect(connection, reason);
}

bool CNetMgr::NewConnectionNotify(CNetConn* connection) {
    if (!connection) return false;
    if (!handler_) {
        pending_.Append(connection);
        return false;
    }
    // Listed before the handler is asked, so a handler that walks the connections, or disconnects
    // this one during the call, finds it there. A refusal takes it off again.
    if (!connections_.Append(connection)) return false;
    const CHandlerCall call(handlerDepth_);
    if (handler_->NewConnection(connection, connection->IsLocal())) return true;
    connections_.Remove(connection);
    return false;
}

void CNetMgr::DisconnectNotify(CNetConn* connection, std::uint32_t reason) {
    if (!connection) return;
    if (!connections_.Remove(connection)) {
        // A connection that is not on the accepted list leaves the queue without a report to the
        // handler. The loop clears repeated entries too.
        while (pending_.Remove(connection)) {
        }
        return;
    }
    // Already off the list: a handler that disconnects it again from here
    // finds nothing more to report.
    const CHandlerCall call(handlerDepth_);
    if (handler_) handler_->Disconnect(connection, reason);
}

void CNetMgr::UnknownPacketNotify(const CPacketReader& packet, const std::uint8_t address[4], std::uint16_t port) {
    if (!handler_) return;
    const CHandlerCall call(handlerDepth_);
    handler_->UnknownPacket(packet, address, port);
}

void CNetMgr::Update(const char* label, float) {
    DeleteRetiredDrivers();
    SafeStrcpy(label_, label ? label : "", sizeof(label_));
    if (cv::ShowConnStats) PrintConnStats();
    // A driver's update can reach the handler, which may remove drivers. The count is therefore
    // read afresh on each pass, and parked drivers are deleted only after the loop.
    for (std::uint32_t i = 0; i < drivers_.Count(); ++i) drivers_[i]->Update();
    DeleteRetiredDrivers();
}
