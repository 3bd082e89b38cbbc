// The driver's sockets and its listen thread.
#include <algorithm>

#include "core/errors/error_report.h"
#include "core/os/os_system.h"
#include "core/os/os_time.h"
#include "net/manager/net_handler.h"
#include "net/udp/udp_driver.h"
#include "net/udp/udp_ports.h"

namespace {

// How long the listen thread waits on a quiet socket before it services
// every connection.
constexpr std::uint32_t kListenWaitMs = 1000;
// How long a join waits for the listen thread to pause; it answers at once
// unless it is gone.
constexpr std::uint32_t kPauseSliceMs = 50;
constexpr std::uint32_t kPauseLimitMs = 5000;

}  // namespace

QVResult CUDPDriver::OpenClientSocket(OsSocket* opened, UdpAddress* bound, const char* operation,
                                      const char* retryFormat) {
    UdpClientPorts ports = udp_ReadClientPorts();
    bool mruChanged = false;
    std::int32_t port = udp_FirstClientPort(ports, &mruChanged);
    if (mruChanged) udp_SaveClientPortMRU(ports.mru);
    const std::int32_t debug = debug_.load(std::memory_order_relaxed);
    for (std::int32_t attempts = 1;; ++attempts) {
        UdpAddress address;
        address.port = static_cast<std::uint16_t>(port);
        const OsSocket socket = udp_CreateBoundSocket(address, bound, true, debug);
        if (socket != kOsInvalidSocket) {
            *opened = socket;
            return QV_OK;
        }
        if (port == 0) return sys_ReportError(kReportFailure, QV_ERROR, operation, "Can't bind to port");
        if (Debug(0)) sys_DebugPrint(retryFormat, static_cast<int>(port));
        port = udp_NextClientPort(ports, attempts, &mruChanged);
        if (mruChanged) udp_SaveClientPortMRU(ports.mru);
    }
}

QVResult CUDPDriver::OpenSocket(std::int32_t* socket) {
    RefreshSettings();
    CloseSocket();
    OsSocket opened = kOsInvalidSocket;
    const QVResult result =
        OpenClientSocket(&opened, &boundAddress_, "CUDPDriver::OpenSocket",
                         "UDP: Bind to port %d failed.  Trying next port.");
    if (result != QV_OK) return result;
    socket_ = opened;
    if (!StartListenThread()) {
        CloseSocket();
        return sys_ReportError(kReportFailure, QV_ERROR, "CUDPDriver::OpenSocket", "Can't start the listen thread");
    }
    if (socket) *socket = socket_;
    return QV_OK;
}

QVResult CUDPDriver::GetOpenSocket(std::int32_t* socket) {
    const QVResult opened = EnsureSocket();
    if (opened != QV_OK) return opened;
    if (socket) *socket = socket_;
    return QV_OK;
}

QVResult CUDPDriver::EnsureSocket() {
    if (socket_ != kOsInvalidSocket) return QV_OK;
    return OpenSocket(nullptr);
}

bool CUDPDriver::StartListenThread() {
    if (listenThread_.IsRunning()) return true;
    stop_.Reset();
    pause_.Reset();
    paused_.Reset();
    started_.Reset();
    os_DrainWake(wake_);
    listenAlive_.store(true, std::memory_order_release);
    if (!listenThread_.Start(&CUDPDriver::ListenThreadEntry, this)) {
        listenAlive_.store(false, std::memory_order_release);
        return false;
    }
    started_.Wait(QV_INFINITE);
    return true;
}

void CUDPDriver::CloseSocket() {
    // The thread goes first: a socket closed under a running wait would not
    // wake it, and its number could be handed to the next socket at once.
    // Nor may it take a join while the last notices wait below.
    if (listenThread_.IsRunning()) {
        stopping_.store(true, std::memory_order_release);
        stop_.Set();
        os_SignalWake(wake_);
        listenThread_.Join();
        stopping_.store(false, std::memory_order_release);
    }
    // Whatever it made since the caller emptied the list goes with the
    // socket it was made on.
    DeleteAllConnections(kDisconnectDriverShutdown, true);
    // Peers just dropped still hear every notice before the socket goes.
    FlushNotices();
    if (socket_ != kOsInvalidSocket) os_CloseSocket(socket_);
    socket_ = kOsInvalidSocket;
    stop_.Reset();
    pause_.Reset();
    paused_.Reset();
    os_DrainWake(wake_);
    CScopedLock lock(hostLock_);
    hosting_ = false;
}

bool CUDPDriver::PauseListenThread() {
    if (!IsListening()) return false;
    paused_.Reset();
    pause_.Set();
    os_SignalWake(wake_);
    for (std::uint32_t waited = 0; waited < kPauseLimitMs; waited += kPauseSliceMs) {
        if (paused_.Wait(kPauseSliceMs) == CEvent::kWaitSignalled) return true;
        if (!IsListening()) return false;
    }
    return false;
}

void CUDPDriver::ResumeListenThread() {
    pause_.Set();
    os_SignalWake(wake_);
}

std::uint32_t CUDPDriver::ListenThreadEntry(void* driver) {
    auto* self = static_cast<CUDPDriver*>(driver);
    const std::uint32_t result = self->ListenLoop();
    self->listenAlive_.store(false, std::memory_order_release);
    return result;
}

bool CUDPDriver::WaitWhilePaused() {
    for (;;) {
        if (os_WaitReadable(kOsInvalidSocket, wake_, kListenWaitMs) == OsWaitResult::kWoken) os_DrainWake(wake_);
        if (stop_.Poll()) return false;
        if (pause_.Poll()) return true;
    }
}

std::uint32_t CUDPDriver::ListenLoop() {
    os_SetThreadName("UDP listen");
    started_.Set();
    const OsSocket socket = socket_;
    for (;;) {
        // Every pass looks at the events, so a flood cannot hold off a stop
        // or a join's pause.
        if (stop_.Poll()) return 0;
        if (pause_.Poll()) {
            paused_.Set();
            if (!WaitWhilePaused()) return 0;
            continue;
        }
        const std::uint32_t untilNotice = SendDueNotices(os_GetTimeMS());

        CPacketReader datagram;
        UdpAddress from;
        std::uint32_t length = 0;
        int error = 0;
        const std::int32_t debug = debug_.load(std::memory_order_relaxed);
        const UdpReceiveStatus status = udp_Receive(socket, &datagram, &from, &length, &error, debug);
        switch (status) {
            case UdpReceiveStatus::kDatagram:
                if (udp_IsUnconnected(datagram)) {
                    HandleUnconnected(datagram, from);
                } else {
                    HandleConnected(datagram, from);
                }
                continue;
            case UdpReceiveStatus::kEmpty:
            case UdpReceiveStatus::kReset:
                continue;
            case UdpReceiveStatus::kOversized: {
                // Dropped alone: one large datagram from anyone must not end
                // all receiving.
                oversized_.fetch_add(1, std::memory_order_relaxed);
                if (Debug(0)) {
                    char text[kUdpAddressTextSize];
                    udp_FormatAddress(from, text, sizeof(text));
                    sys_DebugPrint("UDP: Dropped a datagram of %u bytes from %s (more than %u)", length, text,
                                   kUdpMaxDatagramBytes);
                }
                continue;
            }
            case UdpReceiveStatus::kError:
                // Logged by udp_Receive; the wait below shows whether the
                // socket itself is broken.
            case UdpReceiveStatus::kWouldBlock:
                break;
        }

        const std::uint32_t wait =
            untilNotice < kListenWaitMs ? std::max<std::uint32_t>(untilNotice, 1) : kListenWaitMs;
        switch (os_WaitReadable(socket, wake_, wait)) {
            case OsWaitResult::kReadable:
                break;
            case OsWaitResult::kWoken:
                os_DrainWake(wake_);
                break;
            case OsWaitResult::kTimeout:
                // A wait cut short for a notice is no quiet second.
                if (wait == kListenWaitMs) ServiceAll();
                break;
            case OsWaitResult::kError:
                if (stop_.Poll()) return 0;
                sys_DebugPrint("UDP Socket error %s!  Shutting down listen thread..", udp_GetLastErrorText());
                return 1;
        }
    }
}
