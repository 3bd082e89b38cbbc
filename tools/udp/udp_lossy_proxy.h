// A lossy UDP proxy on 127.0.0.1 for socket tests and benchmarks: a thread
// between joiners and one host. Each client address gets an upstream socket
// of its own, so the host sees distinct peers. Datagrams both ways are lost,
// duplicated and delayed (a random delay up to the jitter reorders them),
// drawn from a seeded generator. Delays run on the real monotonic clock, so
// a test may replace the engine's clock without stopping the proxy.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/base/random.h"
#include "core/os/os_socket.h"
#include "core/os/thread.h"
#include "net/udp/udp_address.h"

struct UdpProxyFaults {
    double loss = 0.0;       // each way, per datagram
    double duplicate = 0.0;  // each way, per datagram that is not lost
    std::uint32_t delayMs = 0;
    std::uint32_t jitterMs = 0;  // extra delay up to this, which reorders
    std::uint64_t seed = 1;
};

struct UdpProxyCounts {
    std::uint64_t forwarded = 0;
    std::uint64_t dropped = 0;
    std::uint64_t duplicated = 0;
    // The drops by way: joiners to the host, and the host to joiners.
    std::uint64_t droppedToHost = 0;
    std::uint64_t droppedToClients = 0;
};

class CUdpLossyProxy {
public:
    CUdpLossyProxy() = default;
    ~CUdpLossyProxy();
    CUdpLossyProxy(const CUdpLossyProxy&) = delete;
    CUdpLossyProxy& operator=(const CUdpLossyProxy&) = delete;

    // Listens on 127.0.0.1 (any free port) and forwards to the host. False
    // when a socket or the thread cannot be had.
    bool Start(const UdpAddress& host, const UdpProxyFaults& faults);
    // Stops the thread and closes every socket; what is still delayed is lost.
    void Stop();
    // The port joiners send to.
    std::uint16_t GetPort() const { return listenAddress_.port; }
    UdpProxyCounts GetCounts();

private:
    struct Upstream {
        UdpAddress client;
        OsSocket socket;
    };
    struct Delayed {
        std::uint64_t dueNs;
        std::uint64_t order;
        OsSocket from;
        UdpAddress to;
        std::vector<std::uint8_t> bytes;
    };

    static std::uint32_t ThreadEntry(void* proxy);
    void Loop();
    // Reads every datagram waiting on the socket; false when it had none.
    bool Drain(OsSocket socket, bool fromClient, const Upstream* upstream, std::uint64_t nowNs);
    void Offer(OsSocket from, const UdpAddress& to, const std::uint8_t* bytes, std::size_t size, std::uint64_t nowNs);
    void SendDue(std::uint64_t nowNs);
    const Upstream* UpstreamFor(const UdpAddress& client);

    UdpAddress host_;
    UdpProxyFaults faults_;
    CRandom rng_;
    OsSocket listen_ = kOsInvalidSocket;
    UdpAddress listenAddress_;
    OsWakeHandle wake_ = kOsInvalidWake;
    std::atomic<bool> stop_{false};
    CThread thread_;
    // Touched by the proxy thread only, until it is joined.
    std::vector<Upstream> upstreams_;
    std::vector<Delayed> delayed_;
    std::uint64_t order_ = 0;
    std::mutex countsLock_;
    UdpProxyCounts counts_;
};
