// Hosting and joining on 127.0.0.1 with real sockets and listen threads.
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <chrono>
#include <string>

#include "net/udp/udp_test_support.h"

namespace {

// Ends the session from inside a stray report, which runs under the
// connection list's lock, once the listen thread is waiting for that lock
// with a second stray in hand.
class EndsSessionOnStray : public UdpHandler {
public:
    EndsSessionOnStray(CUDPDriver* driver, RawPeer* peer, std::uint16_t port)
        : driver_(driver), peer_(peer), port_(port) {}
    void UnknownPacket(const CPacketReader& packet, const std::uint8_t address[4], std::uint16_t port) override {
        UdpHandler::UnknownPacket(packet, address, port);
        if (strays.size() != 1) return;
        ASSERT_TRUE(peer_->Send({0x55, 0x66}, port_));
        // Taken off the socket: the listen thread is in it or waiting.
        for (int waited = 0; waited < 30000 && Pending() > 0; ++waited) sys_Sleep(1);
        EXPECT_EQ(Pending(), 0);
        driver_->Term();
    }

private:
    int Pending() const {
        int bytes = 0;
        if (ioctl(driver_->GetSocket(), FIONREAD, &bytes) != 0) return 0;
        return bytes;
    }
    CUDPDriver* driver_;
    RawPeer* peer_;
    std::uint16_t port_;
};

// Removes its manager's UDP driver from inside one kind of report.
class RemovesDriverWhenTold : public UdpHandler {
public:
    enum class On { kNewConnection, kDisconnect, kStray };
    RemovesDriverWhenTold(On on, CNetMgr* mgr, CNetDriver* driver) : on_(on), mgr_(mgr), driver_(driver) {}
    bool NewConnection(CNetConn* connection, bool local) override {
        const bool taken = UdpHandler::NewConnection(connection, local);
        if (on_ == On::kNewConnection) Remove();
        return taken;
    }
    void Disconnect(CNetConn* connection, std::uint32_t reason) override {
        UdpHandler::Disconnect(connection, reason);
        if (on_ == On::kDisconnect) Remove();
    }
    void UnknownPacket(const CPacketReader& packet, const std::uint8_t address[4], std::uint16_t port) override {
        UdpHandler::UnknownPacket(packet, address, port);
        if (on_ == On::kStray) Remove();
    }
    bool removed = false;

private:
    void Remove() {
        if (removed) return;
        removed = true;
        mgr_->RemoveDriver(driver_);
    }
    On on_;
    CNetMgr* mgr_;
    CNetDriver* driver_;
};

std::uint32_t Serial(const CPacketReader& packet) {
    CPacketReader copy(packet);
    copy.SetPosition(8);
    return copy.ReadBits(32);
}

}  // namespace

TEST(UdpDriverThreads, CreatedByNameWithTheUnconnectedFlag) {
    UdpSide side;
    ASSERT_NE(side.driver, nullptr);
    EXPECT_STREQ(side.driver->GetName(), "internet");
    EXPECT_EQ(side.driver->GetFlags() & kNetDriverCanSendUnconnected, kNetDriverCanSendUnconnected);
    EXPECT_EQ(side.mgr.InitInternetDriver(), QV_OK);
    EXPECT_NE(side.mgr.FindDriver("Internet"), nullptr);
}

TEST(UdpDriverThreads, TwoManagersExchangeInOrderAndTermReachesTheClientAsReason4) {
    const std::uint16_t port = FreeUdpPort();
    UdpSide host;
    UdpSide client;
    ASSERT_EQ(host.Host(port, 4), QV_OK);
    ASSERT_EQ(client.Join(port), QV_OK);
    ASSERT_EQ(client.handler.connections.size(), 1u);
    ASSERT_TRUE(PumpUntil([&] { return host.handler.connections.size() == 1; }, {&host}));
    CNetConn* const toClient = host.handler.connections[0];
    CNetConn* const toHost = client.handler.connections[0];
    std::uint8_t address[4];
    std::uint16_t clientPort = 0;
    ASSERT_TRUE(toClient->GetAddress(address, &clientPort));
    EXPECT_EQ(clientPort, client.driver->GetBoundAddress().port);

    constexpr std::uint32_t kCount = 1000;
    for (std::uint32_t i = 0; i < kCount; ++i) {
        ASSERT_TRUE(host.mgr.Send(Numbered(i), toClient, i & 1));
        ASSERT_TRUE(client.mgr.Send(Numbered(i), toHost, 0));
        // A frame now and then, as a game would send them.
        if (i % 50 == 49) {
            host.Pump();
            client.Pump();
        }
    }
    ASSERT_TRUE(PumpUntil(
        [&] { return host.handler.packets.size() == kCount && client.handler.packets.size() == kCount; },
        {&host, &client}));
    // Guaranteed and unguaranteed messages keep their order within their
    // kind; the frames carry the guaranteed ones first.
    std::uint32_t next[2] = {0, 1};
    for (std::uint32_t i = 0; i < kCount; ++i) {
        ASSERT_EQ(Serial(host.handler.packets[i]), i);
        const std::uint32_t serial = Serial(client.handler.packets[i]);
        ASSERT_EQ(serial, next[serial & 1]);
        next[serial & 1] += 2;
    }

    host.driver->Term();
    EXPECT_EQ(host.handler.disconnects.size(), 1u);
    ASSERT_TRUE(PumpUntil([&] { return !client.handler.disconnects.empty(); }, {&client}));
    EXPECT_EQ(client.handler.disconnects[0].first, toHost);
    EXPECT_EQ(client.handler.disconnects[0].second, kDisconnectDriverShutdown);
    EXPECT_EQ(client.mgr.GetConnectionCount(), 0u);
}

TEST(UdpDriverThreads, RefusalsGive81And82) {
    const std::uint16_t port = FreeUdpPort();
    UdpSide host;
    ASSERT_EQ(host.Host(port, 1), QV_OK);
    UdpSide first;
    ASSERT_EQ(first.Join(port), QV_OK);

    UdpSide second;
    EXPECT_EQ(second.Join(port), QV_REJECTED);
    EXPECT_TRUE(second.handler.connections.empty());
    EXPECT_EQ(second.driver->GetSocket(), kOsInvalidSocket) << "a refusal closes the socket";

    UdpSide foreign(kOtherGuid);
    EXPECT_EQ(foreign.Join(port), QV_NOTSAMEGUID);
    EXPECT_EQ(host.driver->GetConnectionCount(), 1u);
}

TEST(UdpDriverThreads, JoinWithNobodyListeningTimesOutOnTheVirtualClock) {
    ManualClock clock;
    RawPeer silent;  // holds the port and never answers
    UdpSide client;
    client.driver->SetSeams(VirtualSeams::On(clock));
    const auto start = std::chrono::steady_clock::now();
    const std::uint32_t virtualStart = os_GetTimeMS();
    EXPECT_EQ(client.Join(silent.Port()), kUdpResultTimedOut);
    EXPECT_GE(os_GetTimeMS() - virtualStart, kUdpJoinTimeoutMs);
    // Less than the 10 s a real-time wait would take, with room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(9));
    EXPECT_TRUE(client.handler.connections.empty());

    // About every 300 ms of those 10 s a request went out.
    UdpBytes bytes;
    int requests = 0;
    UdpUnconnected message;
    while (silent.ReceiveMessage(&message, 50)) requests += message.type == UDP_CONN_REQUEST;
    EXPECT_GE(requests, 30);
    EXPECT_LE(requests, 36);
    // The listen thread runs again after the join.
    EXPECT_TRUE(client.driver->IsListening());
}

TEST(UdpDriverThreads, RepeatedRequestIsAcceptedWithoutASecondConnection) {
    const std::uint16_t port = FreeUdpPort();
    UdpSide host;
    ASSERT_EQ(host.Host(port, 1), QV_OK);
    RawPeer peer;
    UdpUnconnected answer;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(peer.Send(udptool_WriteConnRequest(kTestGuid, 64000), port));
        ASSERT_TRUE(peer.ReceiveMessage(&answer, 10000));
        EXPECT_EQ(answer.type, UDP_CONN_RESPONSE);
        EXPECT_TRUE(answer.accepted) << "the limit of 1 is this peer's own connection";
        host.Pump();
    }
    EXPECT_EQ(host.driver->GetConnectionCount(), 1u);
    EXPECT_EQ(host.handler.connections.size(), 1u);
    EXPECT_EQ(host.handler.connections[0]->GetBandwidth(), 64000u);
}

TEST(UdpDriverThreads, StaleConnectionIsDroppedWithReason3ThenAnsweredAgain) {
    ManualClock clock;
    const std::uint16_t port = FreeUdpPort();
    UdpSide host;
    ASSERT_EQ(host.Host(port, 4), QV_OK);
    RawPeer peer;
    UdpUnconnected answer;
    ASSERT_TRUE(peer.Send(udptool_WriteConnRequest(kTestGuid, 64000), port));
    ASSERT_TRUE(peer.ReceiveMessage(&answer, 10000));
    ASSERT_TRUE(PumpUntil([&] { return host.handler.connections.size() == 1; }, {&host}));

    clock.AdvanceMs(kUdpStaleConnectionMs + 1);
    ASSERT_TRUE(peer.Send(udptool_WriteConnRequest(kTestGuid, 64000), port));
    EXPECT_FALSE(peer.ReceiveMessage(&answer, 300)) << "no answer to the request that ended it";
    ASSERT_TRUE(PumpUntil([&] { return !host.handler.disconnects.empty(); }, {&host}));
    EXPECT_EQ(host.handler.disconnects[0].second, kDisconnectTimedOut);
    EXPECT_EQ(host.driver->GetConnectionCount(), 0u);

    ASSERT_TRUE(peer.Send(udptool_WriteConnRequest(kTestGuid, 64000), port));
    ASSERT_TRUE(peer.ReceiveMessage(&answer, 10000));
    EXPECT_TRUE(answer.accepted);
}

TEST(UdpDriverThreads, JoinedClientThatHostedBeforeRefusesStrangersRequests) {
    const std::uint16_t port = FreeUdpPort();
    UdpSide host;
    ASSERT_EQ(host.Host(port, 4), QV_OK);
    UdpSide client;
    ASSERT_EQ(client.Host(FreeUdpPort(), 4), QV_OK);
    ASSERT_EQ(client.Join(port), QV_OK);
    std::uint32_t limit = 9;
    EXPECT_EQ(client.driver->GetMaxConnections(&limit), QV_OK);
    EXPECT_EQ(limit, 0u);

    RawPeer stranger;
    ASSERT_TRUE(stranger.Send(udptool_WriteConnRequest(kTestGuid, 64000), client.driver->GetBoundAddress().port));
    UdpUnconnected answer;
    ASSERT_TRUE(stranger.ReceiveMessage(&answer, 10000));
    EXPECT_FALSE(answer.accepted);
    EXPECT_TRUE(answer.full);
    EXPECT_EQ(client.driver->GetConnectionCount(), 1u);
}

TEST(UdpDriverThreads, HostBindFailuresGive80) {
    RawPeer blocker(0, false);  // without SO_REUSEADDR nobody can share it
    UdpSide host;
    EXPECT_EQ(host.Host(blocker.Port(), 4), QV_CANTBINDTOPORT);
    EXPECT_EQ(host.Host(FreeUdpPort(), 4, u"Hall", 0, 0, u"1.2.3"), QV_CANTBINDTOPORT);
    EXPECT_FALSE(host.driver->IsListening());
}

TEST(UdpDriverThreads, ConnectToAnUnresolvableTextGives80) {
    UdpSide client;
    EXPECT_EQ(client.driver->ConnectTCP(true, "1.2.3:5000"), QV_CANTBINDTOPORT);
    EXPECT_EQ(client.driver->ConnectTCP(true, "127.0.0.1:99999"), QV_CANTBINDTOPORT);
}

TEST(UdpDriverThreads, NoticesReachThePeersHandler) {
    for (const std::uint32_t reason : {kDisconnectClientLeft, kDisconnectRefused, kDisconnectTimedOut}) {
        SCOPED_TRACE(reason);
        const std::uint16_t port = FreeUdpPort();
        UdpSide host;
        ASSERT_EQ(host.Host(port, 4), QV_OK);
        UdpSide client;
        ASSERT_EQ(client.Join(port), QV_OK);
        ASSERT_TRUE(PumpUntil([&] { return host.handler.connections.size() == 1; }, {&host}));
        host.mgr.Disconnect(host.handler.connections[0], reason);
        EXPECT_EQ(host.handler.disconnects.size(), 1u);
        ASSERT_TRUE(PumpUntil([&] { return !client.handler.disconnects.empty(); }, {&client}));
        EXPECT_EQ(client.handler.disconnects[0].second, reason);
        EXPECT_EQ(client.driver->GetConnectionCount(), 0u);
    }
}

TEST(UdpDriverThreads, RefusingHandlerEndsTheConnectionWithReason6) {
    const std::uint16_t port = FreeUdpPort();
    UdpSide host;
    host.handler.accept = false;
    ASSERT_EQ(host.Host(port, 4), QV_OK);
    UdpSide client;
    ASSERT_EQ(client.Join(port), QV_OK);
    ASSERT_TRUE(PumpUntil([&] { return !client.handler.disconnects.empty(); }, {&host, &client}));
    EXPECT_EQ(client.handler.disconnects[0].second, kDisconnectRefused);
    EXPECT_EQ(host.driver->GetConnectionCount(), 0u);
    EXPECT_EQ(host.mgr.GetConnectionCount(), 0u);
}

TEST(UdpDriverThreads, RemovingDriversWhileConnectedLeavesNoConnectionBehind) {
    const std::uint16_t port = FreeUdpPort();
    UdpSide host;
    ASSERT_EQ(host.Host(port, 4), QV_OK);
    UdpSide client;
    ASSERT_EQ(client.Join(port), QV_OK);
    ASSERT_TRUE(PumpUntil([&] { return host.handler.connections.size() == 1; }, {&host}));
    // Queued both ways and never collected.
    host.mgr.Send(Numbered(1), host.handler.connections[0], 0);
    client.mgr.Send(Numbered(2), client.handler.connections[0], 0);

    client.mgr.RemoveDriver(client.driver);
    EXPECT_EQ(client.handler.disconnects.size(), 1u);
    EXPECT_EQ(client.handler.disconnects[0].second, kDisconnectDriverShutdown);
    EXPECT_EQ(client.mgr.GetConnectionCount(), 0u);

    host.mgr.RemoveDriver(host.driver);
    EXPECT_EQ(host.handler.disconnects.size(), 1u);
    EXPECT_EQ(host.mgr.GetConnectionCount(), 0u);
}

TEST(UdpDriverThreads, HandlerEndingTheSessionWhileTheListenThreadWaitsForTheLockDoesNotHang) {
    const std::uint16_t port = FreeUdpPort();
    UdpSide host;
    ASSERT_EQ(host.Host(port, 4), QV_OK);
    RawPeer peer;
    EndsSessionOnStray handler(host.driver, &peer, port);
    host.mgr.SetNetHandler(&handler);
    ASSERT_TRUE(peer.Send({0x11, 0x22, 0x33}, port));
    ASSERT_TRUE(PumpUntil([&] { return !handler.strays.empty(); }, {&host}));
    EXPECT_FALSE(host.driver->IsListening());
    EXPECT_EQ(host.driver->GetSocket(), kOsInvalidSocket);
    EXPECT_EQ(handler.strays[0].bytes, (UdpBytes{0x11, 0x22, 0x33}));
}

TEST(UdpDriverThreads, HandlerRemovingTheDriverFromInsideAReportLeavesNothingInUse) {
    using On = RemovesDriverWhenTold::On;
    for (const On on : {On::kNewConnection, On::kDisconnect, On::kStray}) {
        SCOPED_TRACE(static_cast<int>(on));
        const std::uint16_t port = FreeUdpPort();
        UdpSide host;
        ASSERT_EQ(host.Host(port, 4), QV_OK);
        RemovesDriverWhenTold handler(on, &host.mgr, host.driver);
        host.mgr.SetNetHandler(&handler);
        RawPeer stranger;
        UdpSide client;
        if (on == On::kStray) {
            ASSERT_TRUE(stranger.Send({0x11, 0x22, 0x33}, port));
        } else {
            ASSERT_EQ(client.Join(port), QV_OK);
        }
        if (on == On::kDisconnect) {
            ASSERT_TRUE(PumpUntil([&] { return handler.connections.size() == 1; }, {&host}));
            client.driver->Term();
        }
        ASSERT_TRUE(PumpUntil([&] { return handler.removed; }, {&host}));
        host.Pump();
        EXPECT_EQ(host.mgr.GetDriverCount(), 0u);
        EXPECT_EQ(host.mgr.GetConnectionCount(), 0u);
        EXPECT_TRUE(handler.connections.empty());
    }
}

TEST(UdpDriverThreads, JoiningAgainReportsTheOldConnectionGone) {
    const std::uint16_t port = FreeUdpPort();
    UdpSide host;
    ASSERT_EQ(host.Host(port, 4), QV_OK);
    UdpSide client;
    ASSERT_EQ(client.Join(port), QV_OK);
    CNetConn* const first = client.handler.connections[0];
    ASSERT_EQ(client.Join(port), QV_OK);
    ASSERT_EQ(client.handler.disconnects.size(), 1u);
    EXPECT_EQ(client.handler.disconnects[0].first, first);
    EXPECT_EQ(client.mgr.GetConnectionCount(), 1u);
}

TEST(UdpDriverThreads, SilentPeerTimesOutWithReason3AndHearsOfIt) {
    ManualClock clock;
    const std::uint16_t port = FreeUdpPort();
    UdpSide host;
    ASSERT_EQ(host.Host(port, 4), QV_OK);
    UdpSide client;
    ASSERT_EQ(client.Join(port), QV_OK);
    ASSERT_TRUE(PumpUntil([&] { return host.handler.connections.size() == 1; }, {&host}));
    host.Pump();
    EXPECT_TRUE(host.handler.disconnects.empty());

    // No echo for two minutes.
    clock.AdvanceMs(kUdpTimeoutMs + 1);
    host.Pump();
    ASSERT_EQ(host.handler.disconnects.size(), 1u);
    EXPECT_EQ(host.handler.disconnects[0].second, kDisconnectTimedOut);
    ASSERT_TRUE(PumpUntil([&] { return !client.handler.disconnects.empty(); }, {&client}));
    EXPECT_EQ(client.handler.disconnects[0].second, kDisconnectTimedOut);
}

TEST(UdpDriverThreads, ConnectWithoutReopenOpensASocketWhenThereIsNone) {
    const std::uint16_t port = FreeUdpPort();
    UdpSide host;
    ASSERT_EQ(host.Host(port, 4), QV_OK);
    UdpSide client;
    ASSERT_EQ(client.driver->GetSocket(), kOsInvalidSocket);
    const std::string text = "127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(client.driver->ConnectTCP(false, text.c_str()), QV_OK);
    EXPECT_EQ(client.handler.connections.size(), 1u);
    EXPECT_TRUE(client.driver->IsListening());
}

// Not in the ThreadSanitizer pass (no "Threads" suffix): it closes the
// socket under the running listen thread on purpose, the very race the
// driver itself never runs, and the sanitizer rightly reports it.
TEST(UdpDeadListener, JoinWithADeadListenThreadGives73InsteadOfHanging) {
    const std::uint16_t port = FreeUdpPort();
    UdpSide host;
    ASSERT_EQ(host.Host(port, 4), QV_OK);
    UdpSide client;
    ASSERT_EQ(client.driver->OpenSocket(nullptr), QV_OK);
    // The socket vanishes under the listen thread, which ends.
    os_CloseSocket(client.driver->GetSocket());
    ASSERT_TRUE(PumpUntil([&] { return !client.driver->IsListening(); }, {}));

    const std::string text = "127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(client.driver->ConnectTCP(false, text.c_str()), QV_NOTINITIALIZED);
    // Reopening starts over.
    EXPECT_EQ(client.driver->ConnectTCP(true, text.c_str()), QV_OK);
    EXPECT_EQ(client.handler.connections.size(), 1u);
}
