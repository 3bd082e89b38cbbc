/*
 * Drives the manager's receive path with two scripted drivers whose inboxes the tests fill by
 * hand. GetPacket takes packets from the drivers in install order, discards some according to
 * cv::DropRate, rewinds what it returns and may print a trace line. Tests call it until it returns
 * false, which means that both inboxes are used up. The cv settings are globals shared by all
 * tests, so each change has to be undone.
 */
#include <gtest/gtest.h>

#include "core/base/random.h"
#include "netmgr_test_support.h"

namespace {

class NetMgrReceive : public ::testing::Test {
protected:
    void SetUp() override {
        mgr.Init();
        first = static_cast<ScriptedDriver*>(mgr.InstallDriver(QVOwned<CNetDriver>(new ScriptedDriver("first"))));
        second = static_cast<ScriptedDriver*>(mgr.InstallDriver(QVOwned<CNetDriver>(new ScriptedDriver("second"))));
    }
    // Runs even when an assertion ends a test early, so a drop rate cannot leak into the next
    // test.
    void TearDown() override { cv::DropRate = 0.0f; }
    CNetMgr mgr;
    ScriptedDriver* first = nullptr;
    ScriptedDriver* second = nullptr;
};

TEST_F(NetMgrReceive, DriversAreDrainedInOrderAndPacketsRewound) {
    FakeConn* a = first->MakeConn();
    FakeConn* b = second->MakeConn();
    for (std::uint32_t i = 0; i < 3; ++i) {
        CPacketReader p = MakePacket(1, i);
        // Moves past the 8-bit id and 4 bits of the serial; without a rewind by the manager the
        // serial read below would be wrong.
        p.ReadBits(12);  // a driver may hand out a read packet
        (i == 1 ? second : first)->inbox.emplace_back(p, i == 1 ? b : a);
    }
    std::vector<std::pair<std::uint32_t, CNetConn*>> got;
    CPacketReader packet;
    CNetConn* from = nullptr;
    while (mgr.GetPacket(&packet, &from)) {
        EXPECT_EQ(packet.GetPosition(), 0u);
        packet.ReadBits(8);
        got.emplace_back(packet.ReadBits(32), from);
    }
    // Serials 0 and 2 sit in the first driver and 1 in the second, so install order wins over the
    // order of arrival.
    const std::vector<std::pair<std::uint32_t, CNetConn*>> expected = {{0, a}, {2, a}, {1, b}};
    EXPECT_EQ(got, expected);
}

TEST_F(NetMgrReceive, DropRate100DropsEverythingFromEveryDriver) {
    PrintCapture prints;
    cv::DropRate = 100.0f;
    FakeConn* local = first->MakeConn(true);
    FakeConn* remote = second->MakeConn(false);
    for (std::uint32_t i = 0; i < 50; ++i) first->inbox.emplace_back(MakePacket(1, i), local);
    for (std::uint32_t i = 0; i < 70; ++i) second->inbox.emplace_back(MakePacket(1, i), remote);
    CPacketReader packet;
    CNetConn* from = nullptr;
    // A single call has to work through both inboxes, 50 + 70 = 120 packets, before it can report
    // that nothing is left.
    EXPECT_FALSE(mgr.GetPacket(&packet, &from));
    EXPECT_EQ(mgr.GetDroppedCount(), 120u);
    EXPECT_TRUE(first->inbox.empty());
    EXPECT_TRUE(second->inbox.empty());
    // Each packet of the local connection warns, the remote ones do not.
    EXPECT_EQ(prints.Count("Warning: using DropRate on local connection"), 50u);
    EXPECT_EQ(prints.Count("         MUST use ForceRemote in addition"), 50u);
    // Two lines for each of the 50 local packets, so nothing else was printed.
    EXPECT_EQ(prints.Lines().size(), 100u);
    // Nothing dropped counts as received.
    EXPECT_EQ(remote->GetWindow(kConnStatPacketsReceived).GetCount(), 0u);
}

TEST_F(NetMgrReceive, DropRateOffOrBelowThresholdDropsNothing) {
    FakeConn* remote = first->MakeConn();
    for (const float rate : {0.0f, 0.0001f, -5.0f}) {
        cv::DropRate = rate;
        for (std::uint32_t i = 0; i < 200; ++i) first->inbox.emplace_back(MakePacket(1, i), remote);
        CPacketReader packet;
        CNetConn* from = nullptr;
        std::uint32_t n = 0;
        while (mgr.GetPacket(&packet, &from)) ++n;
        EXPECT_EQ(n, 200u) << rate;
    }
    // The count runs on across the three rates, so this covers all 600 packets.
    EXPECT_EQ(mgr.GetDroppedCount(), 0u);
}

// The drops come from the engine's generator, so a seed replays them.
TEST_F(NetMgrReceive, PartialDropRateIsReproducibleFromTheSeed) {
    FakeConn* remote = first->MakeConn();
    auto run = [&] {
        // Seeding inside the lambda gives both runs the same generator state at their first
        // packet.
        rnd_Seed(2024);
        for (std::uint32_t i = 0; i < 2000; ++i) first->inbox.emplace_back(MakePacket(1, i), remote);
        std::vector<std::uint32_t> kept;
        CPacketReader packet;
        CNetConn* from = nullptr;
        while (mgr.GetPacket(&packet, &from)) {
            packet.ReadBits(8);
            kept.push_back(packet.ReadBits(32));
        }
        return kept;
    };
    cv::DropRate = 25.0f;
    const std::vector<std::uint32_t> once = run();
    const std::vector<std::uint32_t> again = run();
    EXPECT_EQ(once, again);
    // A quarter of 2000 dropped leaves about 1500; the bounds allow 100 either way, roughly five
    // standard deviations.
    EXPECT_GT(once.size(), 1400u);
    EXPECT_LT(once.size(), 1600u);
    // Serials were queued in rising order, so a sorted result shows that drops leave the order of
    // the rest alone.
    EXPECT_TRUE(std::is_sorted(once.begin(), once.end()));
    // The dropped count adds up over both runs, and equal runs drop equally many.
    EXPECT_EQ(mgr.GetDroppedCount(), 2 * (2000u - once.size()));
}

TEST_F(NetMgrReceive, ReceivedTraceIsGatedForLocalConnections) {
    PrintCapture prints;
    mgr.Update("Client: ", 0.0f);
    FakeConn* local = first->MakeConn(true);
    FakeConn* remote = first->MakeConn(false);
    first->inbox.emplace_back(MakePacket(17, 1, 3), local);
    first->inbox.emplace_back(MakePacket(18, 1, 3), remote);
    cv::TransportDebug = 4;
    CPacketReader packet;
    CNetConn* from = nullptr;
    // This is the local packet 17: with LocalDebug at 0 it arrives but prints nothing, so the
    // first line belongs to packet 18.
    EXPECT_TRUE(mgr.GetPacket(&packet, &from));
    EXPECT_TRUE(mgr.GetPacket(&packet, &from));
    cv::LocalDebug = 1;
    first->inbox.emplace_back(MakePacket(19, 1), local);
    EXPECT_TRUE(mgr.GetPacket(&packet, &from));
    // Both settings go back before the ASSERT below, which could otherwise leave the function with
    // tracing on.
    cv::TransportDebug = 0;
    cv::LocalDebug = 0;
    ASSERT_EQ(prints.Lines().size(), 2u);
    char expected[2][128];
    // The length is in bits: 8 for the id, 32 for the serial and 3 of filler make 43. The text of
    // %p depends on the platform, so the expected line is formatted here too.
    std::snprintf(expected[0], sizeof(expected[0]), " Client: Got packet from %p (packet ID 18, length 43).",
                  static_cast<void*>(remote));
    std::snprintf(expected[1], sizeof(expected[1]), " Client: Got packet from %p (packet ID 19, length 40).",
                  static_cast<void*>(local));
    EXPECT_EQ(prints.Lines()[0], expected[0]);
    EXPECT_EQ(prints.Lines()[1], expected[1]);
}

}  // namespace
