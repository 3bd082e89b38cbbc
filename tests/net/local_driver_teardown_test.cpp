#include <gtest/gtest.h>

#include <memory>

#include "local_driver_pair_test.h"
#include "packet_test_util.h"

namespace {

void ExpectUnpaired(const LocalPair& pair) {
    EXPECT_EQ(pair.server.GetConnectionCount(), 0u);
    EXPECT_EQ(pair.client.GetConnectionCount(), 0u);
    EXPECT_EQ(pair.serverDriver->GetPeer(), nullptr);
    EXPECT_EQ(pair.clientDriver->GetPeer(), nullptr);
    EXPECT_EQ(pair.serverDriver->GetConnection(), nullptr);
    EXPECT_EQ(pair.clientDriver->GetConnection(), nullptr);
}

// The server drops its client: its own side hears its reason, the client's
// side hears that the peer is gone. Each connection is reported once and
// deleted once (ASan would catch a second delete).
TEST(LocalDriverTeardown, ServerDisconnectReportsFiveAndOne) {
    LocalPair pair;
    pair.Connect();
    CNetConn* serverConn = pair.ServerConn();
    CNetConn* clientConn = pair.ClientConn();
    pair.server.Disconnect(serverConn, kDisconnectClientLeft);
    EXPECT_EQ(pair.serverHandler.events.back(), (HandlerEvent{HandlerEvent::kDisconnect, serverConn, 5}));
    EXPECT_EQ(pair.clientHandler.events.back(), (HandlerEvent{HandlerEvent::kDisconnect, clientConn, 1}));
    EXPECT_EQ(pair.serverHandler.Reasons(), std::vector<std::uint32_t>{5});
    EXPECT_EQ(pair.clientHandler.Reasons(), std::vector<std::uint32_t>{1});
    ExpectUnpaired(pair);
    // Nothing goes anywhere any more.
    CPacketReader packet;
    CNetConn* from = nullptr;
    EXPECT_FALSE(pair.serverDriver->SendPacket(MakePacket(1, 1), nullptr, 1));
    EXPECT_FALSE(pair.client.GetPacket(&packet, &from));
}

TEST(LocalDriverTeardown, ClientDisconnectReportsItsReasonAndOneOnTheServer) {
    LocalPair pair;
    pair.Connect();
    pair.client.Disconnect(pair.ClientConn(), 0);
    EXPECT_EQ(pair.clientHandler.Reasons(), std::vector<std::uint32_t>{0});
    EXPECT_EQ(pair.serverHandler.Reasons(), std::vector<std::uint32_t>{1});
    ExpectUnpaired(pair);
}

// Removing a driver ends its connection as a driver shutdown, told to its
// own manager first, so no manager keeps a deleted connection.
TEST(LocalDriverTeardown, RemovingADriverAnnouncesItsConnection) {
    LocalPair pair;
    pair.Connect();
    CNetConn* serverConn = pair.ServerConn();
    pair.server.RemoveDriver(pair.serverDriver);
    pair.serverDriver = nullptr;
    EXPECT_EQ(pair.serverHandler.events.back(),
              (HandlerEvent{HandlerEvent::kDisconnect, serverConn, kDisconnectDriverShutdown}));
    EXPECT_EQ(pair.clientHandler.Reasons(), std::vector<std::uint32_t>{1});
    EXPECT_EQ(pair.server.GetConnectionCount(), 0u);
    EXPECT_EQ(pair.client.GetConnectionCount(), 0u);
    EXPECT_EQ(pair.clientDriver->GetPeer(), nullptr);
    EXPECT_FALSE(pair.clientDriver->SendPacket(MakePacket(1, 1), nullptr, 0));
}

// A manager that goes away with its driver tells only the other side.
TEST(LocalDriverTeardown, DestroyingAManagerLeavesThePeerClean) {
    RecordingHandler clientHandler;
    CNetMgr client;
    client.Init();
    client.SetNetHandler(&clientHandler);
    auto* clientDriver = static_cast<CLocalDriver*>(client.AddDriver("local"));
    RecordingHandler serverHandler;
    {
        CNetMgr server;
        server.Init();
        server.SetNetHandler(&serverHandler);
        auto* serverDriver = server.AddDriver("local");
        clientDriver->ConnectTo(serverDriver);
        client.Update("Client: ", 0.0f);
        server.Update("Server: ", 0.0f);
        ASSERT_EQ(server.GetConnectionCount(), 1u);
    }
    EXPECT_TRUE(serverHandler.Reasons().empty());  // its owner was going away
    EXPECT_EQ(clientHandler.Reasons(), std::vector<std::uint32_t>{1});
    EXPECT_EQ(client.GetConnectionCount(), 0u);
    EXPECT_EQ(clientDriver->GetPeer(), nullptr);
}

TEST(LocalDriverTeardown, TermTwiceAndQueuedPacketsAreReleased) {
    const std::uint32_t packetsBefore = PacketsInUse();
    {
        LocalPair pair;
        pair.Connect();
        for (std::uint32_t i = 0; i < 20; ++i) {
            pair.client.Send(MakePacket(1, i, 500), pair.ClientConn(), 1);
            pair.server.Send(MakePacket(2, i, 500), pair.ServerConn(), 0);
        }
        EXPECT_GT(PacketsInUse(), packetsBefore);
        pair.serverDriver->Term();
        pair.serverDriver->Term();
        pair.clientDriver->Term();
        ExpectUnpaired(pair);
        EXPECT_EQ(pair.serverDriver->GetQueueLength(), 0u);
        EXPECT_EQ(pair.clientDriver->GetQueueLength(), 0u);
        EXPECT_EQ(PacketsInUse(), packetsBefore);
        EXPECT_EQ(pair.serverHandler.Reasons(), std::vector<std::uint32_t>{kDisconnectDriverShutdown});
        EXPECT_EQ(pair.clientHandler.Reasons(), std::vector<std::uint32_t>{1});
    }
    EXPECT_EQ(PacketsInUse(), packetsBefore);
}

// A refused connection ends the pair: the side that was accepted hears that
// its peer is gone instead of sending into a queue nobody reads.
TEST(LocalDriverTeardown, ARefusedConnectionEndsThePair) {
    LocalPair pair;
    pair.serverHandler.accept = false;
    pair.Connect();
    EXPECT_EQ(pair.serverHandler.Offered().size(), 1u);
    EXPECT_TRUE(pair.serverHandler.Reasons().empty());  // never accepted, never reported gone
    EXPECT_EQ(pair.clientHandler.Offered().size(), 1u);
    EXPECT_EQ(pair.clientHandler.Reasons(), std::vector<std::uint32_t>{1});
    ExpectUnpaired(pair);
}

// Without a handler the connection is queued, then withdrawn at once.
TEST(LocalDriverTeardown, NoHandlerWithdrawsTheConnection) {
    LocalPair pair;
    pair.server.SetNetHandler(nullptr);
    pair.Connect();
    EXPECT_EQ(pair.server.GetPendingCount(), 0u);
    EXPECT_EQ(pair.clientHandler.Reasons(), std::vector<std::uint32_t>{1});
    ExpectUnpaired(pair);
    // The pair can be made again once a handler is in place.
    pair.server.SetNetHandler(&pair.serverHandler);
    pair.Connect();
    EXPECT_EQ(pair.server.GetConnectionCount(), 1u);
    EXPECT_EQ(pair.client.GetConnectionCount(), 1u);
}

// The client side refuses before the server side was reported: the
// server's connection goes without ever reaching its manager.
TEST(LocalDriverTeardown, PeerGoneBeforeItsConnectionWasReported) {
    LocalPair pair;
    pair.clientHandler.accept = false;
    pair.clientDriver->ConnectTo(pair.serverDriver);
    pair.client.Update("Client: ", 0.0f);
    EXPECT_EQ(pair.serverDriver->GetConnection(), nullptr);
    EXPECT_FALSE(pair.serverDriver->IsConnectionPending());
    pair.server.Update("Server: ", 0.0f);
    EXPECT_TRUE(pair.serverHandler.events.empty());
    ExpectUnpaired(pair);
}

// A handler that drops the connection while it is being offered.
TEST(LocalDriverTeardown, DisconnectFromInsideTheOffer) {
    static LocalPair* s_pair = nullptr;
    LocalPair pair;
    s_pair = &pair;
    pair.serverHandler.onNew = [](CNetConn* c) { s_pair->server.Disconnect(c, kDisconnectRefused); };
    pair.Connect();
    EXPECT_EQ(pair.serverHandler.Reasons(), std::vector<std::uint32_t>{kDisconnectRefused});
    EXPECT_EQ(pair.clientHandler.Reasons(), std::vector<std::uint32_t>{1});
    ExpectUnpaired(pair);
}

}  // namespace
