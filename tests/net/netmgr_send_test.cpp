/*
 * Checks the outgoing side of the manager, where Send and Disconnect pass a call on to the driver
 * that the connection belongs to. The scripted driver records what reaches it, so tests compare
 * the recorded flags, packet and connection with what went in. A null connection has no driver and
 * must leave those records untouched.
 */
#include <gtest/gtest.h>

#include "netmgr_test_support.h"

namespace {

class NetMgrSend : public ::testing::Test {
protected:
    void SetUp() override {
        mgr.Init();
        driver = static_cast<ScriptedDriver*>(mgr.InstallDriver(QVOwned<CNetDriver>(new ScriptedDriver)));
        // A fatal failure in SetUp keeps the test body from running with a null driver.
        ASSERT_NE(driver, nullptr);
    }
    CNetMgr mgr;
    ScriptedDriver* driver = nullptr;
};

TEST_F(NetMgrSend, FlagsReachTheDriverNormalised) {
    struct Case {
        bool local;
        std::uint32_t flags;
        std::uint32_t expected;
    };
    // The upper 24 bits pass through unchanged. The low byte shrinks to its bit 0, so 0x0FE
    // becomes 0 and 0x0FF becomes 1, and for a local connection that bit is cleared as well: 0x2FF
    // becomes 0x200.
    const Case cases[] = {
        {true, 0x101, 0x100},   {false, 0x101, 0x101}, {false, 0x0FE, 0x000}, {false, 0x0FF, 0x001},
        {true, 0x001, 0x000},   {false, 0x200, 0x200}, {true, 0x2FF, 0x200},  {false, 0xFFFFFF01u, 0xFFFFFF01u},
        {true, 0xFFFFFFFFu, 0xFFFFFF00u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.local ? "local" : "remote") << " flags 0x" << std::hex << c.flags);
        // Emptied for each case so that sent[0] belongs to the current one.
        driver->sent.clear();
        FakeConn* conn = driver->MakeConn(c.local);
        EXPECT_TRUE(mgr.Send(MakePacket(3, 1), conn, c.flags));
        ASSERT_EQ(driver->sent.size(), 1u);
        EXPECT_EQ(driver->sent[0].flags, c.expected);
        EXPECT_EQ(driver->sent[0].connection, conn);
    }
}

TEST_F(NetMgrSend, NullConnectionSendsNothing) {
    EXPECT_FALSE(mgr.Send(MakePacket(3, 1), nullptr, 1));
    EXPECT_TRUE(driver->sent.empty());
}

TEST_F(NetMgrSend, DriverGetsTheSameBitsAndItsRefusalIsPassedOn) {
    FakeConn* conn = driver->MakeConn();
    CPacketReader packet = MakePacket(9, 0xABCDEF01u, 100);
    packet.ReadBits(20);  // the sender's position does not matter
    EXPECT_TRUE(mgr.Send(packet, conn, 1));
    ASSERT_EQ(driver->sent.size(), 1u);
    EXPECT_EQ(driver->sent[0].packet.GetData(), packet.GetData());  // shared, not copied
    EXPECT_EQ(driver->sent[0].packet.GetLength(), packet.GetLength());
    // Sending must leave the caller's reader where it was.
    EXPECT_EQ(packet.GetPosition(), 20u);

    driver->sendResult = false;
    EXPECT_FALSE(mgr.Send(packet, conn, 1));
}

TEST_F(NetMgrSend, TraceLineNamesTheMessageAndLength) {
    PrintCapture prints;
    FakeConn* conn = driver->MakeConn();
    mgr.Update("Server: ", 0.0f);
    cv::TransportDebug = 4;
    mgr.Send(MakePacket(42, 7, 10), conn, 1);
    // Level 4 is enough for the receive trace, but the send trace needs 5.
    EXPECT_TRUE(prints.Lines().empty());
    cv::TransportDebug = 5;
    mgr.Send(MakePacket(42, 7, 10), conn, 1);
    cv::TransportDebug = 0;
    ASSERT_EQ(prints.Lines().size(), 1u);
    char expected[128];
    // The length counts bits: 8 + 32 + 10 = 50.
    std::snprintf(expected, sizeof(expected), " Server: Sent packet to connection %p (packet ID 42, length 50).",
                  static_cast<void*>(conn));
    EXPECT_EQ(prints.Lines()[0], expected);
}

TEST_F(NetMgrSend, DisconnectGoesToTheConnectionsDriver) {
    FakeConn* conn = driver->MakeConn();
    mgr.Disconnect(conn, 5);
    mgr.Disconnect(nullptr, 5);
    ASSERT_EQ(driver->disconnects.size(), 1u);
    // The cast makes the pair's first type CNetConn*, as in the driver's record.
    EXPECT_EQ(driver->disconnects[0], std::make_pair(static_cast<CNetConn*>(conn), 5u));
}

}  // namespace
