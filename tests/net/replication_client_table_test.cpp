// The client's id table reading the three replication lists: the order of
// the lists, what each element does to the table, and the elements it must
// refuse without changing anything.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
#include "net/replication/client_id_table.h"
#include "net/replication/object_id_code.h"
#include "support/replication_fake_client.h"
#include "tools/net/replication_list_writer.h"
#include "tools/transfer/transfer_message_writer.h"

namespace {

using Op = FakeReplicationClient::Op;
using OpType = FakeReplicationClient::OpType;

// Kind defaults to 0, which the table reports back as kReplicationObject, so a call without a kind
// makes an object. The payload is wrapped in the record format that the fake client unpacks when
// it creates or updates an item.
ReplicationListElement Element(std::uint32_t id, std::vector<std::uint8_t> payload, std::uint32_t kind = 0) {
    return {id, kind, FakeItemRecord(payload)};
}

// Runs hand-built lists through a real writer and reader into one table, so a test checks the wire
// format and the table together. The client is declared before the table because members are
// destroyed in reverse order: the table removes its live items through the client's callbacks
// while being destroyed, and the client must still exist then.
class ClientTableTest : public ::testing::Test {
protected:
    // Gives back the verdict of ReadLists unchanged: true when the whole message was applied,
    // false when an element was refused. The null first argument stands for having no session.
    bool Read(const ReplicationLists& lists) {
        CPacketWriter writer;
        WriteReplicationLists(writer, lists);
        CPacketReader reader;
        reader.FromWriter(writer);
        return table.ReadLists(nullptr, reader);
    }
    // Ids 1 (object), 70 (sound) and 5 (body) are live.
    void Populate() {
        // The three ids cover the three kinds and two blocks of 64 slots. The log is emptied
        // afterwards so that a test sees just the operations it causes itself. A failed ASSERT
        // here leaves this method but not the calling test.
        ReplicationLists lists;
        lists.additions = {Element(1, {10}), Element(70, {11}, kReplicationSound), Element(5, {12}, kReplicationBody)};
        ASSERT_TRUE(Read(lists));
        client.log.clear();
    }

    FakeReplicationClient client;
    CClientObjectIDTable table{client.Callbacks()};
};

TEST_F(ClientTableTest, AdditionsStoreKindAndItemAndGrowInStepsOf64) {
    Populate();
    // The highest id is 70, which lies in the second block of 64 (70 / 64 = 1), so the table grows
    // to 2 * 64 = 128 slots, not to 71.
    EXPECT_EQ(table.GetSlotCount(), 128u);
    EXPECT_EQ(table.GetLiveCount(), 3u);
    EXPECT_EQ(table.GetKind(1), kReplicationObject);
    EXPECT_EQ(table.GetKind(70), kReplicationSound);
    EXPECT_EQ(table.GetKind(5), kReplicationBody);
    // A free slot inside the table (2) and an id past its end (5000) give the same answer, so
    // callers need no range check of their own before asking for a kind.
    EXPECT_EQ(table.GetKind(2), kReplicationFree);
    EXPECT_EQ(table.GetKind(5000), kReplicationFree);
    EXPECT_EQ(table.GetItem(1), client.items.at(1).get());
    EXPECT_EQ(table.GetItem(5000), nullptr);
}

TEST_F(ClientTableTest, ListsApplyRemovalsThenAdditionsThenUpdates) {
    Populate();
    // Id 1 is removed and added again in the same message, then updated:
    // only the order removals, additions, updates makes this valid.
    ReplicationLists lists;
    // The lists are filled in the reverse of the order they take effect in. The order of these
    // assignments plays no part; the log below shows the order in which the lists are applied.
    lists.updates = {Element(1, {30}), Element(70, {31})};
    lists.additions = {Element(1, {20})};
    lists.removals = {Element(1, {})};
    ASSERT_TRUE(Read(lists));
    const std::vector<Op> expected = {{OpType::kRemove, 1, {}},
                                      {OpType::kCreate, 1, {20}},
                                      {OpType::kUpdate, 1, {30}},
                                      {OpType::kUpdate, 70, {31}}};
    EXPECT_EQ(client.log, expected);
    // The creation stored 20 and the later update replaced it, so 30 also shows that the update
    // reached the new item and not the removed one.
    EXPECT_EQ(client.items.at(1)->payload, std::vector<std::uint8_t>{30});
    EXPECT_EQ(table.GetLiveCount(), 3u);
}

// Each case has one element the table must refuse, read against the state Populate builds: ids 1,
// 5 and 70 live in 128 slots. A refusal must leave the slots, the live count, the items and the
// log as they were.
TEST_F(ClientTableTest, RefusedElementsStopTheListsAndChangeNothing) {
    struct Case {
        const char* name;
        // Aggregate order is removals, additions, updates, the same order in which the table
        // applies them.
        ReplicationLists lists;
        bool failCreates;
    };
    const std::vector<std::uint8_t> p = {1};
    // The large ids probe number handling. Cut to 16 bits, 65537 would become 1 and remove a live
    // item. Rounding 0xFFFFFFF0 up to a multiple of 64 in 32 bits would wrap to 0, so a size
    // worked out before the range check would be useless.
    const Case cases[] = {
        {"update of a free id", {{}, {}, {Element(2, p)}}, false},
        {"update past the table", {{}, {}, {Element(4000, p)}}, false},
        {"update of id 65536", {{}, {}, {Element(65536, p)}}, false},
        {"removal of a free id", {{Element(3, {})}, {}, {}}, false},
        {"removal of id 65536 + 1", {{Element(65537, {})}, {}, {}}, false},
        {"addition created as null", {{}, {Element(9, p)}, {}}, true},
        {"addition of kind 3", {{}, {Element(9, p, kReplicationFree)}, {}}, false},
        {"addition of id 65536", {{}, {Element(65536, p)}, {}}, false},
        {"addition of a huge id", {{}, {Element(0xFFFFFFF0u, p)}, {}}, false},
        {"addition on a live id", {{}, {Element(1, p)}, {}}, false},
        {"addition on a live sound id as an object", {{}, {Element(70, p)}, {}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client.log.clear();
        // Starts each case from an empty table. RemoveAll goes first because it runs the remove
        // callbacks, which need the client's items; Populate then clears the log entries this
        // leaves.
        table.RemoveAll();
        client.items.clear();
        Populate();
        // Set after Populate, because a null object is refused and the setup itself would fail
        // otherwise.
        client.failCreates = c.failCreates;
        ReplicationLists lists = c.lists;
        // Anything after the refused element is never reached.
        lists.updates.push_back(Element(70, {99}));
        EXPECT_FALSE(Read(lists));
        client.failCreates = false;
        EXPECT_TRUE(client.log.empty());
        // Still 128 slots: an id beyond the limit must be rejected before the table grows for it.
        EXPECT_EQ(table.GetSlotCount(), 128u);
        EXPECT_EQ(table.GetLiveCount(), 3u);
        EXPECT_EQ(client.items.at(1)->payload, std::vector<std::uint8_t>{10});
        // The trailing update would have written 99 here. Finding 11 shows that reading stopped at
        // the refused element instead of skipping it.
        EXPECT_EQ(client.items.at(70)->payload, std::vector<std::uint8_t>{11});
    }
}

// An object that comes back null is refused, but a sound or body is accepted: its id is held with
// a null item. The ids therefore stay in step with the sender even when the client cannot make the
// thing itself.
TEST_F(ClientTableTest, SoundsAndBodiesTheClientCannotMakeStayLiveWithoutItem) {
    client.failCreates = true;
    ReplicationLists lists;
    lists.additions = {Element(4, {1}, kReplicationSound), Element(6, {2}, kReplicationBody)};
    ASSERT_TRUE(Read(lists));
    EXPECT_EQ(table.GetKind(4), kReplicationSound);
    EXPECT_EQ(table.GetItem(4), nullptr);
    EXPECT_EQ(table.GetLiveCount(), 2u);
    // Still live: they take updates and removals, and block a second add.
    ReplicationLists later;
    later.removals = {Element(4, {})};
    later.updates = {Element(6, {3})};
    ASSERT_TRUE(Read(later));
    EXPECT_EQ(table.GetKind(4), kReplicationFree);
    ReplicationLists again;
    again.additions = {Element(6, {2}, kReplicationBody)};
    // Creation still fails at this point, but that does not refuse a body, as the first message
    // showed. The refusal comes from id 6 being live already.
    EXPECT_FALSE(Read(again));
}

TEST_F(ClientTableTest, RemoveAllRemovesEveryLiveIdWithoutSession) {
    Populate();
    table.RemoveAll();
    // RemoveAll gives up the slots as well as the items, so the next addition grows the table from
    // nothing.
    EXPECT_EQ(table.GetSlotCount(), 0u);
    EXPECT_EQ(table.GetLiveCount(), 0u);
    EXPECT_TRUE(client.items.empty());
    ASSERT_EQ(client.log.size(), 3u);
    for (const Op& op : client.log) EXPECT_EQ(op.type, OpType::kRemove);
}

// The inner scope ends the table's life while the client is still alive, so the effect of the
// destructor can be seen from outside. Ids 0 and 300 test the first slot and one several blocks
// further on.
TEST(ClientTableLifetime, DestructionRemovesEveryLiveItem) {
    FakeReplicationClient client;
    {
        CClientObjectIDTable table(client.Callbacks());
        CPacketWriter writer;
        ReplicationLists lists;
        lists.additions = {Element(0, {1}), Element(300, {2}, kReplicationSound)};
        WriteReplicationLists(writer, lists);
        CPacketReader reader;
        reader.FromWriter(writer);
        ASSERT_TRUE(table.ReadLists(nullptr, reader));
        ASSERT_EQ(client.items.size(), 2u);
    }
    EXPECT_TRUE(client.items.empty());
}

// A valid message cut at every byte is refused: the table takes some first
// elements whole, then stops; it never applies a cut element or anything
// after it.
TEST(ClientTableTruncation, ACutListMessageAppliesOnlyWholeLeadingElements) {
    // The seven elements depend on each other: id 2 is removed and added again, and 17 is added
    // and then updated. Their ids also use codes of 9, 14 and 17 bits (17, 300 and 4096), so cuts
    // fall at different places inside an id.
    ReplicationLists lists;
    lists.removals = {Element(2, {7}), Element(300, {})};
    lists.additions = {Element(2, {1, 2, 3}), Element(4096, {4}, kReplicationSound), Element(17, {5, 6})};
    lists.updates = {Element(300 - 1, {8, 9}), Element(17, {10})};
    // The state the message is read against.
    ReplicationLists setup;
    setup.additions = {Element(2, {0}), Element(300, {0}, kReplicationBody), Element(299, {0})};

    // Brings a fresh table to the setup state, clears the log and then reads the given bytes, so
    // the log and the result belong to that second message alone. The client passed must be the
    // one behind the table. The setup check is an EXPECT because ASSERT cannot be used in a lambda
    // that returns a value.
    const auto readInto = [&](FakeReplicationClient& client, CClientObjectIDTable& table, const std::uint8_t* bytes,
                              std::size_t size) {
        CPacketWriter setupWriter;
        WriteReplicationLists(setupWriter, setup);
        CPacketReader setupReader;
        setupReader.FromWriter(setupWriter);
        EXPECT_TRUE(table.ReadLists(nullptr, setupReader));
        client.log.clear();
        CPacketReader reader = ReaderFromBytes(bytes, size);
        return table.ReadLists(nullptr, reader);
    };

    CPacketWriter writer;
    WriteReplicationLists(writer, lists);
    const std::vector<std::uint8_t> bytes = PacketBytes(writer);
    FakeReplicationClient full;
    CClientObjectIDTable fullTable(full.Callbacks());
    // The uncut message must be accepted first: its log of 2 removals, 3 additions and 2 updates
    // is the reference that the logs of the cut runs are compared with.
    ASSERT_TRUE(readInto(full, fullTable, bytes.data(), bytes.size()));
    ASSERT_EQ(full.log.size(), 7u);

    // Starts at 0 bytes, since an empty message lacks even the closing bits and must be refused
    // too. The full size is left out because it succeeds.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        SCOPED_TRACE(size);
        FakeReplicationClient client;
        CClientObjectIDTable table(client.Callbacks());
        EXPECT_FALSE(readInto(client, table, bytes.data(), size));
        // An ASSERT, because the loop below indexes the full log with positions from this one.
        ASSERT_LE(client.log.size(), full.log.size());
        for (std::size_t i = 0; i < client.log.size(); ++i) EXPECT_EQ(client.log[i], full.log[i]);
        // What the table holds is exactly what the fake client holds.
        std::uint32_t live = 0;
        // Each live slot must have its item in the client, and the equal counts after the loop
        // rule out an item that the table has forgotten. Together they make the two sets the same.
        for (std::uint32_t id = 0; id < table.GetSlotCount(); ++id) {
            if (table.GetKind(id) == kReplicationFree) continue;
            ++live;
            const auto found = client.items.find(id);
            ASSERT_NE(found, client.items.end()) << id;
            EXPECT_EQ(table.GetItem(id), found->second.get());
        }
        EXPECT_EQ(live, client.items.size());
    }
}

}  // namespace
