// The UDP driver "internet": one non-blocking socket and a listen thread
// that receives every datagram, answers queries, pings and connection
// requests itself, and hands connected frames to their connections for the
// main thread to collect. The main thread hosts, joins, queries and pings.
//
// Locks, outermost first: the connection list (which also guards every
// connection's state), then the queues of new connections, disconnects and
// stray packets, and the connections' own locks. The ping table, the GUID,
// the host state and the repeated disconnect notices are leaves: nothing
// else is taken while one is held. Nothing waits for the listen thread, or
// sleeps, while holding the connection list: a disconnect sends its first
// notice at once and leaves the repeats to the driver's update and the
// listen thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/memory/owned.h"
#include "core/os/event.h"
#include "core/os/lock.h"
#include "core/os/os_socket.h"
#include "core/os/thread.h"
#include "net/manager/net_driver.h"
#include "net/packets/packet_reader.h"
#include "net/udp/udp_address.h"
#include "net/udp/udp_answer_limit.h"
#include "net/udp/udp_conn.h"
#include "net/udp/udp_limits.h"
#include "net/udp/udp_settings.h"
#include "net/udp/udp_socket.h"
#include "net/udp/udp_wire.h"

inline constexpr QVResult kUdpResultTimedOut = 79;
inline constexpr std::uint32_t kUdpJoinTimeoutMs = 10000;
inline constexpr std::uint32_t kUdpJoinResendMs = 300;
inline constexpr std::uint32_t kUdpStaleConnectionMs = 9999;
inline constexpr std::uint32_t kUdpPingLimitMs = 999;
inline constexpr std::uint32_t kUdpQuerySessionsMs = 3500;
// Datagrams from unknown addresses kept for the main thread; more are
// dropped, so a flood between two updates cannot grow the queue without end.
inline constexpr std::uint32_t kUdpMaxStrays = 256;
// Answers from anyone: hosts beyond this many are not listed, and one
// UpdateQuery reads at most this many datagrams, so a flood of answers can
// neither grow the list without end nor hold the caller.
inline constexpr std::uint32_t kUdpMaxQueryResults = 256;
inline constexpr std::uint32_t kUdpQueryReadsPerUpdate = 256;

// Ping table states.
enum : std::uint32_t { kUdpPingAnswered = 1, kUdpPingWaiting = 2, kUdpPingTimedOut = 3 };

// The connection list's lock, recursive. The listen thread may give up
// waiting for it once the driver stops: whoever holds it (a handler called
// under it, say) may be the one joining the listen thread. Built on a
// condition variable, whose timed wait the thread checker follows.
class CUdpListLock final : public CCriticalSection {
public:
    void Lock() override {
        std::unique_lock<std::mutex> guard(mutex_);
        if (!Reenter()) {
            free_.wait(guard, [&] { return depth_ == 0; });
            Take();
        }
    }
    void Unlock() override {
        std::lock_guard<std::mutex> guard(mutex_);
        if (--depth_ == 0) {
            owner_ = std::thread::id();
            free_.notify_one();
        }
    }
    // Locked (to be unlocked by the caller) unless the time ran out first.
    bool TryLockFor(std::uint32_t ms) {
        std::unique_lock<std::mutex> guard(mutex_);
        if (Reenter()) return true;
        if (!free_.wait_for(guard, std::chrono::milliseconds(ms), [&] { return depth_ == 0; })) return false;
        Take();
        return true;
    }

private:
    bool Reenter() {
        if (!depth_ || owner_ != std::this_thread::get_id()) return false;
        ++depth_;
        return true;
    }
    void Take() {
        owner_ = std::this_thread::get_id();
        depth_ = 1;
    }

    std::mutex mutex_;
    std::condition_variable free_;
    std::thread::id owner_;
    std::uint32_t depth_ = 0;
};

// One query target, or a host that answered a broadcast.
struct UdpQueryResult {
    static constexpr std::uint32_t kTokens = 32;
    static constexpr std::uint32_t kBroadcastToken = 255;
    std::uint32_t sendTimes[kTokens] = {};
    bool sendTimeKept[kTokens] = {};
    std::uint32_t tokenCounter = 0;
    std::uint32_t sendsLeft = 0;
    UdpAddress address;
    bool answered = false;
    std::u16string sessionName;
    std::uint8_t sessionFlag = 0;
    std::uint8_t sessionValue = 0;
    float pingSeconds = 0.0f;
};

class CUDPDriver final : public CNetDriver {
public:
    CUDPDriver();
    ~CUDPDriver() override;

    bool Init() override;
    // The queues, the notice with reason 4 to every connection, each one
    // reported gone (reason 4) and deleted, the socket closed.
    void Term() override;
    // The queues; then every connection is serviced, and those that timed
    // out are disconnected, as are those whose peer left once nothing they
    // sent before leaving waits to be handed on.
    void Update() override;
    QVResult GetServiceList(NetService** listHead) override;
    QVResult SelectService(NetServiceIdentity* service) override;
    // Starts a query, runs it for 3.5 s and hands back what answered.
    QVResult GetSessionList(NetSession** list, const char* targets) override;
    QVResult StartQuery(const char* targets) override;
    QVResult UpdateQuery() override;
    QVResult GetQueryResults(NetSession** list) override;
    QVResult EndQuery() override;
    QVResult HostSession(const NetHostInfo* info) override;
    QVResult JoinSession(NetSession* session) override;
    QVResult GetSessionName(char16_t* buffer, std::uint32_t size) override;
    QVResult GetMaxConnections(std::uint32_t* count) override;
    bool GetLocalAddress(char* buffer, std::uint32_t size, std::uint32_t* port) override;
    // "host[:port]". A host that does not resolve gives 80.
    QVResult ConnectTCP(bool reopen, const char* address) override;
    QVResult SendTo(const CPacketReader& packet, const char* host, std::uint32_t port) override;
    QVResult Ping(const char* host, std::uint32_t port, std::uint32_t* pingId) override;
    QVResult GetPingStatus(std::uint32_t pingId, std::uint32_t* state, std::uint32_t* time) override;
    QVResult RemovePing(std::uint32_t pingId) override;
    // Closes any socket and opens a client socket on the client ports.
    QVResult OpenSocket(std::int32_t* socket) override;
    void SetAppGuid(const std::uint8_t guid[16]) override;
    // With the notice sent to the peer.
    void Disconnect(CNetConn* connection, std::uint32_t reason) override;
    bool SendPacket(const CPacketReader& packet, CNetConn* connection, std::uint32_t flags) override;
    // The queues first, so a connection whose peer left, and whose last
    // message the previous call handed on, is reported gone here.
    bool GetPacket(CPacketReader* packet, CNetConn** connection) override;
    QVResult GetOpenSocket(std::int32_t* socket) override;

    QVResult SetSessionName(const char16_t* name);
    QVResult GetSessionFlag(std::uint8_t* flag);
    QVResult SetSessionFlag(std::uint8_t flag);
    QVResult GetSessionValue(std::uint8_t* value);
    QVResult SetSessionValue(std::uint8_t value);

    // Replaces the send, wait and sleep seams; before any socket is open.
    void SetSeams(const UdpSeams& seams) { seams_ = seams; }
    // Replaces the bounds; before any socket is open.
    void SetLimits(const UdpDriverLimits& limits);
    OsSocket GetSocket() const { return socket_; }
    // The bound address of the socket (the hosting one while hosting).
    UdpAddress GetBoundAddress() const { return boundAddress_; }
    bool IsListening() const { return listenAlive_.load(std::memory_order_acquire); }
    std::uint32_t GetConnectionCount();
    // Datagrams the listen thread dropped for being larger than 8192 bytes.
    std::uint32_t GetOversizedCount() const { return oversized_.load(std::memory_order_relaxed); }
    // Datagrams from unknown addresses dropped for a full stray queue.
    std::uint32_t GetDroppedStrayCount() const { return droppedStrays_.load(std::memory_order_relaxed); }
    // Queries and pings left unanswered for the per-source limit.
    std::uint32_t GetUnansweredCount() const { return unanswered_.load(std::memory_order_relaxed); }
    // Disconnect notices still to be repeated.
    std::uint32_t GetPendingNoticeCount();

private:
    struct StrayPacket {
        CPacketReader packet;
        UdpAddress from;
    };
    struct PendingDisconnect {
        CUDPConn* connection;
        std::uint32_t reason;
    };
    struct PingEntry {
        std::uint32_t id;
        std::uint32_t time;
        std::uint32_t state;
    };
    // A disconnect notice still to be repeated to a peer already gone.
    struct PendingNotice {
        OsSocket socket;
        UdpAddress to;
        CPacketReader datagram;
        std::uint32_t left;
        std::uint32_t due;
    };

    // Sockets and the listen thread (udp_driver_socket.cpp).
    // Walks the client ports; `retryFormat` is the debug line of a failed bind.
    QVResult OpenClientSocket(OsSocket* socket, UdpAddress* bound, const char* operation, const char* retryFormat)
        __attribute__((format(printf, 5, 0)));
    bool StartListenThread();
    // Stops the listen thread, ends what connections are left (with notice),
    // sends the notices still due and closes the socket.
    void CloseSocket();
    QVResult EnsureSocket();
    static std::uint32_t ListenThreadEntry(void* driver);
    std::uint32_t ListenLoop();
    // False when the stop event ended the pause.
    bool WaitWhilePaused();
    bool PauseListenThread();
    void ResumeListenThread();
    void RefreshSettings();
    bool Debug(std::int32_t above) const { return debug_.load(std::memory_order_relaxed) > above; }

    // Repeated disconnect notices (udp_driver_notices.cpp).
    void QueueNoticeRepeats(const UdpAddress& to, std::uint32_t reason);
    // Sends the repeats that are due. The ms until the next one, or
    // kNoNoticeDue when none is left.
    std::uint32_t SendDueNotices(std::uint32_t now);
    // Sends every repeat at its time, sleeping between them; holds no lock.
    void FlushNotices();
    static constexpr std::uint32_t kNoNoticeDue = 0xFFFFFFFFu;

    // The listen thread's answers (udp_driver_listen.cpp).
    // The connection list for the listen thread; false (not locked) when
    // the driver is stopping the thread.
    bool LockForListen();
    void HandleConnected(const CPacketReader& datagram, const UdpAddress& from);
    void HandleUnconnected(const CPacketReader& datagram, const UdpAddress& from);
    void HandleConnRequest(const UdpUnconnected& request, const UdpAddress& from);
    // Whether one more answer may go to the address (counted when not).
    bool MayAnswer(const UdpAddress& to, const char* fromText);
    void ServiceAll();
    bool SendUnconnected(CPacketWriter& writer, const UdpAddress& to);

    // Connections (udp_driver.cpp). Under the connection-list lock.
    CUDPConn* FindConnection(const UdpAddress& address);
    bool OwnsConnection(const CNetConn* connection);
    void Disconnect(CUDPConn* connection, std::uint32_t reason, bool notice);
    // Reports every reported connection gone, then deletes them all.
    void DeleteAllConnections(std::uint32_t reason, bool notice);
    // A connection whose peer left ends once the messages received before
    // the notice are handed on, unless `handOnFirst` is off (shutdown).
    void ProcessQueues(bool handOnFirst);
    // Whether a connection still holds messages for the net manager.
    bool HasMessagesToHandOn(CUDPConn* connection);
    void ClearSession();
    QVResult JoinAddress(bool reopen, const UdpAddress& address);
    QVResult RunJoinLoop(const UdpAddress& address, const char* addressText);

    // Queries (udp_driver_query.cpp).
    void ReadQueryAnswers();

    CThread listenThread_;
    CEvent started_{false};
    CEvent stop_{false};
    CEvent pause_{false};
    CEvent paused_{false};
    OsWakeHandle wake_ = kOsInvalidWake;
    std::atomic<bool> listenAlive_{false};
    std::atomic<bool> stopping_{false};

    CCriticalSection strayLock_;
    std::deque<StrayPacket> strays_;
    CCriticalSection disconnectLock_;
    std::deque<PendingDisconnect> disconnects_;
    CCriticalSection newConnLock_;
    std::deque<CUDPConn*> newConnections_;
    std::uint32_t nextPingId_ = 0;
    CCriticalSection pingLock_;
    std::map<std::uint32_t, PingEntry> pings_;
    CCriticalSection guidLock_;
    std::uint8_t guid_[16] = {};
    CCriticalSection noticeLock_;
    std::vector<PendingNotice> notices_;
    std::atomic<std::uint32_t> noticeCount_{0};

    std::vector<UdpQueryResult> queryResults_;
    OsSocket querySocket_ = kOsInvalidSocket;
    std::uint32_t lastQueryRound_ = 0;
    UdpAddress queryAddress_;

    UdpAddress boundAddress_;
    CCriticalSection hostLock_;
    bool hosting_ = false;
    std::uint32_t maxConnections_ = 0;
    bool hasSessionName_ = false;
    std::u16string sessionName_;
    std::uint8_t sessionFlag_ = 0;
    std::uint8_t sessionValue_ = 0;

    CUdpListLock connLock_;
    // Shared by the connections below, which die first; guarded by connLock_.
    CUdpRecordPool records_;
    std::vector<QVOwned<CUDPConn>> connections_;

    bool socketsStarted_ = false;
    OsSocket socket_ = kOsInvalidSocket;
    UdpSeams seams_;
    UdpDriverLimits limits_;
    CUdpAnswerLimit answerLimit_;  // listen thread only
    std::atomic<std::int32_t> debug_{0};
    std::atomic<std::uint32_t> oversized_{0};
    std::atomic<std::uint32_t> droppedStrays_{0};
    std::atomic<std::uint32_t> unanswered_{0};
};
