/*
 * These tests cover a bounded history of text entries that overwrites its oldest entry when full.
 * They add more entries than fit, then compare the content read by index, oldest first, with what
 * the ring's own cursor visits. Resizing, removal and searches must keep that order even after the
 * storage has wrapped. The cursor has to be placed by First, Last or a find before stepping from
 * it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/console/console_ring.h"

namespace {

std::vector<std::string> Entries(const CConsoleRing& ring) {
    std::vector<std::string> entries;
    for (int i = 0; i < ring.GetCount(); ++i) entries.push_back(ring.GetEntry(i));
    return entries;
}

// Walks the ring from the oldest entry with the iterator's own steps.
std::vector<std::string> Walk(CConsoleRing& ring) {
    std::vector<std::string> names;
    // First() reports false on an empty ring, so Current() is read only after a successful step.
    for (bool more = ring.First(); more; more = ring.Next()) names.push_back(ring.Current());
    return names;
}

TEST(ConsoleRing, HoldsOneEntryFewerThanItsSlots) {
    CConsoleRing ring;
    ring.Add("ignored", false);  // no slots yet
    EXPECT_EQ(ring.GetCount(), 0);
    ASSERT_TRUE(ring.SetCapacity(3));
    // One slot stays free, so a capacity of 3 takes 4 slots. Adding five entries then pushes out
    // "a" and "b".
    EXPECT_EQ(ring.GetSlotCount(), 4);
    for (const char* text : {"a", "b", "c", "d", "e"}) ring.Add(text, false);
    EXPECT_EQ(Entries(ring), (std::vector<std::string>{"c", "d", "e"}));
    EXPECT_EQ(Walk(ring), Entries(ring));

    // Shrinking keeps the newest, growing keeps them all, in order.
    ASSERT_TRUE(ring.SetCapacity(2));
    EXPECT_EQ(Entries(ring), (std::vector<std::string>{"d", "e"}));
    ASSERT_TRUE(ring.SetCapacity(6));
    ring.Add("f", false);
    EXPECT_EQ(Entries(ring), (std::vector<std::string>{"d", "e", "f"}));
    // Capacity 0 is valid and gives up the slots. The cursor then has nothing to stand on and
    // Current() returns null.
    ASSERT_TRUE(ring.SetCapacity(0));
    EXPECT_EQ(ring.GetSlotCount(), 0);
    EXPECT_FALSE(ring.First());
    EXPECT_EQ(ring.Current(), nullptr);
}

TEST(ConsoleRing, DuplicatesGoIgnoringCase) {
    CConsoleRing ring;
    ASSERT_TRUE(ring.SetCapacity(5));
    for (const char* text : {"Exec a", "say", "EXEC A", "other"}) ring.Add(text, false);
    // Passing true first removes each entry with the same text in any case, here both "Exec a" and
    // "EXEC A", and then appends the new spelling as the newest. Passing false, as in the loop
    // above, keeps duplicates.
    ring.Add("exec A", true);
    EXPECT_EQ(Entries(ring), (std::vector<std::string>{"say", "other", "exec A"}));
    ring.RemoveAt(0);
    EXPECT_EQ(Entries(ring), (std::vector<std::string>{"other", "exec A"}));
    ring.RemoveAt(5);  // outside: nothing
    ring.RemoveMatching("OTHER");
    EXPECT_EQ(Entries(ring), (std::vector<std::string>{"exec A"}));
    // Entries keep 255 characters.
    ring.Add(std::string(300, 'z').c_str(), true);
    EXPECT_EQ(std::string(ring.GetEntry(1)), std::string(255, 'z'));
}

TEST(ConsoleRing, WalksBothWaysAcrossTheWrap) {
    CConsoleRing ring;
    ASSERT_TRUE(ring.SetCapacity(3));
    // Five entries go through four slots, so the remaining "3", "4" and "5" lie across the end of
    // the storage.
    for (const char* text : {"1", "2", "3", "4", "5"}) ring.Add(text, false);  // the ring has wrapped
    ASSERT_TRUE(ring.Last());
    std::vector<std::string> back{ring.Current()};
    while (ring.Prev()) back.push_back(ring.Current());
    EXPECT_EQ(back, (std::vector<std::string>{"5", "4", "3"}));
    EXPECT_TRUE(ring.FindLast("4"));
    EXPECT_STREQ(ring.Current(), "4");
    // The search goes on from the entry before the cursor, so the "4" it stands on is not found
    // again.
    EXPECT_FALSE(ring.FindPrev("4"));
    // A null text matches any entry, so this stops at the oldest.
    EXPECT_TRUE(ring.FindFirst(nullptr));
    EXPECT_STREQ(ring.Current(), "3");
}

// A capacity near the 32-bit limit cannot be had; the ring stays as it was.
TEST(ConsoleRing, AnImpossibleCapacityLeavesTheRing) {
    CConsoleRing ring;
    ASSERT_TRUE(ring.SetCapacity(2));
    ring.Add("kept", false);
    // The slot count is the capacity plus one, and INT_MAX plus one does not fit an int.
    EXPECT_FALSE(ring.SetCapacity(INT_MAX));
    EXPECT_FALSE(ring.SetCapacity(-1));
    EXPECT_EQ(ring.GetSlotCount(), 3);
    EXPECT_EQ(Entries(ring), (std::vector<std::string>{"kept"}));
}

}  // namespace
