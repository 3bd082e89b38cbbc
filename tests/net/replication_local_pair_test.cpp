// A server table with a local (unbudgeted) and a budgeted row sends its
// lists as STC_UPDATE through local driver pairs for 200 frames of random
// additions, changes and removals; each client's table must end with exactly
// the server's live items, and every removed id must come free.
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "local_driver_pair_test.h"
#include "net/messages/message_ids.h"
#include "replication_support/fake_server_items.h"

namespace {

// Added to the time handed to the table for each frame. The time is simulated, so the test does
// not wait.
constexpr std::uint32_t kFrameMs = 16;

// One client: a net manager with a local driver, and an id table whose callbacks go to a fake
// client. The handler and the fake are declared before the manager and the table that use them, so
// they are destroyed after them.
struct ClientSide {
    ClientSide() {
        mgr.Init();
        mgr.SetNetHandler(&handler);
        driver = static_cast<CLocalDriver*>(mgr.AddDriver("local"));
    }
    // Reads every STC_UPDATE that arrived; false when one was refused.
    bool Receive() {
        mgr.Update("Client: ", 0.0f);
        CPacketReader packet;
        CNetConn* connection = nullptr;
        bool ok = true;
        while (mgr.GetPacket(&packet, &connection)) {
            ++messages;
            // A message with another id ends the drain at once and leaves the rest unread; a
            // refused list does not.
            if (packet.ReadBits(8) != STC_UPDATE) return false;
            // ReadLists stands before "&& ok" on purpose: the other way round, one refusal would
            // short-circuit the calls for the messages after it and they would never be applied.
            ok = table.ReadLists(nullptr, packet) && ok;
        }
        return ok;
    }

    RecordingHandler handler;
    CNetMgr mgr;
    CLocalDriver* driver = nullptr;
    FakeReplicationClient fake;
    CClientObjectIDTable table{fake.Callbacks()};
    std::uint32_t messages = 0;
};

class ReplicationLocalPair : public ::testing::Test {
protected:
    // Links one server driver to each client in turn. The rows rely on connection 0 being local
    // and 1 being remote, which follows from the order of this loop. Both sides are updated before
    // the connections are looked up.
    void SetUp() override {
        server.Init();
        server.SetNetHandler(&serverHandler);
        for (ClientSide* client : {&local, &remote}) {
            CNetDriver* const driver = server.InstallDriver(qv_MakeOwned<CLocalDriver>());
            ASSERT_NE(driver, nullptr);
            client->driver->ConnectTo(driver);
            client->mgr.Update("Client: ", 0.0f);
        }
        server.Update("Server: ", 0.0f);
        ASSERT_EQ(server.GetConnectionCount(), 2u);
        // A first argument of 1 makes the row ignore the budget, 0 makes it obey it. The
        // connection is kept as the row's client data, so SendUpdates can find where to send.
        rows[0] = table.AddClient(1, server.GetConnection(0));
        rows[1] = table.AddClient(0, server.GetConnection(1));
    }

    void SendUpdates(std::uint32_t now) {
        for (std::uint32_t i = 0; i < 2; ++i) {
            if (!table.ClientNeedsUpdate(rows[i])) continue;
            CPacketWriter writer;
            // Receive takes these 8 bits off before it hands the packet to ReadLists, so they must
            // come first.
            writer.WriteBits(STC_UPDATE, 8);
            table.WriteClientUpdateAt(rows[i], writer, kBudgetBits, now);
            CPacketReader packet;
            packet.FromWriter(writer);
            ASSERT_TRUE(server.Send(packet, static_cast<CNetConn*>(table.GetClientData(rows[i])), 1));
            // A row that still needs an update straight after its write did not fit everything in,
            // which is how the test sees the budget at work.
            if (table.ClientNeedsUpdate(rows[i])) ++cutRows[i];
        }
    }

    std::vector<std::uint8_t> RandomPayload() {
        std::vector<std::uint8_t> payload(random() % 6);
        for (std::uint8_t& byte : payload) byte = static_cast<std::uint8_t>(random());
        return payload;
    }
    // Needs at least one live item, as the modulo would divide by zero otherwise. Callers check
    // for that first.
    std::uint32_t PickLive() {
        auto it = items.items.begin();
        std::advance(it, random() % items.items.size());
        return it->first;
    }
    // Adds 0 to 3 items, changes up to 4 and removes up to 2 picks, a removed object taking its
    // bodies along. All choices come from the one seeded generator, so a failing run can be
    // repeated.
    void RandomFrame() {
        for (std::uint32_t n = random() % 4; n > 0; --n) {
            const std::uint32_t kind = random() % 3;
            std::uint32_t owner = kReplicationBadId;
            if (kind == kReplicationBody && !items.items.empty()) {
                const std::uint32_t candidate = PickLive();
                // Only an object may own a body. When the pick is something else, the body is
                // added without an owner.
                if (table.GetItemState(candidate) == kReplicationObject) owner = candidate;
            }
            ASSERT_NE(items.Add(kind, RandomPayload(), owner), kReplicationBadId);
        }
        for (std::uint32_t n = random() % 5; n > 0 && !items.items.empty(); --n) {
            items.Change(PickLive(), RandomPayload());
        }
        for (std::uint32_t n = random() % 3; n > 0 && !items.items.empty(); --n) RemoveWithBodies(PickLive());
    }
    // A body goes with its owner.
    void RemoveWithBodies(std::uint32_t id) {
        // The ids are collected first and removed afterwards, because removing inside the loop
        // would change the container being walked. One level is enough: owners are objects, so a
        // body never owns another body.
        std::vector<std::uint32_t> doomed = {id};
        for (const auto& [other, item] : items.items) {
            if (item->owner == id) doomed.push_back(other);
        }
        for (std::uint32_t gone : doomed) items.Remove(gone);
    }
    void Frame(std::uint32_t now) {
        server.Update("Server: ", 0.0f);
        SendUpdates(now);
        EXPECT_TRUE(local.Receive());
        EXPECT_TRUE(remote.Receive());
    }
    // Frames without changes until neither row has anything left to send.
    void Settle(std::uint32_t& now) {
        // The limit of 500 frames turns a row that never catches up into a failed check below
        // instead of an endless loop. The time is passed by reference so that it keeps rising for
        // the caller.
        for (int i = 0; i < 500 && (table.ClientNeedsUpdate(rows[0]) || table.ClientNeedsUpdate(rows[1])); ++i) {
            Frame(now += kFrameMs);
        }
        ASSERT_FALSE(table.ClientNeedsUpdate(rows[0]));
        ASSERT_FALSE(table.ClientNeedsUpdate(rows[1]));
    }
    // Equal counts, together with each server id being found on the client, mean that both sides
    // hold the same set. Call it after Settle, since a budgeted client may lag behind before that.
    void ExpectClientMatchesServer(const ClientSide& client) {
        EXPECT_EQ(client.table.GetLiveCount(), items.items.size());
        EXPECT_EQ(client.fake.items.size(), items.items.size());
        for (const auto& [id, item] : items.items) {
            SCOPED_TRACE(id);
            ASSERT_EQ(client.table.GetKind(id), table.GetItemState(id));
            const auto found = client.fake.items.find(id);
            ASSERT_NE(found, client.fake.items.end());
            EXPECT_EQ(found->second->payload, item->payload);
            if (item->owner != kReplicationBadId) {
                EXPECT_EQ(client.table.GetKind(item->owner), kReplicationObject);
            }
        }
    }

    // The limit applies to the whole writer, so the 8 bits of the message id are part of the 120.
    static constexpr std::int32_t kBudgetBits = 120;
    std::mt19937 random{2509};
    RecordingHandler serverHandler;
    CNetMgr server;
    ClientSide local;
    ClientSide remote;
    CServerReplicationTable table;
    FakeServerItems items{table};
    std::uint32_t rows[2] = {};
    // Writes that left the row behind the table.
    std::uint32_t cutRows[2] = {};
};

TEST_F(ReplicationLocalPair, TwoHundredRandomFramesEndWithEveryClientHoldingTheServersItems) {
    std::uint32_t now = 1000;
    std::uint32_t mostColumns = 0;
    for (int frame = 0; frame < 200; ++frame) {
        RandomFrame();
        Frame(now += kFrameMs);
        if (table.GetColumnCount() > mostColumns) mostColumns = table.GetColumnCount();
    }
    // The budget really held the remote row back, and only it.
    EXPECT_EQ(cutRows[0], 0u);
    EXPECT_GT(cutRows[1], 10u);
    EXPECT_GT(local.messages, 100u);
    Settle(now);
    ExpectClientMatchesServer(local);
    ExpectClientMatchesServer(remote);

    // Every id comes free once both clients have been told.
    while (!items.items.empty()) RemoveWithBodies(items.items.begin()->first);
    Settle(now);
    EXPECT_EQ(local.table.GetLiveCount(), 0u);
    EXPECT_EQ(remote.table.GetLiveCount(), 0u);
    EXPECT_EQ(table.GetFreeColumnCount(), table.GetColumnCount());
    // Makes sure the run used enough columns for the check on reuse to mean something.
    EXPECT_GT(mostColumns, 10u);
    // Freed ids are reused before the table grows.
    const std::uint32_t columns = table.GetColumnCount();
    // Adds exactly as many items as there are free columns. One id not given back would force the
    // table to grow and fail the last check.
    for (std::uint32_t i = 0; i < columns; ++i) items.Add(kReplicationSound, {1});
    EXPECT_EQ(table.GetColumnCount(), columns);
}

}  // namespace
