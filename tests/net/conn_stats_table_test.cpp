/*
 * Checks the connection statistics table that CNetMgr prints, comparing captured lines with exact
 * text. Traffic is recorded by sending and receiving through the manager, a hand-driven clock
 * supplies the time, and printing turns both into rates per second. The first tests cover an empty
 * table and the switch for printing on update, the next uses scripted connections with figures
 * worked out by hand, and the last runs a real local pair. The clock must be moved between
 * packets, since without elapsed time there is no rate.
 */
#include <gtest/gtest.h>

#include "net/manager/local_driver.h"
#include "netmgr_test_support.h"

namespace {

// These three lines open each table, so its rows start at index 3 of the captured output.
const std::vector<std::string> kHeader = {
    "       |         |    PPS    |      bps      |    Raw bps    |  Usr PPS  |    Usr bps    |",
    "Conn   |Ping Loss| Send Recv | Send     Recv | Send     Recv | Send Recv | Send     Recv |",
    "-------+---------+-----------+---------------+---------------+-----------+---------------+",
};

TEST(ConnStatsTable, WithoutConnectionsPrintsHeaderAndThreeZeroRows) {
    PrintCapture prints;
    CNetMgr mgr;
    mgr.Init();
    mgr.PrintConnStats();
    std::vector<std::string> expected = kHeader;
    expected.push_back("All    |         |  0.0   0.0|      0       0|      0       0|");
    expected.push_back("  Local|         |  0.0   0.0|      0       0|      0       0|");
    expected.push_back("  Net  |         |  0.0   0.0|      0       0|      0       0|");
    EXPECT_EQ(prints.Lines(), expected);
}

TEST(ConnStatsTable, UpdatePrintsOnlyWhileShowConnStatsIsSet) {
    PrintCapture prints;
    CNetMgr mgr;
    mgr.Init();
    mgr.Update("Client: ", 0.0f);
    EXPECT_TRUE(prints.Lines().empty());
    cv::ShowConnStats = 1;
    mgr.Update("Client: ", 0.0f);
    // The setting is global, so it is put back before the check; otherwise later tests would print
    // tables as well. The six lines are three of header and three of totals.
    cv::ShowConnStats = 0;
    EXPECT_EQ(prints.Lines().size(), 6u);
}

// Remote connections get their own rows, numbered by their place in the
// manager's list, with ping and loss clamped to whole numbers in 0-9999.
TEST(ConnStatsTable, RowsComeFromRecordedTraffic) {
    ManualClock clock;
    PrintCapture prints;
    CNetMgr mgr;
    mgr.Init();
    RecordingHandler handler;
    mgr.SetNetHandler(&handler);
    auto* driver = static_cast<ScriptedDriver*>(mgr.InstallDriver(QVOwned<CNetDriver>(new ScriptedDriver)));
    FakeConn* local = driver->MakeConn(true);
    FakeConn* remote = driver->MakeConn(false);
    FakeConn* far = driver->MakeConn(false);
    // The order of these calls sets the numbers in the table: local is 0, remote 1 and far 2. The
    // local connection gets no row of its own, so the rows begin with 1.
    ASSERT_TRUE(mgr.NewConnectionNotify(local));
    ASSERT_TRUE(mgr.NewConnectionNotify(remote));
    ASSERT_TRUE(mgr.NewConnectionNotify(far));
    // Fractions are cut off and not rounded, so 123.7 prints as 123 and the 2.5 below as 2. A loss
    // of -3 becomes 0 and a ping of 123456 becomes 9999.
    remote->ping = 123.7f;
    remote->loss = -3.0f;
    remote->rawSend = 4000;
    remote->rawRecv = 2000;
    far->ping = 123456.0f;
    far->loss = 2.5f;

    // Over one second: the local connection sends ten 1000-bit packets, the
    // remote one receives five 400-bit packets.
    CPacketReader packet;
    CNetConn* from = nullptr;
    for (int i = 0; i < 10; ++i) {
        CPacketWriter writer;
        writer.WriteData(nullptr, 1000);
        CPacketReader bulk;
        bulk.FromWriter(writer);
        ASSERT_TRUE(mgr.Send(bulk, local, 1));
        if (i % 2 == 0) {
            // A packet made with 360 counts as 400 bits, so the five received here give 2000 bits
            // over the second.
            driver->inbox.emplace_back(MakePacket(1, i, 360), remote);
            ASSERT_TRUE(mgr.GetPacket(&packet, &from));
        }
        clock.AdvanceMs(100);
    }
    prints.Clear();
    mgr.PrintConnStats();
    std::vector<std::string> expected = kHeader;
    expected.push_back("All    |         | 10.0   5.0|  10000    2000|   4000    2000|");
    expected.push_back("  Local|         | 10.0   0.0|  10000       0|      0       0|");
    expected.push_back("  Net  |         |  0.0   5.0|      0    2000|   4000    2000|");
    expected.push_back("     1 | 123    0|  0.0   5.0|      0    2000|   4000    2000|");
    expected.push_back("     2 |9999    2|  0.0   0.0|      0       0|      0       0|");
    EXPECT_EQ(prints.Lines(), expected);

    // User columns follow once custom statistics are on; the rates now run
    // over two seconds.
    mgr.EnableUserStats(4);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(mgr.Send(MakePacket(2, i, 60), remote, 0));
        clock.AdvanceMs(250);
    }
    prints.Clear();
    mgr.PrintConnStats();
    ASSERT_EQ(prints.Lines().size(), 8u);
    // The totals add up the rates of the connections, each over its own span. The local one sent
    // 10 packets in two seconds and the remote one 4 in its single second of sending, so 5 + 4 =
    // 9.0 packets and 5000 + 400 = 5400 bits.
    EXPECT_EQ(prints.Lines()[3], "All    |         |  9.0   2.5|   5400    1000|   4000    2000|"
              "  4.0   0.0|    400       0|");
    EXPECT_EQ(prints.Lines()[6], "     1 | 123    0|  4.0   2.5|    400    1000|   4000    2000|"
              "  4.0   0.0|    400       0|");

    // The reset empties the windows, but the raw columns stay at 4000 and 2000 because they are
    // read from the connection and not from recorded samples. The user columns stay in the table
    // with zeros.
    mgr.ResetConnStats();
    prints.Clear();
    mgr.PrintConnStats();
    EXPECT_EQ(prints.Lines()[3], "All    |         |  0.0   0.0|      0       0|   4000    2000|"
              "  0.0   0.0|      0       0|");
}

// Through a real local pair: traffic makes the table non-zero.
TEST(ConnStatsTable, LocalPairTrafficShowsInTheTable) {
    ManualClock clock;
    PrintCapture prints;
    RecordingHandler serverHandler;  // outlive both managers, which call them as they go
    RecordingHandler clientHandler;
    CNetMgr server;
    CNetMgr client;
    server.Init();
    client.Init();
    server.SetNetHandler(&serverHandler);
    client.SetNetHandler(&clientHandler);
    auto* serverDriver = server.AddDriver("local");
    auto* clientDriver = client.AddDriver("local");
    clientDriver->ConnectTo(serverDriver);
    // Both sides get an update after ConnectTo, so that the connection is set up before
    // GetConnection(0) fetches it.
    client.Update("Client: ", 0.0f);
    server.Update("Server: ", 0.0f);
    CNetConn* toServer = client.GetConnection(0);
    CPacketReader packet;
    CNetConn* from = nullptr;
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(client.Send(MakePacket(5, i, 200), toServer, 1));
        ASSERT_TRUE(server.GetPacket(&packet, &from));
        clock.AdvanceMs(50);
    }
    prints.Clear();
    client.PrintConnStats();
    server.PrintConnStats();
    // Two tables of six lines follow each other, so the server's totals are at index 6 + 3 = 9.
    ASSERT_EQ(prints.Lines().size(), 12u);
    EXPECT_NE(prints.Lines()[3], "All    |         |  0.0   0.0|      0       0|      0       0|");
    EXPECT_NE(prints.Lines()[4], "  Local|         |  0.0   0.0|      0       0|      0       0|");
    EXPECT_NE(prints.Lines()[9], "All    |         |  0.0   0.0|      0       0|      0       0|");
}

}  // namespace
