// The server's replication table writing each client's lists, read back by
// a client table: id reuse, the once-only settlement of removals, budgets,
// deferred additions and the order of budgeted updates.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "replication_support/fake_server_items.h"

namespace {

using Op = FakeReplicationClient::Op;
using OpType = FakeReplicationClient::OpType;

// Values for the first argument of AddClient. A row with 0 stops writing when the budget is
// reached; a row with 1 ignores the budget, so tests can pass it 0 and still get everything.
constexpr std::uint8_t kBudgeted = 0;
constexpr std::uint8_t kUnbudgeted = 1;

// Holds one server table and two clients. ExchangeLists writes the lists of one row and reads them
// into the given client table, so what was sent can be checked from the receiving side. Each
// client precedes its table, and the server table precedes the items that refer to it, to keep
// destruction in a valid order.
class ServerTableTest : public ::testing::Test {
protected:
    FakeReplicationClient clientA;
    FakeReplicationClient clientB;
    CClientObjectIDTable tableA{clientA.Callbacks()};
    CClientObjectIDTable tableB{clientB.Callbacks()};
    CServerReplicationTable table;
    FakeServerItems items{table};
};

TEST_F(ServerTableTest, WithoutRowsARemovedItemFreesItsIdAtOnce) {
    const std::uint32_t a = items.Add(kReplicationObject, {1});
    const std::uint32_t b = items.Add(kReplicationSound, {2});
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 1u);
    // No row has to be told, so nothing is pending and the id is free at once. The next addition
    // takes this lowest free id, 0, and the one after it gets 2 because 1 is still in use.
    items.Remove(a);
    EXPECT_TRUE(table.IsColumnFree(a));
    EXPECT_EQ(table.GetItemState(a), kReplicationFree);
    EXPECT_EQ(items.Add(kReplicationBody, {3}), a);
    EXPECT_EQ(items.Add(kReplicationObject, {4}), 2u);
}

TEST_F(ServerTableTest, WithRowsTheIdIsFreedAfterEveryRowsPassAndThenReused) {
    const std::uint32_t rowA = table.AddClient(kUnbudgeted, nullptr);
    const std::uint32_t rowB = table.AddClient(kBudgeted, nullptr);
    const std::uint32_t x = items.Add(kReplicationObject, {1});
    items.Add(kReplicationObject, {2});
    ASSERT_TRUE(ExchangeLists(table, rowA, tableA));
    items.Remove(x);
    // A removal waits for each row that exists at that moment, whether or not the row was ever
    // sent the item. Here that is A, which has it, and B, which does not.
    EXPECT_EQ(table.GetPendingRemovals(x), 2u);
    // Row B was never sent x: its pass settles without writing.
    ASSERT_TRUE(ExchangeLists(table, rowB, tableB));
    EXPECT_FALSE(table.IsColumnFree(x));
    // Giving out x now would make client A refuse the new sound, because the old object is still
    // live in its table.
    EXPECT_NE(items.Add(kReplicationSound, {3}), x);
    ASSERT_TRUE(ExchangeLists(table, rowA, tableA));
    EXPECT_EQ(tableA.GetKind(x), kReplicationFree);
    EXPECT_TRUE(table.IsColumnFree(x));
    EXPECT_EQ(items.Add(kReplicationSound, {4}), x);
}

// Row B is not written (a loading client) while x and y are removed in two
// frames; row A's second removal pass must not settle x again.
TEST_F(ServerTableTest, ARowNotWrittenStillGetsEveryRemovalAndHoldsTheIdsUntilThen) {
    // A row that is not written must keep the removed ids reserved. Each removal starts with a
    // count of 2, one for each row, and a row may take off its share just once, however many
    // passes it makes.
    const std::uint32_t rowA = table.AddClient(kUnbudgeted, nullptr);
    const std::uint32_t rowB = table.AddClient(kUnbudgeted, nullptr);
    const std::uint32_t x = items.Add(kReplicationObject, {1});
    const std::uint32_t y = items.Add(kReplicationObject, {2});
    const std::uint32_t z = items.Add(kReplicationObject, {3});
    ASSERT_TRUE(ExchangeLists(table, rowA, tableA));
    ASSERT_TRUE(ExchangeLists(table, rowB, tableB));
    items.Remove(x);
    ASSERT_TRUE(ExchangeLists(table, rowA, tableA));
    items.Remove(y);
    ASSERT_TRUE(ExchangeLists(table, rowA, tableA));
    // Row A has made two passes since x was removed. Had the second one counted again, x would
    // stand at 0 and be free while client B still holds it.
    EXPECT_EQ(table.GetPendingRemovals(x), 1u);
    EXPECT_EQ(table.GetPendingRemovals(y), 1u);
    EXPECT_FALSE(table.IsColumnFree(x));
    const std::uint32_t fresh = items.Add(kReplicationObject, {4});
    EXPECT_NE(fresh, x);
    EXPECT_NE(fresh, y);

    clientB.log.clear();
    ASSERT_TRUE(ExchangeLists(table, rowB, tableB));
    // Both removals arrive in one message, in id order and ahead of the addition. The object z
    // does not appear, since nothing about it changed.
    const std::vector<Op> expected = {{OpType::kRemove, x, {}}, {OpType::kRemove, y, {}}, {OpType::kCreate, fresh, {4}}};
    EXPECT_EQ(clientB.log, expected);
    EXPECT_EQ(tableB.GetKind(z), kReplicationObject);
    EXPECT_TRUE(table.IsColumnFree(x));
    EXPECT_TRUE(table.IsColumnFree(y));
}

TEST_F(ServerTableTest, ARemovalPassCutByTheBudgetSettlesEachColumnOnce) {
    const std::uint32_t rowA = table.AddClient(kBudgeted, nullptr);
    const std::uint32_t rowB = table.AddClient(kUnbudgeted, nullptr);
    const std::uint32_t x = items.Add(kReplicationObject, {1});
    const std::uint32_t y = items.Add(kReplicationObject, {2});
    ASSERT_TRUE(ExchangeLists(table, rowA, tableA));
    ASSERT_TRUE(ExchangeLists(table, rowB, tableB));
    items.Remove(x);
    items.Remove(y);
    // Room for one removal element (1 + 9 + 8 bits) only.
    ASSERT_TRUE(ExchangeLists(table, rowA, tableA, 18));
    EXPECT_EQ(tableA.GetKind(x), kReplicationFree);
    EXPECT_EQ(tableA.GetKind(y), kReplicationObject);
    // The row has to stay marked as behind after a cut pass, or y would never be sent as removed
    // and its id would stay taken.
    EXPECT_TRUE(table.ClientNeedsUpdate(rowA));
    ASSERT_TRUE(ExchangeLists(table, rowA, tableA, 18));
    EXPECT_EQ(tableA.GetKind(y), kReplicationFree);
    // Both counts are down to row B's share. The second pass of row A resumed at y and did not
    // count x again.
    EXPECT_EQ(table.GetPendingRemovals(x), 1u);
    EXPECT_EQ(table.GetPendingRemovals(y), 1u);
    ASSERT_TRUE(ExchangeLists(table, rowB, tableB));
    EXPECT_TRUE(table.IsColumnFree(x));
    EXPECT_TRUE(table.IsColumnFree(y));
}

TEST_F(ServerTableTest, RemovingAClientSettlesEvenItemsItWasNeverSent) {
    const std::uint32_t rowA = table.AddClient(kUnbudgeted, nullptr);
    const std::uint32_t x = items.Add(kReplicationObject, {1});
    ASSERT_TRUE(ExchangeLists(table, rowA, tableA));
    // Row B is added after x and never written, yet it exists when x is removed, so the removal
    // waits for it as well.
    const std::uint32_t rowB = table.AddClient(kUnbudgeted, nullptr);
    items.Remove(x);
    ASSERT_EQ(table.GetPendingRemovals(x), 2u);
    // The row will never be written again, so leaving has to settle its share, or x could not come
    // free.
    table.RemoveClient(rowB);
    EXPECT_EQ(table.GetPendingRemovals(x), 1u);
    EXPECT_EQ(table.GetClientData(rowB), nullptr);
    EXPECT_FALSE(table.ClientNeedsUpdate(rowB));
    ASSERT_TRUE(ExchangeLists(table, rowA, tableA));
    EXPECT_TRUE(table.IsColumnFree(x));
    // The freed row is reused with nothing sent.
    int marker = 0;
    // The same row number is given out again with a new flag and new client data; the address of
    // marker only serves as a value to recognise.
    EXPECT_EQ(table.AddClient(kBudgeted, &marker), rowB);
    EXPECT_EQ(table.GetClientData(rowB), &marker);
}

TEST_F(ServerTableTest, ARowAddedWhileARemovalIsPendingNeitherGetsNorHoldsTheItem) {
    const std::uint32_t rowA = table.AddClient(kUnbudgeted, nullptr);
    const std::uint32_t x = items.Add(kReplicationObject, {1});
    ASSERT_TRUE(ExchangeLists(table, rowA, tableA));
    items.Remove(x);
    // A second removal of the same item changes nothing.
    table.RemoveItem(x);
    EXPECT_EQ(table.GetPendingRemovals(x), 1u);
    // The count was fixed when x was removed, so a row that joins later adds nothing to it. It
    // must not be sent x either, because it would have no removal to follow.
    const std::uint32_t rowB = table.AddClient(kUnbudgeted, nullptr);
    ASSERT_TRUE(ExchangeLists(table, rowB, tableB));
    EXPECT_EQ(tableB.GetKind(x), kReplicationFree);
    EXPECT_TRUE(clientB.log.empty());
    ASSERT_TRUE(ExchangeLists(table, rowA, tableA));
    EXPECT_TRUE(table.IsColumnFree(x));
}

TEST_F(ServerTableTest, RelevanceGatesAdditionsAndUpdatesButNeverRemovals) {
    const std::uint32_t row = table.AddClient(kUnbudgeted, nullptr);
    const std::uint32_t x = items.Add(kReplicationObject, {1});
    const std::uint32_t hidden = items.Add(kReplicationObject, {2});
    // The fake keeps pairs of row and id, so an item can be hidden from one row and shown to
    // another.
    items.irrelevant.insert({row, hidden});
    ASSERT_TRUE(ExchangeLists(table, row, tableA));
    EXPECT_EQ(tableA.GetKind(hidden), kReplicationFree);
    items.irrelevant.insert({row, x});
    items.Change(x, {5});
    ASSERT_TRUE(ExchangeLists(table, row, tableA));
    // The change is held back because x is no longer relevant to this row, and the client keeps
    // the old payload.
    EXPECT_EQ(clientA.items.at(x)->payload, std::vector<std::uint8_t>{1});
    items.Remove(x);
    // The removal is sent although x is still marked irrelevant. Otherwise the client would keep a
    // dead item and the id could never be reused.
    ASSERT_TRUE(ExchangeLists(table, row, tableA));
    EXPECT_EQ(tableA.GetKind(x), kReplicationFree);
    EXPECT_TRUE(table.IsColumnFree(x));
}

TEST_F(ServerTableTest, ABudgetAlreadySpentWritesOnlyTheThreeClosingBits) {
    const std::uint32_t row = table.AddClient(kBudgeted, nullptr);
    const std::uint32_t x = items.Add(kReplicationObject, {1});
    const std::uint32_t y = items.Add(kReplicationObject, {2});
    ASSERT_TRUE(ExchangeLists(table, row, tableA));
    // All three lists have work.
    items.Remove(x);
    items.Change(y, {3});
    items.Add(kReplicationSound, {4});
    // The writer already holds 20 bits and the budget counts them: 20 is just used up, 19 is
    // overrun, and -5 would look like a huge allowance if it were compared as unsigned.
    for (const std::int32_t budget : {20, 19, 0, -5}) {
        SCOPED_TRACE(budget);
        CPacketWriter writer;
        writer.WriteBits(0xABCDE, 20);
        bool wrote = true;
        std::uint32_t bits = 0;
        ASSERT_TRUE(ExchangeLists(table, row, tableA, budget, 2000, writer, &wrote, &bits));
        EXPECT_FALSE(wrote);
        // The 20 bits put in beforehand plus one closing bit for each of the three lists. The
        // closing bits are written even without room, as the reader needs them to find the end of
        // the lists.
        EXPECT_EQ(bits, 23u);
        EXPECT_TRUE(table.ClientNeedsUpdate(row));
    }
    // One pass with enough room delivers the removal, the change and the addition, so the four
    // starved passes lost nothing.
    ASSERT_TRUE(ExchangeLists(table, row, tableA));
    EXPECT_FALSE(table.ClientNeedsUpdate(row));
    EXPECT_EQ(tableA.GetLiveCount(), 2u);
    EXPECT_EQ(clientA.items.at(y)->payload, std::vector<std::uint8_t>{3});
}

TEST_F(ServerTableTest, ABodyWhoseOwnerIsAddedInTheSamePassFollowsItInOneMessage) {
    const std::uint32_t row = table.AddClient(kUnbudgeted, nullptr);
    // The body takes the lower id, so the first pass meets it first.
    const std::uint32_t body = items.Add(kReplicationBody, {9}, 1);
    const std::uint32_t owner = items.Add(kReplicationObject, {8});
    ASSERT_EQ(owner, 1u);
    ASSERT_TRUE(ExchangeLists(table, row, tableA));
    // The client sees the owner first although its id is higher: the body is put off during the
    // first pass and written once the owner has been sent.
    const std::vector<Op> expected = {{OpType::kCreate, owner, {8}}, {OpType::kCreate, body, {9}}};
    EXPECT_EQ(clientA.log, expected);
    EXPECT_FALSE(table.ClientNeedsUpdate(row));
}

TEST_F(ServerTableTest, ABodyWaitingForAnOwnerNobodySentIsRetriedLater) {
    const std::uint32_t row = table.AddClient(kUnbudgeted, nullptr);
    const std::uint32_t owner = items.Add(kReplicationObject, {8});
    // Hiding the owner from this row keeps it from being sent, so the body cannot follow it.
    items.irrelevant.insert({row, owner});
    const std::uint32_t body = items.Add(kReplicationBody, {9}, owner);
    bool wrote = true;
    CPacketWriter writer;
    ASSERT_TRUE(ExchangeLists(table, row, tableA, 1 << 30, 1000, writer, &wrote));
    EXPECT_FALSE(wrote);
    // The body stays on the list of work to do. Dropping that mark would mean the client never
    // gets it, since nothing about the body changes later.
    EXPECT_TRUE(table.ClientNeedsUpdate(row));
    items.irrelevant.clear();
    ASSERT_TRUE(ExchangeLists(table, row, tableA));
    EXPECT_EQ(tableA.GetKind(body), kReplicationBody);
    EXPECT_FALSE(table.ClientNeedsUpdate(row));
}

// Gives the budgeted row a known age for each object, with ids and ages in different orders, so
// the tests can tell sorting by age from sorting by id.
class ServerTableUpdateOrder : public ServerTableTest {
protected:
    // Four objects sent at times 100 (id 0), 200, 300 and 400 (id 3); id 0
    // is updated again at 500, so by age the order is 1, 2, 3, 0. Then all
    // four change.
    void SetUp() override {
        budgeted = table.AddClient(kBudgeted, nullptr);
        unbudgeted = table.AddClient(kUnbudgeted, nullptr);
        for (std::uint32_t i = 0; i < 4; ++i) {
            items.Add(kReplicationObject, {0});
            // Each pass sends just the object added before it, which stamps the objects with 100,
            // 200, 300 and 400.
            ASSERT_TRUE(ExchangeLists(table, budgeted, tableA, 1 << 30, 100 * (i + 1)));
        }
        items.Change(0, {1});
        ASSERT_TRUE(ExchangeLists(table, budgeted, tableA, 1 << 30, 500));
        // The second row gets all four objects in one pass despite a budget of 0, because it is
        // unbudgeted.
        ASSERT_TRUE(ExchangeLists(table, unbudgeted, tableB, 0, 500));
        for (std::uint32_t id = 0; id < 4; ++id) items.Change(id, {static_cast<std::uint8_t>(10 + id)});
        clientA.log.clear();
        clientB.log.clear();
    }
    // Takes the id of each logged operation without looking at its type. SetUp clears the logs
    // after the additions, so what these tests log afterwards are updates.
    static std::vector<std::uint32_t> UpdatedIds(const FakeReplicationClient& client) {
        std::vector<std::uint32_t> ids;
        for (const Op& op : client.log) ids.push_back(op.id);
        return ids;
    }

    std::uint32_t budgeted = 0;
    std::uint32_t unbudgeted = 0;
};

TEST_F(ServerTableUpdateOrder, ABudgetedRowGetsTheOldestFirstAndTheRestNextFrame) {
    // Two closing bits, then 26 bits per update element: two elements fit.
    ASSERT_TRUE(ExchangeLists(table, budgeted, tableA, 54, 1000));
    // 2 + 2 * 26 = 54, so the budget is used up exactly after two elements. Ids 1 and 2 go first
    // with stamps 200 and 300; id 0 was sent at 500 and comes last.
    EXPECT_EQ(UpdatedIds(clientA), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_TRUE(table.ClientNeedsUpdate(budgeted));
    ASSERT_TRUE(ExchangeLists(table, budgeted, tableA, 54, 1100));
    // The log is not cleared in between, so it shows both passes. The first two are no longer
    // changed and give way to 3 and 0.
    EXPECT_EQ(UpdatedIds(clientA), (std::vector<std::uint32_t>{1, 2, 3, 0}));
    EXPECT_FALSE(table.ClientNeedsUpdate(budgeted));
    EXPECT_EQ(clientA.items.at(0)->payload, std::vector<std::uint8_t>{10});
}

TEST_F(ServerTableUpdateOrder, AnUnbudgetedRowGetsEverythingAtOnce) {
    ASSERT_TRUE(ExchangeLists(table, unbudgeted, tableB, 0, 1000));
    // Plain id order: age decides nothing when everything is sent.
    EXPECT_EQ(UpdatedIds(clientB), (std::vector<std::uint32_t>{0, 1, 2, 3}));
    EXPECT_FALSE(table.ClientNeedsUpdate(unbudgeted));
}

TEST_F(ServerTableUpdateOrder, AnUnbudgetedRowWithFlagsLeftPendingRunsItsUpdatesAgain) {
    // Makes the fake leave flag 2 set after each update, like an item that could not write all of
    // its changes.
    items.pendingAfterUpdate = 2;
    ASSERT_TRUE(ExchangeLists(table, unbudgeted, tableB, 0, 1000));
    EXPECT_TRUE(table.ClientNeedsUpdate(unbudgeted));
    // The flags the update leaves become the new flags of the entry, and as long as they are not 0
    // the row counts as behind.
    EXPECT_EQ(table.GetEntryFlags(unbudgeted, 0), 2u);
    items.pendingAfterUpdate = 0;
    ASSERT_TRUE(ExchangeLists(table, unbudgeted, tableB, 0, 1100));
    // Four updates in the first pass and the same four again in the second.
    EXPECT_EQ(clientB.log.size(), 8u);
    EXPECT_FALSE(table.ClientNeedsUpdate(unbudgeted));
}

// A reset takes back all the row was sent: pending removals are settled and live items count as
// unsent, so the next write builds up the client from an empty table.
TEST_F(ServerTableTest, ResetClientSettlesAndSendsEverythingAgain) {
    const std::uint32_t row = table.AddClient(kUnbudgeted, nullptr);
    const std::uint32_t other = table.AddClient(kUnbudgeted, nullptr);
    const std::uint32_t x = items.Add(kReplicationObject, {1});
    const std::uint32_t y = items.Add(kReplicationSound, {2});
    ASSERT_TRUE(ExchangeLists(table, row, tableA));
    ASSERT_TRUE(ExchangeLists(table, other, tableB));
    items.Remove(y);
    // Leaves just the calls that ResetClient itself makes in the list.
    items.phases.clear();
    table.ResetClient(row);
    // The held items' removals ran as phase 3 for this row, into nothing.
    ASSERT_EQ(items.phases.size(), 2u);
    EXPECT_EQ(items.phases[0], std::make_pair(std::uint32_t{kReplicationPhaseRemovals}, row));
    EXPECT_EQ(table.GetPhase(), std::uint32_t{kReplicationPhaseNone});
    EXPECT_EQ(table.GetCurrentClient(), kReplicationNoRow);
    // The reset settled this row's share of y; the one left belongs to the other row, so y is not
    // free yet.
    EXPECT_EQ(table.GetPendingRemovals(y), 1u);
    EXPECT_FALSE(table.IsEntryLive(row, x));
    // The client left the world and emptied its own table; nothing was
    // added since, yet it is sent x again.
    tableA.RemoveAll();
    // The reset alone must mark the row as behind, because no addition or change comes along to do
    // it.
    EXPECT_TRUE(table.ClientNeedsUpdate(row));
    ASSERT_TRUE(ExchangeLists(table, row, tableA));
    EXPECT_EQ(tableA.GetKind(x), kReplicationObject);
    // y was already removed on the server, so the rebuild leaves it out.
    EXPECT_EQ(tableA.GetKind(y), kReplicationFree);
}

TEST_F(ServerTableTest, AccessorsOutsideTheTableOrForRemovedRows) {
    const std::uint32_t row = table.AddClient(kUnbudgeted, &items);
    const std::uint32_t x = items.Add(kReplicationObject, {1});
    table.MarkChanged(x, 6);
    EXPECT_EQ(table.GetEntryFlags(row, x), 6u);
    // Setting replaces the flags: 6 becomes 1. Merging them would give 7.
    table.SetEntryFlags(row, x, 1);
    EXPECT_EQ(table.GetEntryFlags(row, x), 1u);
    EXPECT_EQ(table.GetClientFlag(row), kUnbudgeted);
    EXPECT_EQ(table.GetClientData(row), &items);
    // Asking about a column or row outside the table is allowed and gives 0, null or free.
    EXPECT_EQ(table.GetEntryFlags(row, 99), 0u);
    EXPECT_EQ(table.GetItem(99), nullptr);
    EXPECT_EQ(table.GetItemState(99), kReplicationFree);
    EXPECT_EQ(table.GetEntryFlags(7, x), 0u);
    table.RemoveClient(row);
    EXPECT_EQ(table.GetEntryFlags(row, x), 0u);
    EXPECT_EQ(table.GetClientFlag(row), 0u);
    CPacketWriter writer;
    // A removed row is refused before anything is written. Not even the closing bits reach the
    // writer, so the caller has no empty message to send.
    EXPECT_FALSE(table.WriteClientUpdateAt(row, writer, 1000, 1));
    EXPECT_TRUE(writer.IsEmpty());
    // Free describes an empty column and is no kind an item can have.
    EXPECT_EQ(table.AddItem(kReplicationFree, nullptr), kReplicationBadId);
}

TEST(ServerTableLimits, NoIdPastTheU16RangeIsHandedOut) {
    CServerReplicationTable table;
    int item = 0;
    // Takes up all 65536 ids, 0 to 65535, in order. The next addition has to fail, because the
    // client would refuse any higher id.
    for (std::uint32_t i = 0; i < kReplicationIdLimit; ++i) ASSERT_EQ(table.AddItem(kReplicationSound, &item), i);
    EXPECT_EQ(table.AddItem(kReplicationSound, &item), kReplicationBadId);
    // There are no rows, so the id is free at once and the full table can take one more item.
    table.RemoveItem(77);
    EXPECT_EQ(table.AddItem(kReplicationObject, &item), 77u);
}

// The stamp also tells whether an item was sent. A write at the highest possible time must not
// leave the entry looking unsent, or the item would be added a second time to a client that
// already has it.
TEST(ServerTableStamps, AWriteAtTimeMaxStoresZeroSoTheItemStaysSent) {
    CServerReplicationTable table;
    int item = 0;
    const std::uint32_t row = table.AddClient(kUnbudgeted, nullptr);
    const std::uint32_t x = table.AddItem(kReplicationObject, &item);
    CPacketWriter writer;
    // The budget of 0 does not matter for an unbudgeted row, so the item is written in this one
    // call.
    EXPECT_TRUE(table.WriteClientUpdateAt(row, writer, 0, 0xFFFFFFFF));
    EXPECT_TRUE(table.IsEntryLive(row, x));
}

}  // namespace
