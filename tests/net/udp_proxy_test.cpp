// Real drivers on 127.0.0.1 through the lossy proxy: guaranteed messages
// arrive exactly once and in order through loss, duplication, reordering
// and the engine's own latency simulation.
#include <gtest/gtest.h>

#include <functional>

#include "net/manager/net_settings.h"
#include "net/udp/udp_test_support.h"
#include "tools/udp/udp_lossy_proxy.h"

namespace {

std::uint32_t Serial(const CPacketReader& packet) {
    CPacketReader copy(packet);
    copy.SetPosition(8);
    return copy.ReadBits(32);
}

constexpr std::uint32_t kVirtualMsPerPump = 5;

struct SimulatedLatency {
    SimulatedLatency(std::int32_t latency, std::int32_t variance) {
        cv::UDPSimulateLatency = latency;
        cv::UDPSimulateLatencyVariance = variance;
    }
    ~SimulatedLatency() {
        cv::UDPSimulateLatency = 0;
        cv::UDPSimulateLatencyVariance = 0;
        udp_RefreshLiveSettings();
    }
};

// Pumps both sides while the virtual clock runs ahead of real time, so the
// resend timers pass quickly; false when the real-time limit runs out.
bool PumpVirtual(ManualClock& clock, UdpSide& host, UdpSide& client, const std::function<bool()>& done,
                 std::uint32_t limitMs = 20000) {
    for (std::uint32_t waited = 0; waited < limitMs; ++waited) {
        host.Pump();
        client.Pump();
        if (done()) return true;
        clock.AdvanceMs(kVirtualMsPerPump);
        sys_Sleep(1);
    }
    return false;
}

// Joins the client to the host through the proxy and sends `count`
// guaranteed messages each way, a few per frame as a game would.
void ExchangeThroughProxy(const UdpProxyFaults& faults, std::uint32_t count) {
    ManualClock clock;
    const std::uint16_t port = FreeUdpPort();
    UdpSide host;
    ASSERT_EQ(host.Host(port, 4), QV_OK);
    CUdpLossyProxy proxy;
    ASSERT_TRUE(proxy.Start(Loopback(port), faults));
    UdpSide client;
    // The join's resends wait on the virtual clock.
    client.driver->SetSeams(VirtualSeams::On(clock));
    ASSERT_EQ(client.Join(proxy.GetPort()), QV_OK);
    ASSERT_TRUE(PumpVirtual(clock, host, client, [&] { return host.handler.connections.size() == 1; }));
    CNetConn* const toClient = host.handler.connections[0];
    CNetConn* const toHost = client.handler.connections[0];

    std::uint32_t queued = 0;
    const auto done = [&] {
        for (std::uint32_t i = 0; i < 40 && queued < count; ++i, ++queued) {
            EXPECT_TRUE(host.mgr.Send(Numbered(queued), toClient, 1));
            EXPECT_TRUE(client.mgr.Send(Numbered(queued), toHost, 1));
        }
        return host.handler.packets.size() >= count && client.handler.packets.size() >= count;
    };
    ASSERT_TRUE(PumpVirtual(clock, host, client, done))
        << host.handler.packets.size() << " and " << client.handler.packets.size() << " of " << count;
    // Late duplicates would show up now.
    std::uint32_t settle = 0;
    PumpVirtual(clock, host, client, [&] { return ++settle > 50; });
    ASSERT_EQ(host.handler.packets.size(), count);
    ASSERT_EQ(client.handler.packets.size(), count);
    for (std::uint32_t i = 0; i < count; ++i) {
        ASSERT_EQ(Serial(host.handler.packets[i]), i);
        ASSERT_EQ(Serial(client.handler.packets[i]), i);
    }
    const UdpProxyCounts counts = proxy.GetCounts();
    EXPECT_EQ(counts.dropped > 0, faults.loss > 0);
    // Both ways lose, and each drop is counted by its way.
    EXPECT_EQ(counts.droppedToHost > 0, faults.loss > 0);
    EXPECT_EQ(counts.droppedToClients > 0, faults.loss > 0);
    EXPECT_EQ(counts.droppedToHost + counts.droppedToClients, counts.dropped);
    EXPECT_EQ(counts.duplicated > 0, faults.duplicate > 0);
}

}  // namespace

TEST(UdpProxyThreads, EachClientGetsItsOwnUpstreamAndAnswersFindTheirWayBack) {
    RawPeer host;
    CUdpLossyProxy proxy;
    ASSERT_TRUE(proxy.Start(Loopback(host.Port()), UdpProxyFaults{}));
    RawPeer first;
    RawPeer second;
    ASSERT_TRUE(first.Send({1, 2, 3}, proxy.GetPort()));
    ASSERT_TRUE(second.Send({4, 5}, proxy.GetPort()));
    UdpBytes bytes;
    UdpAddress from[2];
    UdpBytes got[2];
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(host.Receive(&got[i], 10000, &from[i]));
    EXPECT_NE(from[0].port, from[1].port);
    // The answer to each goes back to the client that sent it.
    for (int i = 0; i < 2; ++i) {
        UdpBytes answer = got[i];
        answer.push_back(9);
        ASSERT_EQ(os_SendTo(host.Socket(), answer.data(), answer.size(), from[i]),
                  static_cast<std::int64_t>(answer.size()));
    }
    ASSERT_TRUE(first.Receive(&bytes, 10000));
    EXPECT_EQ(bytes, (UdpBytes{1, 2, 3, 9}));
    ASSERT_TRUE(second.Receive(&bytes, 10000));
    EXPECT_EQ(bytes, (UdpBytes{4, 5, 9}));
    EXPECT_EQ(proxy.GetCounts().forwarded, 4u);
}

TEST(UdpProxyThreads, TenThousandGuaranteedMessagesEachWayThroughLossDuplicationAndReordering) {
    for (const double loss : {0.10, 0.20}) {
        SCOPED_TRACE(loss);
        UdpProxyFaults faults;
        faults.loss = loss;
        faults.duplicate = 0.05;
        faults.delayMs = 1;
        faults.jitterMs = 4;
        faults.seed = 77;
        ExchangeThroughProxy(faults, 10000);
    }
}

TEST(UdpProxyThreads, TenThousandGuaranteedMessagesWithTheLatencySimulationOn) {
    const SimulatedLatency latency(10, 15);
    UdpProxyFaults faults;
    faults.loss = 0.10;
    faults.duplicate = 0.05;
    faults.jitterMs = 3;
    faults.seed = 78;
    ExchangeThroughProxy(faults, 10000);
}
