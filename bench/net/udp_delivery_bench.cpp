// Guaranteed delivery over loopback through the lossy proxy, our UDP driver
// against ENet in the same run. A host and a joined client each offer the
// other 1,000 guaranteed messages of 128 bytes per second for 10 s; both
// stacks are pumped by one 1 ms loop and given 2,000,000 bits/s. Per loss
// rate and stack: delivered throughput (message bytes delivered in order
// per second of offering, counted until 5 s after the last send) and the
// p99 of send-to-delivery time. QV_BENCH_SECONDS shortens the offering.
#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/manager/net_settings.h"
#include "net/manager/net_handler.h"
#include "net/manager/net_mgr.h"
#include "net/packets/packet.h"
#include "net/udp/udp_driver.h"
#include "net/udp/udp_socket.h"
#include "tools/udp/udp_lossy_proxy.h"

namespace {

// Each direction offers 128 * 1000 * 8 = 1,024,000 message bits per second, about half of
// kBandwidth. The rest is room for headers, acknowledgements and resends.
constexpr std::uint32_t kMessageBytes = 128;
constexpr std::uint32_t kMessagesPerSecond = 1000;
constexpr std::uint32_t kBandwidth = 2000000;
constexpr std::uint32_t kDrainSeconds = 5;

// The steady clock never steps back, and both sides run in this process, so a send time can be
// subtracted from a receive time without any clock matching.
std::uint64_t NowUs() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// An unset variable, text that is not a number, zero and negative values all end up as the default
// of 10 seconds.
std::uint32_t OfferSeconds() {
    const char* text = std::getenv("QV_BENCH_SECONDS");
    const int seconds = text ? std::atoi(text) : 0;
    return seconds > 0 ? static_cast<std::uint32_t>(seconds) : 10;
}

// Only the first and last bytes are set, so the two in the middle must already be zero in a new
// UdpAddress. Port 0 asks the system to choose one.
UdpAddress Loopback(std::uint16_t port) {
    UdpAddress address;
    address.bytes[0] = 127;
    address.bytes[3] = 1;
    address.port = port;
    return address;
}

// Binding to port 0 makes the system pick a free port, which comes back through `bound`. The
// socket is closed again so that the host can bind that number itself.
std::uint16_t FreePort() {
    UdpAddress bound;
    const OsSocket socket = udp_CreateBoundSocket(Loopback(0), &bound, false);
    os_CloseSocket(socket);
    return bound.port;
}

// A message: serial, send time in microseconds, and filler.
void FillMessage(std::uint8_t* bytes, std::uint32_t serial, std::uint64_t sentUs) {
    // Bytes 0-3 hold the serial, 4-11 the send time, and the other 116 stay filler. Receiver::Take
    // reads the same offsets, so the two must change together. memcpy is used because offset 4
    // need not be aligned for a 64-bit value.
    std::memset(bytes, 0x5A, kMessageBytes);
    std::memcpy(bytes, &serial, sizeof(serial));
    std::memcpy(bytes + 4, &sentUs, sizeof(sentUs));
}

// What one receiving side saw.
struct Receiver {
    // The next serial wanted. Serials start at 0, so this is also the number of messages delivered
    // in order so far, and RunScenario uses it that way.
    std::uint32_t expected = 0;
    std::uint64_t inOrderBytes = 0;
    std::uint64_t outOfOrder = 0;
    std::vector<std::uint64_t> latenciesUs;

    // Counts a message only if it has the full size, comes no later than the deadline and carries
    // exactly the expected serial. A wrong serial is tallied but does not move `expected`: if 5 is
    // wanted and 6 arrives, 6 adds nothing to the bytes or latencies, and 5 is still wanted.
    void Take(const std::uint8_t* bytes, std::uint32_t size, std::uint64_t nowUs, std::uint64_t deadlineUs) {
        if (size != kMessageBytes || nowUs > deadlineUs) return;
        std::uint32_t serial = 0;
        std::uint64_t sent = 0;
        std::memcpy(&serial, bytes, sizeof(serial));
        std::memcpy(&sent, bytes + 4, sizeof(sent));
        if (serial != expected) {
            ++outOfOrder;
            return;
        }
        ++expected;
        inOrderBytes += size;
        latenciesUs.push_back(nowUs - sent);
    }
};

// What RunScenario needs from a transport, so that both stacks go through the same loop. Connect
// comes first and must return true before Offer or Pump is used, because Offer sends on the
// connections that Connect set up.
class Stack {
public:
    virtual ~Stack() = default;
    // Host on `hostPort`, join through the proxy on `proxyPort`.
    virtual bool Connect(std::uint16_t hostPort, std::uint16_t proxyPort) = 0;
    // Each side offers one message.
    virtual void Offer(std::uint32_t serial, std::uint64_t nowUs) = 0;
    // One pass of the loop; deliveries go to the receivers.
    virtual void Pump(Receiver& atHost, Receiver& atClient, std::uint64_t nowUs, std::uint64_t deadlineUs) = 0;
};

// Our stack: a net manager and UDP driver per side.
class OursStack final : public Stack {
    // Keeps the connection the manager last announced. Connect polls this pointer to learn that a
    // side is joined, and Offer sends through it.
    struct Handler final : CNetHandler {
        bool NewConnection(CNetConn* connection, bool) override {
            conn = connection;
            return true;
        }
        void Disconnect(CNetConn* connection, std::uint32_t) override {
            // Only the loss of the remembered connection clears the pointer; a disconnect of some
            // other one leaves it alone.
            if (conn == connection) conn = nullptr;
        }
        void UnknownPacket(const CPacketReader&, const std::uint8_t*, std::uint16_t) override {}
        CNetConn* conn = nullptr;
    };
    struct Side {
        explicit Side(const std::uint8_t* guid) {
            mgr.Init();
            mgr.SetNetHandler(&handler);
            mgr.SetAppGuid(guid);
            // The cast relies on the driver named "internet" being a CUDPDriver. Connect tests the
            // pointer for null before using it.
            driver = static_cast<CUDPDriver*>(mgr.AddDriver("internet"));
        }
        // Updates the manager once, then empties its packet queue, so one pass handles everything
        // that has arrived. All of these deliveries share the caller's nowUs.
        void Pump(Receiver& receiver, std::uint64_t nowUs, std::uint64_t deadlineUs) {
            mgr.Update("", 0.0f);
            CPacketReader packet;
            CNetConn* from = nullptr;
            std::uint8_t bytes[kMessageBytes];
            while (mgr.GetPacket(&packet, &from)) {
                // Packet lengths are in bits, so a bench message is 128 * 8 = 1024 long. Anything
                // else is skipped before it can reach the fixed-size buffer.
                if (packet.GetLength() != kMessageBytes * 8) continue;
                packet.SetPosition(0);
                packet.ReadData(bytes, kMessageBytes * 8);
                receiver.Take(bytes, kMessageBytes, nowUs, deadlineUs);
            }
        }
        // Declared before the manager, so it is destroyed after it, and the manager's handler
        // pointer stays valid throughout the manager's own teardown.
        Handler handler;
        CNetMgr mgr;
        CUDPDriver* driver = nullptr;
    };

public:
    OursStack() : host_(kGuid), client_(kGuid) {}

    // The host must be listening before the client dials. The client is given the proxy's port,
    // not the host's, so that its traffic passes through the simulated loss.
    bool Connect(std::uint16_t hostPort, std::uint16_t proxyPort) override {
        if (!host_.driver || !client_.driver) return false;
        auto info = std::make_unique<NetHostInfo>();
        std::memset(info.get(), 0, sizeof(NetHostInfo));
        info->port = hostPort;
        const char16_t bind[] = u"127.0.0.1";
        // sizeof counts bytes, terminator included: 10 characters of 2 bytes make 20.
        std::memcpy(info->bindAddress, bind, sizeof(bind));
        info->maxConnections = 4;
        if (host_.driver->HostSession(info.get()) != QV_OK) return false;
        // This is a process-wide setting, not one of this stack, and it keeps its value after the
        // stack is gone. It is set before the client joins.
        cv::BandwidthTargetClient = static_cast<std::int32_t>(kBandwidth);
        const std::string target = "127.0.0.1:" + std::to_string(proxyPort);
        if (client_.driver->ConnectTCP(true, target.c_str()) != QV_OK) return false;
        Receiver ignored;
        // Only the host is pumped here, up to 5000 times with a sleep of at least 1 ms between
        // passes. The client's own connection is not waited for, so ConnectTCP is expected to have
        // reported it by the time the loop ends.
        for (int i = 0; i < 5000 && !host_.handler.conn; ++i) {
            host_.Pump(ignored, 0, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!host_.handler.conn || !client_.handler.conn) return false;
        host_.handler.conn->SetBandwidth(kBandwidth);
        client_.handler.conn->SetBandwidth(kBandwidth);
        return true;
    }
    // Both directions carry the same bytes, with one serial and one send time, so each receiver
    // can check its own run of serials from 0.
    void Offer(std::uint32_t serial, std::uint64_t nowUs) override {
        std::uint8_t bytes[kMessageBytes];
        FillMessage(bytes, serial, nowUs);
        CPacketWriter writer;
        writer.WriteData(bytes, kMessageBytes * 8);
        CPacketReader packet;
        packet.FromWriter(writer);
        host_.mgr.Send(packet, host_.handler.conn, 1);
        client_.mgr.Send(packet, client_.handler.conn, 1);
    }
    void Pump(Receiver& atHost, Receiver& atClient, std::uint64_t nowUs, std::uint64_t deadlineUs) override {
        host_.Pump(atHost, nowUs, deadlineUs);
        client_.Pump(atClient, nowUs, deadlineUs);
    }

private:
    static constexpr std::uint8_t kGuid[16] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};
    Side host_;
    Side client_;
};

// ENet with one reliable channel and the same bandwidth as host limits.
class EnetStack final : public Stack {
public:
    // Either host may still be null when Connect gave up early. The peer pointers need no release
    // of their own, since ENet keeps peers inside their host.
    ~EnetStack() override {
        if (client_) enet_host_destroy(client_);
        if (host_) enet_host_destroy(host_);
    }
    bool Connect(std::uint16_t hostPort, std::uint16_t proxyPort) override {
        ENetAddress address;
        enet_address_set_host(&address, "127.0.0.1");
        address.port = hostPort;
        // ENet takes its limits in bytes per second, so 2,000,000 bits become 250,000.
        constexpr std::uint32_t kBytesPerSecond = kBandwidth / 8;
        host_ = enet_host_create(&address, 4, 1, kBytesPerSecond, kBytesPerSecond);
        // A null address makes a host that accepts no incoming connections, which is all the
        // joining side needs.
        client_ = enet_host_create(nullptr, 1, 1, kBytesPerSecond, kBytesPerSecond);
        if (!host_ || !client_) return false;
        ENetAddress proxy;
        enet_address_set_host(&proxy, "127.0.0.1");
        proxy.port = proxyPort;
        // This only starts the handshake. It completes while both hosts are being serviced, which
        // the loop below does through Pump.
        toHost_ = enet_host_connect(client_, &proxy, 1, 0);
        if (!toHost_) return false;
        Receiver ignored;
        // Both ends must have seen their connect event: the host's supplies toClient_, the
        // client's sets connected_. The wait ends after 10,000 passes, at least 10 seconds.
        for (int i = 0; i < 10000 && !(toClient_ && connected_); ++i) {
            Pump(ignored, ignored, 0, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return toClient_ && connected_;
    }
    void Offer(std::uint32_t serial, std::uint64_t nowUs) override {
        std::uint8_t bytes[kMessageBytes];
        FillMessage(bytes, serial, nowUs);
        // ENet takes over a packet once it is queued, so each direction gets one of its own.
        enet_peer_send(toClient_, 0, enet_packet_create(bytes, kMessageBytes, ENET_PACKET_FLAG_RELIABLE));
        enet_peer_send(toHost_, 0, enet_packet_create(bytes, kMessageBytes, ENET_PACKET_FLAG_RELIABLE));
    }
    void Pump(Receiver& atHost, Receiver& atClient, std::uint64_t nowUs, std::uint64_t deadlineUs) override {
        Service(host_, atHost, nowUs, deadlineUs, true);
        Service(client_, atClient, nowUs, deadlineUs, false);
    }

private:
    // Handles every event that is ready. The timeout of 0 keeps the call from blocking, so one
    // thread can serve both hosts in turn, and a result of 0 or below ends the loop.
    void Service(ENetHost* host, Receiver& receiver, std::uint64_t nowUs, std::uint64_t deadlineUs, bool isHost) {
        ENetEvent event;
        while (enet_host_service(host, &event, 0) > 0) {
            switch (event.type) {
                case ENET_EVENT_TYPE_CONNECT:
                    if (isHost) {
                        toClient_ = event.peer;
                    } else {
                        connected_ = true;
                    }
                    break;
                case ENET_EVENT_TYPE_RECEIVE:
                    // Take copies what it needs out of the packet, so the packet can be destroyed
                    // straight afterwards. A received packet belongs to the caller, and skipping
                    // the destroy would leak one per message.
                    receiver.Take(event.packet->data, static_cast<std::uint32_t>(event.packet->dataLength), nowUs,
                                  deadlineUs);
                    enet_packet_destroy(event.packet);
                    break;
                default:
                    break;
            }
        }
    }
    ENetHost* host_ = nullptr;
    ENetHost* client_ = nullptr;
    ENetPeer* toHost_ = nullptr;
    ENetPeer* toClient_ = nullptr;
    bool connected_ = false;
};

// The result of one run. `ok` stays false when the proxy or the connection failed, and the other
// fields then mean nothing. `delivered` counts in-order messages only, and `offered` covers both
// directions.
struct Outcome {
    bool ok = false;
    double throughput = 0;  // bytes per second, both ways together
    double p99Ms = 0;
    std::uint64_t outOfOrder = 0;
    std::uint64_t delivered = 0;
    std::uint64_t offered = 0;
};

// Takes its own copy because it sorts. With 20,000 samples the index is 19,800, so 199 samples lie
// above the one returned. Input is in microseconds, the result in milliseconds.
double P99Ms(std::vector<std::uint64_t> latencies) {
    if (latencies.empty()) return 0;
    std::sort(latencies.begin(), latencies.end());
    const std::size_t index = std::min(latencies.size() - 1, latencies.size() * 99 / 100);
    return static_cast<double>(latencies[index]) / 1000.0;
}

// Starts a proxy in front of a free host port, connects the stack through it, then offers messages
// on schedule while pumping both sides. The proxy lives only as long as this call, while the stack
// belongs to the caller.
Outcome RunScenario(Stack& stack, double loss) {
    Outcome outcome;
    const std::uint16_t hostPort = FreePort();
    CUdpLossyProxy proxy;
    UdpProxyFaults faults;
    // A fraction, not a percentage: the 5 % run passes 0.05. The fixed seed gives both stacks the
    // same starting point for the simulated faults.
    faults.loss = loss;
    faults.seed = 20261227;
    if (!proxy.Start(Loopback(hostPort), faults) || !stack.Connect(hostPort, proxy.GetPort())) return outcome;

    const std::uint32_t seconds = OfferSeconds();
    const std::uint32_t total = seconds * kMessagesPerSecond;
    Receiver atHost;
    Receiver atClient;
    const std::uint64_t start = NowUs();
    const std::uint64_t lastSend = start + std::uint64_t{seconds} * 1000000;
    // With the default 10 seconds of offering, the deadline is 15 seconds after the start.
    const std::uint64_t deadline = lastSend + std::uint64_t{kDrainSeconds} * 1000000;
    std::uint32_t sent = 0;
    // The clock is read once per pass and used for sending and receiving alike. At 3.2 ms after
    // the start, four messages are due (serials 0 to 3). A pass that comes late sends everything
    // it missed, stamped with the current time and not the scheduled one.
    for (std::uint64_t now = NowUs(); now < deadline; now = NowUs()) {
        // One message per side per millisecond of schedule.
        const std::uint64_t due = std::min<std::uint64_t>(total, (now - start) / 1000 + 1);
        while (sent < due) stack.Offer(sent++, now);
        stack.Pump(atHost, atClient, now, deadline);
        // Once both sides have everything in order, waiting out the drain time would change no
        // figure.
        if (sent == total && atHost.expected == total && atClient.expected == total) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    outcome.ok = true;
    outcome.offered = 2ull * total;
    outcome.delivered = atHost.expected + atClient.expected;
    outcome.outOfOrder = atHost.outOfOrder + atClient.outOfOrder;
    // Divides by the offering time, not the time elapsed, so full delivery gives 2 * 128 * 1000 =
    // 256,000 bytes per second however long the drain took.
    outcome.throughput = static_cast<double>(atHost.inOrderBytes + atClient.inOrderBytes) / seconds;
    std::vector<std::uint64_t> all = atHost.latenciesUs;
    all.insert(all.end(), atClient.latenciesUs.begin(), atClient.latenciesUs.end());
    // Messages never delivered count as the whole window late.
    all.resize(outcome.offered, deadline - start);
    // The padding makes loss visible in the percentile. With 20,000 offered, 200 missing messages
    // fill indexes 19,800 to 19,999, so the p99 becomes the whole 15,000 ms window.
    outcome.p99Ms = P99Ms(std::move(all));
    return outcome;
}

// Carries outcomes from the benchmark functions to the tables in main, keyed by stack name and
// loss percentage. A repeated run replaces the earlier entry.
std::map<std::pair<std::string, int>, Outcome>& Results() {
    static std::map<std::pair<std::string, int>, Outcome> results;
    return results;
}

// Runs one scenario with a fresh stack. The time reported to the library covers connecting,
// offering and draining, so it says little about speed; the counters and the stored Outcome hold
// the real figures.
template <typename StackType>
void BM_UdpDelivery(benchmark::State& state, const char* name) {
    const int lossPercent = static_cast<int>(state.range(0));
    Outcome outcome;
    for (auto _ : state) {
        StackType stack;
        const auto begin = std::chrono::steady_clock::now();
        outcome = RunScenario(stack, lossPercent / 100.0);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    // A failed run stores nothing in Results, and main then leaves out that loss rate.
    if (!outcome.ok) {
        state.SkipWithError("could not connect");
        return;
    }
    state.counters["bytes_per_s"] = outcome.throughput;
    state.counters["p99_ms"] = outcome.p99Ms;
    state.counters["delivered"] = static_cast<double>(outcome.delivered);
    state.counters["out_of_order"] = static_cast<double>(outcome.outOfOrder);
    Results()[{name, lossPercent}] = outcome;
}

void BM_Ours(benchmark::State& state) { BM_UdpDelivery<OursStack>(state, "ours"); }
void BM_ENet(benchmark::State& state) { BM_UdpDelivery<EnetStack>(state, "enet"); }

// One iteration is enough, as each already lasts many seconds. UseManualTime is needed for the
// SetIterationTime call to count.
BENCHMARK(BM_Ours)->Arg(0)->Arg(5)->Arg(20)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ENet)->Arg(0)->Arg(5)->Arg(20)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    if (enet_initialize() != 0) {
        std::fprintf(stderr, "ENet did not start\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // By now every EnetStack has been destroyed inside its benchmark, so no ENet host outlives the
    // library.
    enet_deinitialize();

    std::printf("\n%-6s %14s %14s %10s %10s %9s %9s\n", "loss", "ours B/s", "ENet B/s", "ours p99", "ENet p99",
                "tput x", "p99 x");
    for (const int loss : {0, 5, 20}) {
        const auto ours = Results().find({"ours", loss});
        const auto enet = Results().find({"enet", loss});
        // A row needs both stacks. One may be absent because it could not connect or because a
        // command-line filter left it out.
        if (ours == Results().end() || enet == Results().end()) continue;
        const Outcome& a = ours->second;
        const Outcome& b = enet->second;
        // Both ratios are ours over ENet, so higher is better for throughput and lower is better
        // for p99. A zero divisor prints as 0.
        std::printf("%4d %% %14.0f %14.0f %8.1fms %8.1fms %9.3f %9.3f\n", loss, a.throughput, b.throughput, a.p99Ms,
                    b.p99Ms, b.throughput > 0 ? a.throughput / b.throughput : 0.0,
                    b.p99Ms > 0 ? a.p99Ms / b.p99Ms : 0.0);
    }
    // Gathers the same ratios into a single line, with a comma before each entry but the first,
    // for example "0 % loss 1.00x and 0.90x, 5 % loss ...".
    std::string figures;
    for (const int loss : {0, 5, 20}) {
        const auto ours = Results().find({"ours", loss});
        const auto enet = Results().find({"enet", loss});
        if (ours == Results().end() || enet == Results().end()) continue;
        char text[96];
        std::snprintf(text, sizeof text, "%s%d %% loss %.2fx and %.2fx", figures.empty() ? "" : ", ", loss,
                      enet->second.throughput > 0 ? ours->second.throughput / enet->second.throughput : 0.0,
                      enet->second.p99Ms > 0 ? ours->second.p99Ms / enet->second.p99Ms : 0.0);
        figures += text;
    }
    std::printf("ratio: our UDP delivery / ENet, throughput and p99 latency: %s (goal: throughput >= 1.0x, p99 <= 1.0x "
                "at every loss rate)\n",
                figures.c_str());
    return 0;
}
