/*
 * Keeps the list of live UDP connections and runs it from the main thread. ProcessQueues drains
 * three queues (new connections, disconnects, stray packets) into calls on the net manager; Update
 * then services each connection and drops dead ones, while GetPacket hands received messages to
 * the caller one at a time. Ending a single connection goes through the private Disconnect, which
 * keeps list, queues and manager in step under the recursive connLock_. Hosting and joining first
 * drop the old connections, query and session, then open a socket; a join also pauses the listen
 * thread while it waits for the host's answer.
 */
#include "net/udp/udp_driver.h"

#include <cstring>
#include <utility>

#include "core/base/strings.h"
#include "core/errors/error_report.h"
#include "core/os/os_time.h"
#include "net/manager/net_handler.h"
#include "net/manager/net_mgr.h"
#include "net/udp/udp_wire.h"

namespace {

constexpr std::uint8_t kZeroGuid[16] = {};

}  // namespace

// The default limits go through SetLimits although they are already in limits_, because
// answerLimit_ holds its own setting and would otherwise miss them. The self-assignment inside
// changes nothing.
CUDPDriver::CUDPDriver() : seams_(udp_DefaultSeams()) { SetLimits(limits_); }

void CUDPDriver::SetLimits(const UdpDriverLimits& limits) {
    limits_ = limits;
    answerLimit_.SetLimits(limits.answersPerSecond, limits.answerSlots);
}

// Term leaves wake_ open so that a later Init can use it again; only the destructor closes it,
// after Term has closed the socket.
CUDPDriver::~CUDPDriver() {
    Term();
    os_CloseWake(wake_);
}

// May run again after Term: the wake handle is created only when there is none, and socket startup
// is skipped while socketsStarted_ is set. A failure returns false but keeps what was already
// created, for the next try or the destructor.
bool CUDPDriver::Init() {
    SetName("internet");
    SetFlags(kNetDriverCanSendUnconnected);
    RefreshSettings();
    if (wake_ == kOsInvalidWake) wake_ = os_CreateWake();
    if (wake_ == kOsInvalidWake) return false;
    if (!socketsStarted_) {
        if (os_SocketStartup() != 0) return false;
        socketsStarted_ = true;
    }
    if (Debug(0)) sys_DebugPrint("UDP: TCP/IP initialized");
    return true;
}

void CUDPDriver::RefreshSettings() {
    debug_.store(udp_ReadDebugLevel(), std::memory_order_relaxed);
    udp_RefreshLiveSettings();
}

std::uint32_t CUDPDriver::GetConnectionCount() {
    CScopedLock lock(connLock_);
    return static_cast<std::uint32_t>(connections_.size());
}

// The caller must hold connLock_ for as long as it uses the result, since the pointer belongs to
// the list and dies with its entry. Null means that no connection has this address.
CUDPConn* CUDPDriver::FindConnection(const UdpAddress& address) {
    for (auto& connection : connections_) {
        if (connection->GetPeer() == address) return connection.get();
    }
    return nullptr;
}

// Compares pointer values and never looks inside `connection`, so it may be asked about one that
// has already been deleted. Code that holds raw pointers across a manager callback relies on this
// before touching them again.
bool CUDPDriver::OwnsConnection(const CNetConn* connection) {
    if (!connection) return false;
    for (auto& owned : connections_) {
        if (owned.get() == connection) return true;
    }
    return false;
}

// Ends one connection: off the list, out of both queues, reported to the manager, then the notice
// to the peer. A second call for the same connection finds nothing and returns. The object is
// deleted on return, so the caller's pointer is dead afterwards.
void CUDPDriver::Disconnect(CUDPConn* connection, std::uint32_t reason, bool notice) {
    CScopedLock lock(connLock_);
    // Declared after the lock and so destroyed before it is released: the connection dies while
    // the list is still held, which the record pool shared by the connections needs.
    QVOwned<CUDPConn> owned;
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        if (it->get() != connection) continue;
        // Off the list first: whoever hears of it and calls back finds
        // nothing more to end.
        owned = std::move(*it);
        connections_.erase(it);
        break;
    }
    if (!owned) return;
    if (Debug(0)) {
        char text[kUdpAddressTextSize];
        udp_FormatAddress(owned->GetPeer(), text, sizeof(text));
        sys_DebugPrint("UDP: CUDPDriver::Disconnect (%d) on %s", static_cast<int>(reason), text);
    }
    {
        CScopedLock queued(newConnLock_);
        // Both queues hold raw pointers. Their entries go now, while the object still exists, so
        // that no later ProcessQueues finds a pointer to a deleted connection there.
        std::erase(newConnections_, owned.get());
    }
    {
        CScopedLock queued(disconnectLock_);
        std::erase_if(disconnects_, [&](const PendingDisconnect& d) { return d.connection == owned.get(); });
    }
    if (owned->IsReported()) {
        // Cleared before the callback, so the manager hears of the end once. A connection it was
        // never told about ends without a call.
        owned->SetReported(false);
        if (GetNetMgr()) GetNetMgr()->DisconnectNotify(owned.get(), reason);
    }
    if (notice) {
        owned->SendDisconnect(reason);
        // Only the address and reason are passed on, because the connection is gone by the time
        // the repeats are sent.
        QueueNoticeRepeats(owned->GetPeer(), reason);
    }
}

// The ownership test comes before the cast: everything in the list is a CUDPConn, so a pointer
// found there can be cast, and a foreign or stale one is ignored. The lock taken here is taken
// again inside, which works because it is recursive.
void CUDPDriver::Disconnect(CNetConn* connection, std::uint32_t reason) {
    CScopedLock lock(connLock_);
    if (!OwnsConnection(connection)) return;
    Disconnect(static_cast<CUDPConn*>(connection), reason, true);
}

// Starts again from the front on each turn instead of iterating, because every Disconnect erases
// from the vector and its callback may end further connections.
void CUDPDriver::DeleteAllConnections(std::uint32_t reason, bool notice) {
    CScopedLock lock(connLock_);
    while (!connections_.empty()) Disconnect(connections_.front().get(), reason, notice);
}

bool CUDPDriver::HasMessagesToHandOn(CUDPConn* connection) {
    // A refused peer's data was cut short and an unreported connection has
    // no one to take it.
    return connection->IsReported() && !connection->IsOverrun() && connection->GetHeldMessages() > 0;
}

// Each queue is swapped into a local one under its own short lock and worked through after that
// lock is released, so manager callbacks never run with a queue locked and new entries can still
// be added. connLock_ is held throughout.
void CUDPDriver::ProcessQueues(bool handOnFirst) {
    CScopedLock lock(connLock_);
    std::deque<CUDPConn*> fresh;
    {
        CScopedLock queued(newConnLock_);
        fresh.swap(newConnections_);
    }
    for (CUDPConn* connection : fresh) {
        // A callback for an earlier entry may have ended this one. Disconnect clears the member
        // queue but cannot reach the local copy, so ownership is checked again here.
        if (!OwnsConnection(connection)) continue;
        // Set before the manager is asked: if it refuses, Disconnect sees a reported connection
        // and sends the matching DisconnectNotify.
        connection->SetReported(true);
        if (GetNetMgr() && GetNetMgr()->NewConnectionNotify(connection)) continue;
        // Refused, or held by a manager without a handler: withdraw it, so
        // the peer hears of it instead of sending into nothing.
        if (OwnsConnection(connection)) Disconnect(connection, kDisconnectRefused, true);
    }

    std::deque<PendingDisconnect> leaving;
    {
        CScopedLock queued(disconnectLock_);
        leaving.swap(disconnects_);
    }
    std::deque<PendingDisconnect> waiting;
    for (const PendingDisconnect& entry : leaving) {
        if (!OwnsConnection(entry.connection)) continue;
        // An entry whose peer did not leave carries its own reason and ends at once, even with
        // messages held. Where the peer left, the reason comes from the connection instead.
        if (!entry.connection->IsPeerDisconnected()) {
            Disconnect(entry.connection, entry.reason, false);
        } else if (handOnFirst && HasMessagesToHandOn(entry.connection)) {
            // Put back in the queue below and judged again on the next call; it ends once
            // GetPacket has taken the last held message.
            waiting.push_back(entry);
        } else {
            Disconnect(entry.connection, entry.connection->GetPeerReason(), false);
        }
    }
    if (!waiting.empty()) {
        // Ahead of what came in meanwhile; only those still here, so no
        // entry outlives its connection (Disconnect clears the queue of it).
        std::erase_if(waiting, [&](const PendingDisconnect& entry) { return !OwnsConnection(entry.connection); });
        CScopedLock queued(disconnectLock_);
        disconnects_.insert(disconnects_.begin(), waiting.begin(), waiting.end());
    }

    std::deque<StrayPacket> strays;
    {
        CScopedLock queued(strayLock_);
        strays.swap(strays_);
    }
    CNetMgr* const mgr = GetNetMgr();
    // The strays are already off the member queue, so without a manager they are dropped here and
    // not kept for later.
    if (!mgr) return;
    for (const StrayPacket& stray : strays) mgr->UnknownPacketNotify(stray.packet, stray.from.bytes, stray.from.port);
}

void CUDPDriver::Update() {
    RefreshSettings();
    // Runs before connLock_ is taken here, and needs no connection: the peers these repeats go to
    // are already off the list.
    SendDueNotices(os_GetTimeMS());
    ProcessQueues(true);
    CScopedLock lock(connLock_);
    // A snapshot of the pointers, because Disconnect erases from connections_ and would invalidate
    // an iterator. Callbacks may also end connections further along, hence the ownership test on
    // each turn.
    std::vector<CUDPConn*> current;
    current.reserve(connections_.size());
    for (auto& connection : connections_) current.push_back(connection.get());
    for (CUDPConn* connection : current) {
        if (!OwnsConnection(connection)) continue;
        if (connection->IsPeerDisconnected()) {
            // What came before the notice is handed on first; GetPacket
            // ends it once the last of it is taken.
            if (!HasMessagesToHandOn(connection)) Disconnect(connection, connection->GetPeerReason(), false);
            continue;
        }
        if (connection->IsOverrun()) {
            Disconnect(connection, kDisconnectRefused, true);
            continue;
        }
        connection->Service();
        // Checked after Service, so the verdict reflects this update's work. A timed-out peer and
        // a stalled one are both reported as kDisconnectTimedOut; only the debug line tells them
        // apart.
        if (connection->IsTimedOut()) {
            Disconnect(connection, kDisconnectTimedOut, true);
        } else if (connection->IsStalled()) {
            if (Debug(0)) sys_DebugPrint("UDP: Peer takes none of the data sent to it; dropping it");
            Disconnect(connection, kDisconnectTimedOut, true);
        }
    }
}

// Meant to be called until it returns false, which ends a pass. Each connection gives at most
// sliceMessages per pass: with a limit of 2 and five messages held by one peer, a pass takes two
// of them, goes on to the other peers, returns false and resets the counts, and the next pass
// takes two more.
bool CUDPDriver::GetPacket(CPacketReader* packet, CNetConn** connection) {
    if (!packet || !connection) return false;
    ProcessQueues(true);
    CScopedLock lock(connLock_);
    for (auto& owned : connections_) {
        if (!owned->IsReported() || owned->GetHandedOn() >= limits_.sliceMessages) continue;
        if (owned->PopMessage(packet)) {
            owned->SetHandedOn(owned->GetHandedOn() + 1);
            *connection = owned.get();
            return true;
        }
    }
    // The pass is over; what one busy peer left waits for the next, so it
    // cannot hold the caller's frame.
    for (auto& owned : connections_) owned->SetHandedOn(0);
    return false;
}

bool CUDPDriver::SendPacket(const CPacketReader& packet, CNetConn* connection, std::uint32_t flags) {
    if (!connection) return false;
    CScopedLock lock(connLock_);
    if (!OwnsConnection(connection)) return false;
    // Only the low byte of the flags counts, and any bit in it will do: 0x01 and 0x80 pass true,
    // 0x100 alone passes false.
    return static_cast<CUDPConn*>(connection)->QueueMessage(packet, (flags & 0xFF) != 0);
}

void CUDPDriver::ClearSession() {
    CScopedLock lock(hostLock_);
    hosting_ = false;
    // A limit left from hosting would let strangers connect to a joined
    // client.
    maxConnections_ = 0;
    hasSessionName_ = false;
    sessionName_.clear();
    sessionFlag_ = 0;
    sessionValue_ = 0;
}

// The connections go before the socket because their notices are sent through it, and the socket
// goes before os_SocketCleanup. The flag pairs each cleanup with one startup, so a second Term,
// such as the destructor's, does not clean up twice.
void CUDPDriver::Term() {
    // Peers that left end with their own reason; no one takes their data now.
    ProcessQueues(false);
    DeleteAllConnections(kDisconnectDriverShutdown, true);
    // The socket closes once every peer had its repeats (CloseSocket).
    CloseSocket();
    EndQuery();
    ClearSession();
    {
        CScopedLock lock(strayLock_);
        strays_.clear();
    }
    {
        CScopedLock lock(pingLock_);
        pings_.clear();
    }
    if (socketsStarted_) {
        os_SocketCleanup();
        socketsStarted_ = false;
    }
}

// Puts one record in front of the caller's list. *listHead is read as well as written, so it must
// hold a valid head or null on entry; on failure it is left as it was.
QVResult CUDPDriver::GetServiceList(NetService** listHead) {
    if (!listHead) return QV_ERROR;
    QVOwned<NetService> service = qv_MakeOwned<NetService>();
    if (!service) return QV_ERROR;
    std::memset(service.get(), 0, sizeof(NetService));
    service->handle = GetServiceIdentity();
    service->one = 1;
    SafeStrcpy(service->name, "Internet TCP/IP", sizeof(service->name));
    service->next = *listHead;
    // The list's owner frees it through the records' own delete.
    *listHead = service.release();
    return QV_OK;
}

QVResult CUDPDriver::SelectService(NetServiceIdentity*) { return QV_OK; }

namespace {

// The units before the terminator, at most `capacity`; more than
// kUdpLongestSessionName means the name cannot be answered.
std::uint32_t SessionNameUnits(const char16_t* name, std::uint32_t capacity) {
    std::uint32_t length = 0;
    while (length < capacity && name[length]) ++length;
    return length;
}

}  // namespace

// Checks the name, tears down the old session, binds, starts the listen thread and only then
// publishes the host state. A failure after the name check therefore leaves the driver with
// neither the old session nor a new one.
QVResult CUDPDriver::HostSession(const NetHostInfo* info) {
    if (!info) return QV_INVALIDPARAMS;
    // Checked before anything is torn down: a host no query could find.
    if (SessionNameUnits(info->sessionName, kUdpSessionNameUnits) > kUdpLongestSessionName) {
        return sys_ReportError(kReportArgument, QV_OVERFLOW, "CUDPDriver::HostSession", "Session name too long");
    }
    RefreshSettings();
    // No notice goes to the old peers, but the manager is still told of each reported connection.
    DeleteAllConnections(kDisconnectDriverShutdown, false);
    CloseSocket();
    EndQuery();
    ClearSession();

    UdpAddress address;
    address.port = info->port ? info->port : kUdpDefaultPort;
    // One longer than the field and zero-filled, so the text is terminated even when the field is
    // full: a field of 16 units gives 17 chars, and the loop writes indexes 0 to 15 at most.
    char bindText[sizeof(info->bindAddress) / sizeof(info->bindAddress[0]) + 1] = {};
    for (std::size_t i = 0; i + 1 < sizeof(bindText) && info->bindAddress[i]; ++i) {
        const char16_t unit = info->bindAddress[i];
        // Plain narrowing could turn a foreign character into a digit, as 0x0131 would become
        // 0x31, '1'. A '?' occurs in no IPv4 address.
        bindText[i] = unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    char portText[16];
    SafeSprintf(portText, sizeof(portText), "%d", static_cast<int>(address.port));
    // An empty text skips the parse and leaves the address bytes at their defaults. An unreadable
    // one is reported with the bind-failure code, as if the port could not be bound.
    if (bindText[0] && !os_ParseIPv4(bindText, address.bytes)) {
        return sys_ReportError(kReportFailure, QV_CANTBINDTOPORT, "CUDPDriver::HostSession", portText);
    }

    socket_ = udp_CreateBoundSocket(address, &boundAddress_, true, debug_.load(std::memory_order_relaxed));
    if (socket_ == kOsInvalidSocket) return sys_ReportError(kReportFailure, QV_CANTBINDTOPORT, "CUDPDriver::HostSession", portText);
    if (!StartListenThread()) {
        CloseSocket();
        return sys_ReportError(kReportFailure, QV_ERROR, "CUDPDriver::HostSession", "Can't start the listen thread");
    }
    if (Debug(0)) {
        char text[kUdpAddressTextSize];
        udp_FormatAddress(boundAddress_, text, sizeof(text));
        sys_DebugPrint("UDP: Hosting on %s", text);
    }
    {
        CScopedLock lock(hostLock_);
        hosting_ = true;
        maxConnections_ = info->maxConnections;
    }
    SetSessionName(info->sessionName);
    SetSessionFlag(info->sessionFlag);
    SetSessionValue(info->sessionValue);
    return QV_OK;
}

QVResult CUDPDriver::JoinSession(NetSession* session) {
    if (!session) return QV_INVALIDPARAMS;
    UdpAddress address;
    if (!udp_AddressFromSockaddr(session->hostAddress, &address)) return QV_INVALIDPARAMS;
    return JoinAddress(true, address);
}

QVResult CUDPDriver::ConnectTCP(bool reopen, const char* address) {
    UdpAddress host;
    if (!udp_BuildSockaddrFromString(address, &host)) {
        // Callers know this failure by the bind-failure code.
        return sys_ReportError(kReportFailure, QV_CANTBINDTOPORT, "ConnectTCP", address ? address : " ");
    }
    return JoinAddress(reopen, host);
}

// With `reopen` false an open socket, and so its local port, is kept for the new connection. The
// old connections, query and session are dropped either way, even if the join then fails.
QVResult CUDPDriver::JoinAddress(bool reopen, const UdpAddress& address) {
    RefreshSettings();
    DeleteAllConnections(kDisconnectDriverShutdown, false);
    if (reopen) CloseSocket();
    EndQuery();
    ClearSession();
    char addressText[kUdpAddressTextSize];
    udp_FormatAddress(address, addressText, sizeof(addressText));

    // Without a socket there is no listen thread to pause either.
    if (reopen || socket_ == kOsInvalidSocket) {
        const QVResult opened = OpenSocket(nullptr);
        if (opened != QV_OK) return opened;
    }
    // The listen thread reads the same socket and could take the host's answer, so it must be
    // paused before RunJoinLoop starts to receive.
    if (!PauseListenThread()) {
        return sys_ReportError(kReportFailure, QV_NOTINITIALIZED, "CUDPDriver::JoinSession", addressText);
    }
    const QVResult result = RunJoinLoop(address, addressText);
    // A refusal closed the socket and its thread with it.
    if (socket_ != kOsInvalidSocket) ResumeListenThread();
    if (result != QV_OK) return sys_ReportError(kReportFailure, result, "CUDPDriver::JoinSession", addressText);
    return QV_OK;
}

// Blocks the caller until the host answers or the time runs out, sending the same request again
// every kUdpJoinResendMs. The listen thread must be paused and socket_ open.
QVResult CUDPDriver::RunJoinLoop(const UdpAddress& address, const char* addressText) {
    std::uint8_t guid[16];
    {
        CScopedLock lock(guidLock_);
        std::memcpy(guid, guid_, sizeof(guid));
    }
    CPacketWriter writer;
    udp_WriteConnRequest(writer, guid, udp_ReadClientBandwidth());
    CPacketReader request;
    request.FromWriter(writer);

    const std::uint32_t start = os_GetTimeMS();
    std::uint32_t lastSend = start;
    bool sent = false;
    for (;;) {
        const std::uint32_t now = os_GetTimeMS();
        // Unsigned differences stay right when the millisecond clock wraps. With a limit of 10000
        // the join fails once 10000 ms have passed, since 10000 > 9999.
        if (now - start > kUdpJoinTimeoutMs - 1) return kUdpResultTimedOut;
        if (!sent || now - lastSend >= kUdpJoinResendMs) {
            if (Debug(0)) sys_DebugPrint("UDP: Sending conn request to %s", addressText);
            seams_.send(seams_.context, socket_, request, address);
            lastSend = now;
            sent = true;
        }

        CPacketReader datagram;
        UdpAddress from;
        std::uint32_t length = 0;
        int error = 0;
        const UdpReceiveStatus status =
            udp_Receive(socket_, &datagram, &from, &length, &error, debug_.load(std::memory_order_relaxed));
        if (status != UdpReceiveStatus::kDatagram) {
            // Only a datagram that was taken needs no wait before the next look.
            if (status != UdpReceiveStatus::kEmpty && status != UdpReceiveStatus::kOversized) {
                const std::uint32_t sinceSend = os_GetTimeMS() - lastSend;
                // Waits no longer than until the next resend: 120 ms after a send, 180 ms remain.
                // Once the resend is already due, the wait is 1 ms.
                const std::uint32_t untilSend = sinceSend < kUdpJoinResendMs ? kUdpJoinResendMs - sinceSend : 0;
                seams_.wait(seams_.context, socket_, untilSend ? untilSend : 1);
            }
            continue;
        }
        UdpUnconnected answer;
        // Only a connection response from exactly the address being joined counts. Anything else
        // read during the join is discarded, not queued as a stray.
        if (!(from == address) || udp_ReadUnconnected(datagram, &answer) != UdpParse::kOk ||
            answer.type != UDP_CONN_RESPONSE) {
            continue;
        }
        if (!answer.accepted) {
            CloseSocket();
            return answer.full ? QV_REJECTED : QV_NOTSAMEGUID;
        }
        if (Debug(0)) {
            sys_DebugPrint("UDP: Connection to %s accepted", addressText);
            char fromText[kUdpAddressTextSize];
            udp_FormatAddress(from, fromText, sizeof(fromText));
            sys_DebugPrint("UDP: recvfrom addr: %s", fromText);
        }
        // Taken only now, so the wait for the answer never holds the list. It stays held through
        // the manager's callback.
        CScopedLock lock(connLock_);
        QVOwned<CUDPConn> owned = qv_MakeOwned<CUDPConn>(address, socket_, seams_, records_);
        if (!owned) return QV_ERROR;
        CUDPConn* const connection = owned.get();
        connection->SetLimits(limits_.conn);
        connection->SetDriver(this);
        // This connection skips the new-connection queue and is announced directly below, so it is
        // marked as reported here, as ProcessQueues would do.
        connection->SetReported(true);
        connections_.push_back(std::move(owned));
        if (GetNetMgr() && GetNetMgr()->NewConnectionNotify(connection)) {
            if (Debug(0)) {
                UdpAddress local;
                if (os_GetSocketName(socket_, &local)) {
                    char localText[kUdpAddressTextSize];
                    udp_FormatAddress(local, localText, sizeof(localText));
                    sys_DebugPrint("UDP: getsockname() returned %s", localText);
                } else {
                    sys_DebugPrint("UDP: getsockname() returned error %d", os_GetSocketError());
                }
            }
            return QV_OK;
        }
        // Not taken: retired through the manager like any reported one.
        if (OwnsConnection(connection)) Disconnect(connection, kDisconnectRefused, false);
    }
}

QVResult CUDPDriver::GetMaxConnections(std::uint32_t* count) {
    CScopedLock lock(hostLock_);
    if (count) *count = maxConnections_;
    return QV_OK;
}

// Cuts a name that does not fit and always terminates what it writes: with a size of 4, "abcdef"
// becomes "abc" and the terminator. A null buffer or zero size writes nothing and still gives
// QV_OK.
QVResult CUDPDriver::GetSessionName(char16_t* buffer, std::uint32_t size) {
    if (!buffer || !size) return QV_OK;
    CScopedLock lock(hostLock_);
    std::uint32_t i = 0;
    for (; i + 1 < size && i < sessionName_.size(); ++i) buffer[i] = sessionName_[i];
    buffer[i] = 0;
    return QV_OK;
}

QVResult CUDPDriver::SetSessionName(const char16_t* name) {
    // Looking one unit past the longest allowed name is enough to tell that it is too long,
    // without scanning the rest.
    const std::uint32_t length = name ? SessionNameUnits(name, kUdpLongestSessionName + 1) : 0;
    // Its answer would not fit a datagram: the old name stays.
    if (length > kUdpLongestSessionName) {
        return sys_ReportError(kReportArgument, QV_OVERFLOW, "CUDPDriver::SetSessionName",
                               "Session name too long");
    }
    CScopedLock lock(hostLock_);
    // Null removes the name, while an empty string counts as a name that is set; sessionName_ is
    // empty in both cases, so only this flag tells them apart.
    hasSessionName_ = name != nullptr;
    sessionName_.clear();
    if (name) sessionName_.assign(name, length);
    return QV_OK;
}

QVResult CUDPDriver::GetSessionFlag(std::uint8_t* flag) {
    CScopedLock lock(hostLock_);
    if (flag) *flag = sessionFlag_;
    return QV_OK;
}

QVResult CUDPDriver::SetSessionFlag(std::uint8_t flag) {
    CScopedLock lock(hostLock_);
    sessionFlag_ = flag;
    return QV_OK;
}

QVResult CUDPDriver::GetSessionValue(std::uint8_t* value) {
    CScopedLock lock(hostLock_);
    if (value) *value = sessionValue_;
    return QV_OK;
}

QVResult CUDPDriver::SetSessionValue(std::uint8_t value) {
    CScopedLock lock(hostLock_);
    sessionValue_ = value;
    return QV_OK;
}

// Reads 16 bytes, or resets the GUID to zeros when given null. A join copies the GUID once at its
// start, so a change made during one applies from the next.
void CUDPDriver::SetAppGuid(const std::uint8_t guid[16]) {
    CScopedLock lock(guidLock_);
    std::memcpy(guid_, guid ? guid : kZeroGuid, sizeof(guid_));
}
