/*
 * Sends packets between a client and a server net manager joined by a pair of local drivers and
 * checks order, content and memory use. Pairing the drivers makes a connection on both ends, but a
 * manager reports its end, and hands out packets from it, after its own Update. A packet that is
 * sent waits in the receiving driver's queue and shares the sender's data, so nothing is copied.
 * Further tests cover a driver without a peer, a link made to look remote, and attempts to pair a
 * driver that already has a partner.
 */
#include <gtest/gtest.h>

#include <vector>

#include "local_driver_pair_test.h"
#include "packet_test_util.h"

namespace {

// One way of the link. The two managers hold different connection objects for the same link, so
// both are kept: packets are sent on fromConn and must be reported as coming from toConn.
// nextSerial counts what was sent and nextExpected what arrived.
struct Direction {
    CNetMgr* from;
    CNetConn* fromConn;
    CNetMgr* to;
    CNetConn* toConn;
    std::uint32_t nextSerial = 0;
    std::uint32_t nextExpected = 0;
};

// Sends `count` packets of varied sizes and flags in bursts in both
// directions and checks every one arrives once, in order, bit for bit,
// sharing the sender's packet data.
void Exchange(LocalPair& pair, std::uint32_t count) {
    Direction up{&pair.client, pair.ClientConn(), &pair.server, pair.ServerConn()};
    Direction down{&pair.server, pair.ServerConn(), &pair.client, pair.ClientConn()};
    std::uint32_t sent = 0;
    for (std::uint32_t round = 0; sent < count; ++round) {
        for (Direction* d : {&up, &down}) {
            // Bursts run from 1 to 7 packets and start over: round 0 sends 1, round 6 sends 7,
            // round 7 sends 1 again. Both directions use the same length within a round.
            const std::uint32_t burst = 1 + round % 7;
            std::vector<CPacketReader> inFlight;
            // The count is shared by both directions, so the last burst can be cut short or be
            // empty.
            for (std::uint32_t k = 0; k < burst && sent < count; ++k, ++sent) {
                const std::uint32_t serial = d->nextSerial++;
                // Mixes the flag combinations: serial 3 gives 0x101, serial 4 gives 0, serial 5
                // gives 1 and serial 6 gives 0x100.
                const std::uint32_t flags = (serial % 3 == 0 ? 0x100u : 0u) | (serial & 1);
                // The size varies with the serial and wraps at 3000: serial 80 gives 2960, serial
                // 82 gives 34. The low byte of the serial serves as message id, and the full
                // serial follows in 32 bits.
                CPacketReader packet = MakePacket(serial & 0xFF, serial, (serial * 37) % 3000);
                ASSERT_TRUE(d->from->Send(packet, d->fromConn, flags));
                // Keeps a reader on the sent data, so that the arriving packet can be compared
                // with it, including the data pointer.
                inFlight.push_back(packet);
            }
            for (const CPacketReader& expected : inFlight) {
                CPacketReader packet;
                CNetConn* from = nullptr;
                ASSERT_TRUE(d->to->GetPacket(&packet, &from));
                ASSERT_EQ(from, d->toConn);
                ASSERT_EQ(packet.GetData(), expected.GetData());
                ASSERT_EQ(packet.GetLength(), expected.GetLength());
                ASSERT_EQ(packet.GetPosition(), 0u);
                ASSERT_EQ(packet.ReadBits(8), d->nextExpected & 0xFF);
                ASSERT_EQ(packet.ReadBits(32), d->nextExpected);
                // The received packet has been read 40 bits far by now and the kept one has not,
                // so equal checksums also show that the read position does not matter.
                ASSERT_EQ(packet.CalcCRC(), expected.CalcCRC());
                ++d->nextExpected;
            }
            CPacketReader none;
            CNetConn* from = nullptr;
            // The queue must be empty after a burst. This also keeps the number of waiting packets
            // at 7 or fewer, on which the pool and node limits of the calling test rest.
            ASSERT_FALSE(d->to->GetPacket(&none, &from));
        }
    }
    EXPECT_EQ(up.nextExpected + down.nextExpected, count);
}

// Compares the pool counters over two equal runs. The first may still create packet data and
// chunks. The second has to manage with what the first gave back, so its counters must not move at
// all.
TEST(LocalDriverExchange, TenThousandMixedPacketsArriveInOrderWithoutPoolGrowth) {
    LocalPair pair;
    pair.Connect();
    ASSERT_NE(pair.ServerConn(), nullptr);
    ASSERT_NE(pair.ClientConn(), nullptr);
    // Taken after connecting, so whatever the connection itself holds is part of the baseline.
    const std::uint32_t packetsBefore = PacketsInUse();
    const std::uint32_t chunksBefore = ChunksInUse();
    const PacketPoolStats start = packet_GetPoolStats();

    Exchange(pair, 10000);
    // A failed ASSERT in Exchange leaves only that function. Without this check the test would go
    // on and report misleading pool numbers.
    if (HasFatalFailure()) return;
    const PacketPoolStats warm = packet_GetPoolStats();
    // Even the first run only creates what is in flight at once.
    EXPECT_LT(warm.dataCreated - start.dataCreated, 40u);
    EXPECT_LT(warm.chunksCreated - start.chunksCreated, 80u);

    Exchange(pair, 10000);
    if (HasFatalFailure()) return;
    const PacketPoolStats after = packet_GetPoolStats();
    EXPECT_EQ(after.dataCreated, warm.dataCreated);
    EXPECT_EQ(after.chunksCreated, warm.chunksCreated);
    // Back at the baseline: once the readers are gone, no packet or chunk is still held by a
    // queue.
    EXPECT_EQ(PacketsInUse(), packetsBefore);
    EXPECT_EQ(ChunksInUse(), chunksBefore);
    // Queue nodes are recycled: no more than the longest burst.
    EXPECT_LE(pair.serverDriver->GetNodesAllocated(), 7u);
    EXPECT_LE(pair.clientDriver->GetNodesAllocated(), 7u);
}

TEST(LocalDriverExchange, PacketsWaitUntilTheirConnectionIsReported) {
    LocalPair pair;
    pair.clientDriver->ConnectTo(pair.serverDriver);
    // Just the client is updated, so it knows its connection while the server's end is still
    // pending.
    pair.client.Update("Client: ", 0.0f);
    CNetConn* clientConn = pair.ClientConn();
    ASSERT_NE(clientConn, nullptr);
    ASSERT_TRUE(pair.serverDriver->IsConnectionPending());

    ASSERT_TRUE(pair.client.Send(MakePacket(5, 77), clientConn, 1));
    // The packet is not lost when the receiver is not ready. It stays in the server driver's queue
    // until the server's Update has reported the connection.
    EXPECT_EQ(pair.serverDriver->GetQueueLength(), 1u);
    CPacketReader packet;
    CNetConn* from = nullptr;
    EXPECT_FALSE(pair.server.GetPacket(&packet, &from));  // the server has not met the client yet

    pair.server.Update("Server: ", 0.0f);
    ASSERT_TRUE(pair.server.GetPacket(&packet, &from));
    EXPECT_EQ(from, pair.ServerConn());
    packet.ReadBits(8);
    EXPECT_EQ(packet.ReadBits(32), 77u);
}

// Connects twice and updates both managers once more, yet each handler hears of one new
// connection. The last value of the event is the is-local mark, 1 here.
TEST(LocalDriverExchange, ConnectionsAreReportedOnceAsLocal) {
    LocalPair pair;
    pair.Connect();
    pair.Connect();
    pair.client.Update("Client: ", 0.0f);
    pair.server.Update("Server: ", 0.0f);
    ASSERT_EQ(pair.serverHandler.events.size(), 1u);
    ASSERT_EQ(pair.clientHandler.events.size(), 1u);
    EXPECT_EQ(pair.serverHandler.events[0], (HandlerEvent{HandlerEvent::kNew, pair.ServerConn(), 1}));
    EXPECT_EQ(pair.clientHandler.events[0], (HandlerEvent{HandlerEvent::kNew, pair.ClientConn(), 1}));
    EXPECT_TRUE(pair.ServerConn()->IsLocal());
    EXPECT_EQ(pair.ServerConn()->GetDriver(), pair.serverDriver);
}

TEST(LocalDriverExchange, ForceRemoteMakesTheLinkLookRemote) {
    // The variable has to be set while the drivers connect and is put back straight afterwards, so
    // other tests are not affected. The checks below run with it at 0 again: the connections keep
    // what was decided when they were made.
    cv::ForceRemote = 1;
    LocalPair pair;
    pair.Connect();
    cv::ForceRemote = 0;
    ASSERT_EQ(pair.serverHandler.events.size(), 1u);
    EXPECT_EQ(pair.serverHandler.events[0].value, 0u);  // is-local false
    EXPECT_EQ(pair.ServerConn()->GetFlags() & kNetConnLocal, 0u);
    EXPECT_FALSE(pair.ClientConn()->IsLocal());
    // Remote flags keep the guaranteed bit; the link still delivers it all.
    ASSERT_TRUE(pair.server.Send(MakePacket(8, 1), pair.ServerConn(), 0));
    ASSERT_TRUE(pair.server.Send(MakePacket(8, 2), pair.ServerConn(), 1));
    CPacketReader packet;
    CNetConn* from = nullptr;
    EXPECT_TRUE(pair.client.GetPacket(&packet, &from));
    EXPECT_TRUE(pair.client.GetPacket(&packet, &from));
}

// Uses a driver without manager or peer, where calls have nothing to work with and must still
// return cleanly.
TEST(LocalDriverExchange, DriverLevelEdges) {
    CLocalDriver lone;
    ASSERT_TRUE(lone.Init());
    EXPECT_STREQ(lone.GetName(), "local");
    // No peer: the send is refused. No connection: nothing comes out, even
    // with something queued.
    EXPECT_FALSE(lone.SendPacket(MakePacket(1, 1), nullptr, 1));
    // QueuePacket returns the queue length after adding, hence 1 and then 2.
    EXPECT_EQ(lone.QueuePacket(MakePacket(1, 2)), 1u);
    EXPECT_EQ(lone.QueuePacket(MakePacket(1, 3)), 2u);
    CPacketReader packet;
    CNetConn* from = nullptr;
    EXPECT_FALSE(lone.GetPacket(&packet, &from));
    EXPECT_FALSE(lone.IsConnectionPending());
    lone.Update();  // nothing to report, and no manager to report to
    // Neither null nor the driver itself is taken as a peer.
    lone.ConnectTo(nullptr);
    lone.ConnectTo(&lone);
    EXPECT_EQ(lone.GetPeer(), nullptr);

    // Every optional operation fails with the base defaults.
    char text[8] = "x";
    char16_t wide[8] = u"x";
    std::uint32_t value = 0;
    NetService* services = nullptr;
    NetSession* sessions = nullptr;
    void* data = nullptr;
    std::int32_t socket = 0;
    EXPECT_EQ(lone.GetServiceList(&services), QV_ERROR);
    EXPECT_EQ(lone.SelectService(lone.GetServiceIdentity()), QV_ERROR);
    EXPECT_EQ(lone.GetSessionList(&sessions, "*"), QV_ERROR);
    EXPECT_EQ(lone.StartQuery("*"), QV_ERROR);
    EXPECT_EQ(lone.UpdateQuery(), QV_ERROR);
    EXPECT_EQ(lone.GetQueryResults(&sessions), QV_ERROR);
    EXPECT_EQ(lone.EndQuery(), QV_ERROR);
    EXPECT_EQ(lone.HostSession(nullptr), QV_ERROR);
    EXPECT_EQ(lone.JoinSession(nullptr), QV_ERROR);
    EXPECT_EQ(lone.ReservedSlot14(0), QV_ERROR);
    EXPECT_EQ(lone.GetSessionName(wide, 8), QV_ERROR);
    EXPECT_EQ(lone.GetMaxConnections(&value), QV_ERROR);
    EXPECT_FALSE(lone.IsLobbyLaunched());
    EXPECT_FALSE(lone.GetLobbyLaunchInfo(&data));
    EXPECT_EQ(lone.ReservedSlot19(), QV_ERROR);
    EXPECT_FALSE(lone.GetLocalAddress(text, sizeof(text), &value));
    // The exception in this list: ConnectTCP reports success, because a local link needs no
    // network set up.
    EXPECT_EQ(lone.ConnectTCP(true, "127.0.0.1"), QV_OK);
    EXPECT_EQ(lone.SendTo(MakePacket(1, 1), "127.0.0.1", 27888), QV_ERROR);
    EXPECT_EQ(lone.Ping("127.0.0.1", 27888, &value), QV_ERROR);
    EXPECT_EQ(lone.GetPingStatus(0, &value, &value), QV_ERROR);
    EXPECT_EQ(lone.RemovePing(0), QV_ERROR);
    EXPECT_EQ(lone.OpenSocket(&socket), QV_ERROR);
    // Agrees with the failing SendTo above: a local driver cannot send to an address without a
    // connection.
    EXPECT_EQ(lone.GetFlags() & kNetDriverCanSendUnconnected, 0u);
    // The failed calls left their output pointers alone, so a caller that starts them at null can
    // rely on that.
    EXPECT_EQ(services, nullptr);
    EXPECT_EQ(sessions, nullptr);
}

TEST(LocalDriverExchange, APairedDriverKeepsItsPeer) {
    LocalPair pair;
    pair.Connect();
    // Remembered so the check at the end can tell that the connection is still the same object and
    // was not replaced by an equal one.
    CNetConn* before = pair.serverDriver->GetConnection();
    // A second pairing request, from either side or a third driver, changes
    // nothing.
    CLocalDriver third;
    third.Init();
    third.ConnectTo(pair.serverDriver);
    EXPECT_EQ(third.GetPeer(), nullptr);
    EXPECT_EQ(third.GetConnection(), nullptr);
    // Approaches the pairing from the accepting side, where ConnectTo is not involved, so the
    // guard has to be in CreateConnection too.
    pair.serverDriver->CreateConnection(&third);
    pair.clientDriver->ConnectTo(&third);
    EXPECT_EQ(third.GetPeer(), nullptr);
    EXPECT_EQ(pair.serverDriver->GetPeer(), pair.clientDriver);
    EXPECT_EQ(pair.serverDriver->GetConnection(), before);
    // A refused request must not mark the connection as new again, or the server would report it a
    // second time at its next Update.
    EXPECT_FALSE(pair.serverDriver->IsConnectionPending());
}

}  // namespace
