/*
 * Relays datagrams between clients and one host on a single thread, adding seeded loss,
 * duplication and delay. Drain reads a socket and passes each datagram to Offer, which draws its
 * fate and queues the surviving copies in delayed_; SendDue later sends those whose time has come.
 * A client's traffic leaves by its own upstream socket, and the host's replies go back through
 * listen_, so both ends see steady addresses. The sockets and the queue belong to the thread while
 * it runs, so Stop joins it before touching them; only the counts are read under a lock.
 */
#include "tools/udp/udp_lossy_proxy.h"

#include <algorithm>
#include <chrono>

#include "core/os/os_system.h"
#include "net/udp/udp_socket.h"
#include "net/udp/udp_wire.h"

namespace {

// How long the thread waits on the listen socket before it looks at the
// upstream sockets and the delayed datagrams again.
constexpr std::uint32_t kPollMs = 1;

std::uint64_t NowNs() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

UdpAddress LoopbackAny() {
    UdpAddress address;
    address.bytes[0] = 127;
    address.bytes[3] = 1;
    return address;
}

}  // namespace

CUdpLossyProxy::~CUdpLossyProxy() { Stop(); }

// Everything the thread reads is set before it starts. A failure after the socket is open goes
// through Stop, which copes with a half-built state because it tests each handle.
bool CUdpLossyProxy::Start(const UdpAddress& host, const UdpProxyFaults& faults) {
    Stop();
    host_ = host;
    faults_ = faults;
    rng_.Seed(faults.seed);
    counts_ = UdpProxyCounts{};
    listen_ = udp_CreateBoundSocket(LoopbackAny(), &listenAddress_, false);
    if (listen_ == kOsInvalidSocket) return false;
    wake_ = os_CreateWake();
    // An earlier Stop may have left this true, and Loop would then end at once.
    stop_.store(false);
    if (wake_ == kOsInvalidWake || !thread_.Start(&CUdpLossyProxy::ThreadEntry, this)) {
        Stop();
        return false;
    }
    return true;
}

void CUdpLossyProxy::Stop() {
    if (thread_.IsRunning()) {
        stop_.store(true);
        // Cuts short a wait in Loop, so that the join need not sit out the poll time.
        os_SignalWake(wake_);
        thread_.Join();
    }
    for (const Upstream& upstream : upstreams_) os_CloseSocket(upstream.socket);
    upstreams_.clear();
    // Queued entries hold handles of the sockets being closed here, so none may survive into a
    // later Start.
    delayed_.clear();
    if (listen_ != kOsInvalidSocket) os_CloseSocket(listen_);
    listen_ = kOsInvalidSocket;
    if (wake_ != kOsInvalidWake) os_CloseWake(wake_);
    wake_ = kOsInvalidWake;
}

UdpProxyCounts CUdpLossyProxy::GetCounts() {
    std::lock_guard<std::mutex> lock(countsLock_);
    return counts_;
}

std::uint32_t CUdpLossyProxy::ThreadEntry(void* proxy) {
    os_SetThreadName("UDP proxy");
    static_cast<CUdpLossyProxy*>(proxy)->Loop();
    return 0;
}

void CUdpLossyProxy::Loop() {
    while (!stop_.load()) {
        const std::uint64_t now = NowNs();
        bool busy = Drain(listen_, true, nullptr, now);
        for (std::size_t i = 0; i < upstreams_.size(); ++i) {
            const Upstream upstream = upstreams_[i];
            // Drain stands on the left so that it runs even when busy is already true; the other
            // way round, one busy socket would keep the rest from being read.
            busy = Drain(upstream.socket, false, &upstream, now) || busy;
        }
        // The clock is read again, so datagrams offered in this pass without delay are already
        // due.
        SendDue(NowNs());
        if (busy) continue;
        if (os_WaitReadable(listen_, wake_, kPollMs) == OsWaitResult::kWoken) os_DrainWake(wake_);
    }
}

// The pointer is good only until the next new client, since push_back may move the vector. On null
// the caller discards the datagram without counting it.
const CUdpLossyProxy::Upstream* CUdpLossyProxy::UpstreamFor(const UdpAddress& client) {
    for (const Upstream& upstream : upstreams_) {
        if (upstream.client == client) return &upstream;
    }
    const OsSocket socket = udp_CreateBoundSocket(LoopbackAny(), nullptr, false);
    if (socket == kOsInvalidSocket) return nullptr;
    upstreams_.push_back({client, socket});
    return &upstreams_.back();
}

bool CUdpLossyProxy::Drain(OsSocket socket, bool fromClient, const Upstream* upstream, std::uint64_t nowNs) {
    bool any = false;
    std::uint8_t buffer[kUdpMaxDatagramBytes];
    for (;;) {
        UdpAddress from;
        const std::int64_t got = os_ReceiveFrom(socket, buffer, sizeof(buffer), &from);
        if (got < 0) return any;
        // An empty datagram gives 0 and still counts as traffic; only a negative result ends the
        // loop.
        any = true;
        const auto size = static_cast<std::size_t>(std::min<std::int64_t>(got, sizeof(buffer)));
        if (fromClient) {
            const Upstream* const route = UpstreamFor(from);
            if (route) Offer(route->socket, host_, buffer, size, nowNs);
        } else if (from == host_) {
            // Sent from listen_, so the client gets the reply from the address it sent to.
            Offer(listen_, upstream->client, buffer, size, nowNs);
        }
    }
}

void CUdpLossyProxy::Offer(OsSocket from, const UdpAddress& to, const std::uint8_t* bytes, std::size_t size,
                           std::uint64_t nowNs) {
    // A fault set to 0 takes no draw, so switching one on or off shifts the random sequence for
    // the others.
    if (faults_.loss > 0.0 && rng_.NextUnit() < faults_.loss) {
        std::lock_guard<std::mutex> lock(countsLock_);
        ++counts_.dropped;
        // What leaves through the listening socket goes to a joiner.
        ++(from == listen_ ? counts_.droppedToClients : counts_.droppedToHost);
        return;
    }
    const bool twice = faults_.duplicate > 0.0 && rng_.NextUnit() < faults_.duplicate;
    for (int copy = 0; copy < (twice ? 2 : 1); ++copy) {
        // Each copy draws its own jitter, so a duplicate can arrive well after its twin. With
        // delayMs 20 and jitterMs 5, a copy waits 20 to 25 ms.
        const std::uint32_t jitter = faults_.jitterMs ? rng_.NextBelow(faults_.jitterMs + 1) : 0;
        const std::uint64_t due = nowNs + std::uint64_t{faults_.delayMs + jitter} * 1000000;
        delayed_.push_back({due, order_++, from, to, std::vector<std::uint8_t>(bytes, bytes + size)});
    }
    std::lock_guard<std::mutex> lock(countsLock_);
    if (twice) ++counts_.duplicated;
}

void CUdpLossyProxy::SendDue(std::uint64_t nowNs) {
    if (delayed_.empty()) return;
    // Equal due times fall back on the order of arrival, so without jitter nothing overtakes. With
    // due times 30, 10 and 20 and a clock at 20, the entries for 10 and 20 leave and 30 stays.
    std::stable_sort(delayed_.begin(), delayed_.end(), [](const Delayed& a, const Delayed& b) {
        return a.dueNs != b.dueNs ? a.dueNs < b.dueNs : a.order < b.order;
    });
    std::size_t due = 0;
    while (due < delayed_.size() && delayed_[due].dueNs <= nowNs) ++due;
    {
        // Counted before they leave, so a peer that has received a datagram
        // never reads a count without it.
        std::lock_guard<std::mutex> lock(countsLock_);
        counts_.forwarded += due;
    }
    for (std::size_t i = 0; i < due; ++i) {
        const Delayed& entry = delayed_[i];
        os_SendTo(entry.from, entry.bytes.data(), entry.bytes.size(), entry.to);
    }
    delayed_.erase(delayed_.begin(), delayed_.begin() + static_cast<std::ptrdiff_t>(due));
}
