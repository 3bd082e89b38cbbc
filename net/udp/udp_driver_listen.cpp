// What the listen thread does with each datagram.
#include <cstring>

#include "core/errors/error_report.h"
#include "core/os/os_time.h"
#include "net/udp/udp_driver.h"
#include "net/manager/net_handler.h"
#include "net/udp/udp_frame.h"

namespace {

// How long the listen thread waits for the connection list before it looks
// again whether the driver is stopping.
constexpr std::uint32_t kListenLockSliceMs = 20;

// Unlocks what LockForListen locked.
class CListenUnlock {
public:
    // The section must already be held, because nothing is locked here. Create this only after
    // LockForListen has returned true, or the destructor releases a lock this thread never took.
    explicit CListenUnlock(CCriticalSection& section) : section_(section) {}
    ~CListenUnlock() { section_.Unlock(); }
    CListenUnlock(const CListenUnlock&) = delete;
    CListenUnlock& operator=(const CListenUnlock&) = delete;

private:
    CCriticalSection& section_;
};

}  // namespace

// True means connLock_ is held and the caller must release it; false means nothing is held.
// CloseSocket sets stopping_ and then joins the listen thread, so a plain blocking lock could hang
// both threads if the joining one held connLock_. Waiting in slices lets this thread notice the
// stop and give up.
bool CUDPDriver::LockForListen() {
    while (!connLock_.TryLockFor(kListenLockSliceMs)) {
        // The datagram in hand is dropped: the socket closes next anyway.
        if (stopping_.load(std::memory_order_acquire)) return false;
    }
    return true;
}

// The send seam takes a CPacketReader, so the finished writer is turned into one first. The
// answers in this file ignore the result: a peer that hears nothing has to ask again.
bool CUDPDriver::SendUnconnected(CPacketWriter& writer, const UdpAddress& to) {
    CPacketReader datagram;
    datagram.FromWriter(writer);
    return seams_.send(seams_.context, socket_, datagram, to);
}

// ListenLoop calls this only after a full quiet wait. A connection that receives traffic is
// serviced in HandleConnected instead.
void CUDPDriver::ServiceAll() {
    if (!LockForListen()) return;
    CListenUnlock unlock(connLock_);
    for (auto& connection : connections_) connection->Service();
}

void CUDPDriver::HandleConnected(const CPacketReader& datagram, const UdpAddress& from) {
    if (!LockForListen()) return;
    CListenUnlock unlock(connLock_);
    CUDPConn* const connection = FindConnection(from);
    if (!connection) {
        // Lock order is connLock_ first, then strayLock_, disconnectLock_ or newConnLock_. Taking
        // connLock_ while holding one of those could deadlock with this thread.
        CScopedLock queued(strayLock_);
        // Any address can send here, so the queue has a ceiling. Once it is full the newest
        // datagram is dropped and counted, and those already queued stay.
        if (strays_.size() >= kUdpMaxStrays) {
            droppedStrays_.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        strays_.push_back({datagram, from});
        return;
    }
    // True means the connection is over. It is only queued with the peer's reason and stays in
    // connections_, so the pointer must remain valid until the queue is handled.
    if (connection->ReceivePacket(datagram)) {
        CScopedLock queued(disconnectLock_);
        disconnects_.push_back({connection, connection->GetPeerReason()});
        return;
    }
    // Acknowledgements and answers leave at once.
    connection->Service();
}

// Only the address bytes go to the limiter, not the port, so a host that changes its source port
// still draws on the same allowance. Each refusal is counted even when debug output is off.
bool CUDPDriver::MayAnswer(const UdpAddress& to, const char* fromText) {
    if (answerLimit_.Allow(to.bytes, os_GetTimeMS())) return true;
    unanswered_.fetch_add(1, std::memory_order_relaxed);
    if (Debug(0)) sys_DebugPrint("UDP: Too many queries and pings from %s this second; not answering", fromText);
    return false;
}

void CUDPDriver::HandleUnconnected(const CPacketReader& datagram, const UdpAddress& from) {
    UdpUnconnected message;
    // The type is examined before the parse result, so an answer type is dropped as invalid even
    // when its datagram was also too short.
    const UdpParse parsed = udp_ReadUnconnected(datagram, &message);
    char fromText[kUdpAddressTextSize];
    udp_FormatAddress(from, fromText, sizeof(fromText));
    // Answers belong to a join or a query, which read their own sockets:
    // here they are as invalid as the two unused types.
    if (message.type == UDP_QUERY_RESPONSE || message.type == UDP_CONN_RESPONSE) {
        if (Debug(0)) {
            sys_DebugPrint("UDP: Got invalid unconnected message %d from %s", static_cast<int>(message.type), fromText);
        }
        return;
    }
    if (parsed != UdpParse::kOk) {
        if (Debug(0)) {
            if (parsed == UdpParse::kInvalidType) {
                sys_DebugPrint("UDP: Got invalid unconnected message %d from %s", static_cast<int>(message.type),
                               fromText);
            } else {
                sys_DebugPrint("UDP: Got short unconnected message %d from %s", static_cast<int>(message.type),
                               fromText);
            }
        }
        return;
    }

    switch (message.type) {
        case UDP_QUERY: {
            if (!MayAnswer(from, fromText)) return;
            bool sameGuid = false;
            {
                // The lock covers just the comparison and is released before hostLock_ is taken or
                // anything is sent.
                CScopedLock lock(guidLock_);
                sameGuid = std::memcmp(message.guid, guid_, sizeof(guid_)) == 0;
            }
            CPacketWriter answer;
            if (!sameGuid) {
                udp_WriteQueryMismatch(answer);
            } else {
                if (Debug(0)) sys_DebugPrint("UDP: Received query from %s, sending response", fromText);
                // Name, flag and value are read under one lock, so the answer can't mix old and
                // new session settings. The token goes back unchanged in its low byte, which lets
                // the asker find the send time it belongs to.
                CScopedLock lock(hostLock_);
                udp_WriteQueryResponse(answer, sessionName_.c_str(), static_cast<std::uint8_t>(message.token),
                                       sessionFlag_, sessionValue_);
            }
            SendUnconnected(answer, from);
            return;
        }
        case UDP_CONN_REQUEST:
            HandleConnRequest(message, from);
            return;
        case UDP_PING_REQUEST: {
            if (!MayAnswer(from, fromText)) return;
            if (Debug(0)) sys_DebugPrint("UDP: Received ping request from %s, sending response", fromText);
            CPacketWriter answer;
            udp_WritePing(answer, UDP_PING_RESPONSE, message.token);
            SendUnconnected(answer, from);
            return;
        }
        case UDP_PING_RESPONSE: {
            if (Debug(0)) sys_DebugPrint("UDP: Received ping response from %s", fromText);
            const std::uint32_t now = os_GetTimeMS();
            CScopedLock lock(pingLock_);
            for (auto& [id, entry] : pings_) {
                // Only the low 24 bits of an id are compared with the token: id 0x01000005 matches
                // token 5. Entries that are already answered or timed out are skipped, so a
                // repeated or late response changes nothing.
                if ((id & 0xFFFFFF) != message.token || entry.state != kUdpPingWaiting) continue;
                entry.state = kUdpPingAnswered;
                // The field changes meaning here, from send time to round trip: sent at 5000 and
                // answered at 5040 leaves 40. The unsigned subtraction also holds when the clock
                // wraps.
                entry.time = now - entry.time;
                break;
            }
            return;
        }
        default:
            return;
    }
}

// A request ends in silence, a refusal, a "full" or an acceptance. The GUID check and the limit
// are settled under their own short locks before connLock_ is taken, so those locks are never
// nested here.
void CUDPDriver::HandleConnRequest(const UdpUnconnected& request, const UdpAddress& from) {
    bool sameGuid = false;
    {
        CScopedLock lock(guidLock_);
        sameGuid = std::memcmp(request.guid, guid_, sizeof(guid_)) == 0;
    }
    std::uint32_t maxConnections = 0;
    {
        CScopedLock lock(hostLock_);
        maxConnections = maxConnections_;
    }

    if (!LockForListen()) return;
    CListenUnlock unlock(connLock_);
    CUDPConn* const existing = FindConnection(from);
    // Its peer has left and it ends soon: answering now would let the
    // joiner into a connection about to go. It asks again.
    if (existing && existing->IsPeerDisconnected()) return;
    if (existing && existing->GetTimeSinceLastReceive() > kUdpStaleConnectionMs) {
        // The peer started over: drop the old connection, answer the next
        // request.
        CScopedLock queued(disconnectLock_);
        disconnects_.push_back({existing, kDisconnectTimedOut});
        return;
    }
    if (Debug(0)) {
        char fromText[kUdpAddressTextSize];
        udp_FormatAddress(from, fromText, sizeof(fromText));
        sys_DebugPrint("UDP: Received conn request from %s, sending response", fromText);
    }
    bool accepted = false;
    bool full = false;
    // A foreign GUID is refused with both flags false, which tells the joiner that room was not
    // the problem.
    if (!sameGuid) {
        full = false;
    } else if (existing) {
        // Its first answer was lost: it is already in, whatever the limit.
        accepted = true;
    } else if (connections_.size() >= maxConnections) {
        // With a limit of 8, the eighth joiner still gets in and the ninth is told the session is
        // full. A limit of 0 turns every new joiner away.
        full = true;
    } else {
        QVOwned<CUDPConn> owned = qv_MakeOwned<CUDPConn>(from, socket_, seams_, records_);
        if (owned) {
            // The raw pointer is taken before ownership moves into connections_. The object itself
            // stays where it is, so the pointer queued in newConnections_ remains good for as long
            // as the list keeps the connection.
            CUDPConn* const connection = owned.get();
            connection->SetLimits(limits_.conn);
            connection->SetDriver(this);
            connection->SetRequestedBandwidth(request.bandwidth);
            connections_.push_back(std::move(owned));
            CScopedLock queued(newConnLock_);
            newConnections_.push_back(connection);
            accepted = true;
        } else {
            // A failed allocation looks like a full session to the joiner.
            full = true;
        }
    }
    CPacketWriter answer;
    udp_WriteConnResponse(answer, accepted, full);
    // connLock_ is still held here, and an accepted connection is already listed, so the joiner's
    // first packet will find it.
    SendUnconnected(answer, from);
}
