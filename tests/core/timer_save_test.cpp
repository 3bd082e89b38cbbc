// The saved timer block: byte layout, exact round trips, and damaged or
// truncated blocks refused with nothing changed and nothing left behind.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/timers/timer_side.h"
#include "core/timers/timer_tree.h"
#include "timer_test_support.h"
#include "support/timer_lists.h"

namespace {

// The maximum step found in the saved record of a timer whose limits were never set.
constexpr std::uint32_t kNoMax = 0xFFFFFFFFu;

// Timers A..E: A and E roots (E newest), A's children D then B, B's child C.
// One advance of 15 ms gives every field a value of its own.
class SavedTree {
public:
    SavedTree() {
        list.InitList();
        roots.Init(100);
        // The creation order fixes the saved indices: A is 0, B 1, C 2, D 3 and E 4. The expected
        // bytes and the round trip both depend on it.
        for (CTimerNode*& t : t_) t = list.CreateTimer();
        roots.AddTimer(A());
        roots.AddTimer(E());
        // New children go to the front, as new roots do, so attaching B and then D gives the order
        // D, B.
        A()->AttachChild(B());
        A()->AttachChild(D());
        B()->AttachChild(C());
        A()->SetTimeScale(1, 2);
        B()->SetTimeScale(3, 1);
        B()->SetStepLimits(100, 5);
        D()->SetPaused(true);
        D()->SetStepLimits(2, 9);
        E()->SetTimeScale(7, 3);
        // The roots started at 100, so this is a single step of 15 ms.
        roots.Advance(115);
    }
    ~SavedTree() {
        // These are the creator's references. The links between parents and children hold none, so
        // parents may go before their children.
        for (CTimerNode* t : t_) t->Release();
    }

    CTimerNode* A() const { return t_[0]; }
    CTimerNode* B() const { return t_[1]; }
    CTimerNode* C() const { return t_[2]; }
    CTimerNode* D() const { return t_[3]; }
    CTimerNode* E() const { return t_[4]; }

    // The block, then the root references, then references to C and to none.
    Bytes Save() {
        TimerMemOut out;
        // Must come first: saving the timers assigns the indices that the root list and the two
        // references write.
        EXPECT_TRUE(list.SaveTimers(out));
        EXPECT_TRUE(roots.SaveRefList(out, list));
        EXPECT_TRUE(list.WriteTimerRef(out, C()));
        EXPECT_TRUE(list.WriteTimerRef(out, nullptr));
        return out.Data();
    }

    CTimerTree list;
    CTimerTree roots;

private:
    CTimerNode* t_[5];
};

// The same block written by hand from the update rules:
//   A: 15 ms at 1/2 -> 7 ms, carry 0.5, passes 7.5 on.
//   B: 7.5 at 3/1 -> 22.5, in [5, 100] -> 22 ms, carry 0.5; passes 22.5.
//   C: 22.5 -> 22 ms, carry 0.5.
//   D: paused with minimum 2 -> 2 ms, no carry.
//   E: 15 at 7/3 -> 35 ms, carry 0 (35.000000000000004 truncates to 35).
Bytes ExpectedSave() {
    BlockBuilder b;
    b.U32(5);
    // The scale is divided first, as the update does. 15 * 7 / 3 worked from left to right gives
    // exactly 35, and the tiny carry expected in E's record would be lost.
    const double eTotal = 15.0 * (7.0 / 3.0);
    // The fields are index, frame ms, frame seconds, total ms, total seconds, carry, numerator,
    // denominator, minimum step, maximum step and paused. After a single advance, frame and total
    // agree; the frame seconds are a float and the total seconds a double.
    b.Timer({0, 7, 7 * 0.001f, 7, 7 * 0.001, 0.5, 1, 2, 0, kNoMax, 0});
    b.Timer({1, 22, 22 * 0.001f, 22, 22 * 0.001, 0.5, 3, 1, 5, 100, 0});
    b.Timer({2, 22, 22 * 0.001f, 22, 22 * 0.001, 0.5, 1, 1, 0, kNoMax, 0});
    b.Timer({3, 2, 2 * 0.001f, 2, 2 * 0.001, 0.0, 1, 1, 2, 9, 1});
    b.Timer({4, 35, 35 * 0.001f, 35, 35 * 0.001, eTotal - 35.0, 7, 3, 0, kNoMax, 0});
    // One child list per timer in record order: A has D and B (3, 1), B has C (2), and the others
    // are empty.
    b.Children({3, 1}).Children({2}).Children({}).Children({}).Children({});
    b.U32(2).I32(4).I32(0);  // roots, newest first
    // The reference to C is its index, 2, and the reference to no timer is -1.
    b.I32(2).I32(-1);
    return b.Take();
}

TEST(TimerSave, BlockMatchesTheHandWrittenBytes) {
    SavedTree tree;
    const Bytes saved = tree.Save();
    const Bytes expected = ExpectedSave();
    // Count 4, records 5 * 49 = 245, five child counts 20, three child entries 12, the root count
    // with two entries 12, and two references 8: 301 bytes.
    ASSERT_EQ(saved.size(), 4u + 5 * kTimerRecordSize + 4 * 5 + 4 * 3 + 4 * 3 + 8);
    // Compares byte by byte first so that a failure names the offset, which leads straight to the
    // field. Both sizes bound the loop because expected may differ in length.
    for (std::size_t i = 0; i < expected.size() && i < saved.size(); ++i) {
        ASSERT_EQ(saved[i], expected[i]) << "byte " << i;
    }
    EXPECT_EQ(saved, expected);
}

// Two timers, the second the first's child: count 2, two 49-byte records,
// then the lists "1, index 1" and "0".
TEST(TimerSave, TwoTimerBlockLayout) {
    CTimerTree list;
    list.InitList();
    CTimerNode* first = list.CreateTimer();
    CTimerNode* second = list.CreateTimer();
    first->AttachChild(second);
    TimerMemOut out;
    ASSERT_TRUE(list.SaveTimers(out));
    const Bytes& data = out.Data();
    ASSERT_EQ(data.size(), 4u + 2 * 49 + 8 + 4);
    // The last 12 bytes are the child lists: 8 for a count with one index, 4 for an empty list.
    const Bytes tail(data.end() - 12, data.end());
    EXPECT_EQ(tail, (BlockBuilder().U32(1).I32(1).U32(0).Take()));
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 4), BlockBuilder().U32(2).Take());
    second->Release();
    first->Release();
}

TEST(TimerSave, RoundTripIsExact) {
    SavedTree tree;
    const Bytes saved = tree.Save();

    CTimerTree list;
    list.InitList();
    CTimerTree roots;
    // The loaded roots must continue from 115 as well. Starting from 0, the advance to 131 below
    // would be a step of 131 ms instead of 16.
    roots.Init(tree.roots.GetLastTime());  // the last advance is not part of the block
    // The stream has to be read in the order Save wrote it, and the timers must be loaded before
    // the root list and references, whose indices are looked up among them.
    TimerMemIn in(saved);
    ASSERT_TRUE(list.LoadTimers(in));
    ASSERT_TRUE(roots.LoadRefList(in, list));
    bool valid = false;
    CTimerNode* c = list.ReadTimerRef(in, &valid);
    EXPECT_TRUE(valid);
    CTimerNode* none = list.ReadTimerRef(in, &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(in.AtEnd());

    // Same shape, same order, same values.
    const std::vector<CTimerNode*> loaded = Listed(list);
    ASSERT_EQ(loaded.size(), 5u);
    // Loading keeps the record order, so position i here is the same timer as position i in the
    // original.
    CTimerNode *A = loaded[0], *B = loaded[1], *C = loaded[2], *D = loaded[3], *E = loaded[4];
    EXPECT_EQ(c, C);
    EXPECT_EQ(Listed(roots), (std::vector<CTimerNode*>{E, A}));
    EXPECT_EQ(Children(A), (std::vector<CTimerNode*>{D, B}));
    EXPECT_EQ(Children(B), std::vector<CTimerNode*>{C});
    EXPECT_EQ(C->GetParent(), B);

    // Saving the loaded tree gives the same bytes again.
    TimerMemOut again;
    ASSERT_TRUE(list.SaveTimers(again));
    ASSERT_TRUE(roots.SaveRefList(again, list));
    ASSERT_TRUE(list.WriteTimerRef(again, C));
    ASSERT_TRUE(list.WriteTimerRef(again, nullptr));
    EXPECT_EQ(again.Data(), saved);

    // And both trees go on identically.
    const CTimerNode* original[] = {tree.A(), tree.B(), tree.C(), tree.D(), tree.E()};
    // Steps of 16, 19 and 1000 ms. In the last one A passes about 500 ms to B, which at 3/1 makes
    // about 1500 and runs into B's maximum of 100.
    for (std::uint32_t now : {131u, 150u, 1150u}) {
        tree.list.ClearFrameTimes();
        tree.roots.Advance(now);
        list.ClearFrameTimes();
        roots.Advance(now);
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(loaded[i]->GetFrameMS(), original[i]->GetFrameMS());
            EXPECT_EQ(loaded[i]->GetTotalMS(), original[i]->GetTotalMS());
            // Compared exactly, not nearly: a carry that is slightly off would shift a later frame
            // by a whole millisecond.
            EXPECT_EQ(loaded[i]->GetCarry(), original[i]->GetCarry());
        }
    }
    list.ReleaseList();
    EXPECT_EQ(timer_CountLive(), 5u);  // only the original tree's timers
}

TEST(TimerSave, LoadReplacesTheListAndHoldsTheLoadedTimersUntilReleased) {
    CTimerTree list;
    list.InitList();
    CTimerNode* old = list.CreateTimer();
    // Three timers, of which timer 1 is the child of timer 0.
    TimerMemIn in(BlockBuilder::Plain(3, {{1}, {}, {}}));
    ASSERT_TRUE(list.LoadTimers(in));
    EXPECT_EQ(list.Count(), 3u);
    EXPECT_EQ(old->GetSavedIndex(), -1);  // out of the list, still alive
    // The three loaded timers and the old one, which its creator still holds.
    EXPECT_EQ(timer_CountLive(), 4u);

    CTimerNode* kept = list.FindBySavedIndex(1);
    ASSERT_NE(kept, nullptr);
    // ReleaseList gives back the load's own references. Without this one the timer would be
    // destroyed and kept would dangle.
    kept->AddRef();
    list.ReleaseList();
    EXPECT_EQ(timer_CountLive(), 2u);  // the old one and the one referenced
    EXPECT_EQ(Listed(list), std::vector<CTimerNode*>{kept});
    EXPECT_EQ(kept->GetParent(), nullptr);  // its parent went
    // The load's reference to kept was given back the first time. Releasing it again would take
    // away the reference added above.
    list.ReleaseList();                     // nothing more to give back
    EXPECT_EQ(timer_CountLive(), 2u);

    // A second load gives back what the first still held.
    TimerMemIn first(BlockBuilder::Plain(2, {{}, {}}));
    TimerMemIn second(BlockBuilder::Plain(1, {{}}));
    ASSERT_TRUE(list.LoadTimers(first));
    // The two timers of the first block are held by the load alone, so this call has to release
    // them. After the last ReleaseList only old and kept are alive.
    ASSERT_TRUE(list.LoadTimers(second));
    list.ReleaseList();
    EXPECT_EQ(timer_CountLive(), 2u);

    kept->Release();
    old->Release();
    EXPECT_EQ(timer_CountLive(), 0u);
}

// Builds a block that is sound except for what the record brings, so a refusal can be traced to
// the one field that was changed.
Bytes OneTimer(const BlockBuilder::Record& r) {
    BlockBuilder b;
    b.U32(1).Timer(r).Children({});
    return b.Take();
}

BlockBuilder::Record With(void (*change)(BlockBuilder::Record&)) {
    BlockBuilder::Record r;
    change(r);
    return r;
}

// A record that breaks a timer's rules changes nothing of the timer.
TEST(TimerSave, ABadRecordLeavesTheTimerAsItWas) {
    CTimerTree list;
    list.InitList();
    CTimerNode* timer = list.CreateTimer();
    timer->SetTimeScale(3, 4);
    timer->SetStepLimits(1, 8);
    BlockBuilder::Record bad;
    // Index and total are acceptable values; only the numerator, 70000, is above 65535. A loader
    // that stored fields as it read them would leave index 4 or total 99 behind.
    bad.index = 4;
    bad.totalMs = 99;
    bad.numerator = 70000;
    TimerMemIn in(BlockBuilder().Timer(bad).Take());
    EXPECT_FALSE(timer->Load(in));
    EXPECT_EQ(timer->GetScaleNumerator(), 3u);
    EXPECT_EQ(timer->GetScaleDenominator(), 4u);
    EXPECT_EQ(timer->GetMaxStep(), 8u);
    EXPECT_EQ(timer->GetTotalMS(), 0u);
    EXPECT_EQ(timer->GetSavedIndex(), -1);

    // The same record with that one field corrected loads, which shows the numerator was the
    // reason for the refusal.
    bad.numerator = 5;
    TimerMemIn good(BlockBuilder().Timer(bad).Take());
    EXPECT_TRUE(timer->Load(good));
    EXPECT_EQ(timer->GetScaleNumerator(), 5u);
    EXPECT_EQ(timer->GetTotalMS(), 99u);
    EXPECT_EQ(timer->GetSavedIndex(), 4);
    timer->Release();
}

struct DamagedCase {
    const char* title;
    Bytes block;
};

std::vector<DamagedCase> DamagedCases() {
    // In the cycle cases each timer in the loop has exactly one parent, so rejecting second
    // parents is not enough; the loader has to detect the loop itself. With the cycle of three,
    // timer 0 is sound and must still not be kept.
    std::vector<DamagedCase> cases = {
        {"two timers naming each other as child", BlockBuilder::Plain(2, {{1}, {0}})},
        {"a timer its own child", BlockBuilder::Plain(1, {{0}})},
        {"a cycle of three beside a sound timer", BlockBuilder::Plain(4, {{}, {2}, {3}, {1}})},
        {"a child under two parents", BlockBuilder::Plain(3, {{2}, {2}, {}})},
        {"a child index of none", BlockBuilder::Plain(2, {{-1}, {}})},
        {"a child index naming no timer", BlockBuilder::Plain(2, {{7}, {}})},
        {"a scale denominator of 0", OneTimer(With([](BlockBuilder::Record& r) { r.denominator = 0; }))},
        {"a scale numerator above 65535", OneTimer(With([](BlockBuilder::Record& r) { r.numerator = 65536; }))},
        {"a minimum step above the maximum", OneTimer(With([](BlockBuilder::Record& r) {
             r.minStep = 10;
             r.maxStep = 9;
         }))},
        {"a carry of a whole millisecond", OneTimer(With([](BlockBuilder::Record& r) { r.carry = 1.0; }))},
        {"a carry that is not a number",
         OneTimer(With([](BlockBuilder::Record& r) { r.carry = std::numeric_limits<double>::quiet_NaN(); }))},
        {"a paused byte of 2", OneTimer(With([](BlockBuilder::Record& r) { r.paused = 2; }))},
        {"a negative saved index", OneTimer(With([](BlockBuilder::Record& r) { r.index = -5; }))},
        {"an empty stream", Bytes{}},
    };
    {
        BlockBuilder b;
        b.U32(2).Timer({}).Timer({});  // both index 0
        b.Children({}).Children({});
        cases.push_back({"a saved index used twice", b.Take()});
    }
    {
        BlockBuilder b;
        BlockBuilder::Record r;
        b.U32(2).Timer(r);
        r.index = 1;
        // Timer 0 claims 0x7FFFFFFF children but only one index follows, so the count cannot be
        // used to reserve space or drive a loop unchecked.
        b.Timer(r).U32(0x7FFFFFFF).I32(1);
        cases.push_back({"more child entries than timers", b.Take()});
    }
    {
        BlockBuilder b;
        // Over four billion records are announced and one follows.
        b.U32(0xFFFFFFFFu).Timer({}).Children({});
        cases.push_back({"a count the stream cannot hold", b.Take()});
    }
    return cases;
}

// Holds a list of two linked timers as the state a refused load must preserve. The tests try bad
// blocks on it and call ExpectUnchanged after each one, so a change left by one case would show in
// that case.
class TimerDamagedSave : public ::testing::Test {
protected:
    void SetUp() override {
        list.InitList();
        first = list.CreateTimer();
        second = list.CreateTimer();
        first->AttachChild(second);
        TimerMemOut out;
        // The bytes are not needed. The save is made for the indices, because a refused load must
        // not reset them to -1.
        ASSERT_TRUE(list.SaveTimers(out));  // gives them the indices 0 and 1
        baseline = timer_CountLive();
    }
    void TearDown() override {
        second->Release();
        first->Release();
        EXPECT_EQ(timer_CountLive(), 0u);
    }
    // The list is as it was and nothing read stayed allocated.
    void ExpectUnchanged() {
        EXPECT_EQ(Listed(list), (std::vector<CTimerNode*>{first, second}));
        EXPECT_EQ(first->GetSavedIndex(), 0);
        EXPECT_EQ(second->GetSavedIndex(), 1);
        EXPECT_EQ(second->GetParent(), first);
        EXPECT_EQ(timer_CountLive(), baseline);
    }

    CTimerTree list;
    CTimerNode* first = nullptr;
    CTimerNode* second = nullptr;
    std::uint32_t baseline = 0;
};

TEST_F(TimerDamagedSave, DamagedBlocksAreRefused) {
    for (const DamagedCase& c : DamagedCases()) {
        // A stream of unknown length cannot refuse a large count up front, so the loader has to
        // notice the end while reading. Both paths must clean up equally well.
        for (bool knownLength : {true, false}) {
            SCOPED_TRACE(std::string(c.title) + (knownLength ? "" : ", length unknown"));
            TimerMemIn in(c.block, knownLength);
            EXPECT_FALSE(list.LoadTimers(in));
            ExpectUnchanged();
        }
    }
}

TEST_F(TimerDamagedSave, EveryTruncationIsRefused) {
    SavedTree tree;
    TimerMemOut out;
    ASSERT_TRUE(tree.list.SaveTimers(out));
    const Bytes& whole = out.Data();
    // Taken again because the SavedTree added five timers since SetUp.
    baseline = timer_CountLive();
    // The block is 4 + 245 + 20 + 12 = 281 bytes, so this tries lengths 0 to 280, cutting inside
    // every field and at each boundary between them.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        for (bool knownLength : {true, false}) {
            SCOPED_TRACE(testing::Message() << length << " bytes" << (knownLength ? "" : ", length unknown"));
            TimerMemIn in(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)), knownLength);
            EXPECT_FALSE(list.LoadTimers(in));
            ExpectUnchanged();
        }
    }
    // The full length loads, so the refusals above were due to the missing bytes.
    TimerMemIn in(whole);
    EXPECT_TRUE(list.LoadTimers(in));
    list.ReleaseList();
    list.UnlinkAll();
}

// A count far beyond the data is refused before anything is made when the
// stream knows its length; otherwise no more is made than the data holds.
TEST_F(TimerDamagedSave, HugeCountsMakeNoMoreThanTheDataHolds) {
    BlockBuilder b;
    b.U32(0xFFFFFFFFu);
    // The records have distinct indices and are sound, so reading only fails where the data ends,
    // after three timers that must then be freed.
    for (int i = 0; i < 3; ++i) b.Timer({i});
    TimerMemIn in(b.Take(), false);
    EXPECT_FALSE(list.LoadTimers(in));
    ExpectUnchanged();
}

struct RefListCase {
    const char* title;
    Bytes refs;
};

TEST(TimerSaveRefs, DamagedRootListsAreRefused) {
    // Loaded tree: 0 with child 1, and 2 on its own.
    CTimerTree list;
    list.InitList();
    TimerMemIn block(BlockBuilder::Plain(3, {{1}, {}, {}}));
    ASSERT_TRUE(list.LoadTimers(block));
    CTimerTree roots;
    roots.Init(0);
    CTimerNode* earlier = list.FindBySavedIndex(2);
    // Gives the roots something to lose: each refused list must leave this one entry in place.
    roots.AddTimer(earlier);

    // Index 1 is refused as a root because it already hangs below timer 0. Four entries are too
    // many for three timers even where the single indices are valid.
    const RefListCase cases[] = {
        {"an index naming no timer", BlockBuilder().U32(1).I32(9).Take()},
        {"the index of none", BlockBuilder().U32(1).I32(-1).Take()},
        {"a timer twice", BlockBuilder().U32(2).I32(0).I32(0).Take()},
        {"a timer with a parent", BlockBuilder().U32(1).I32(1).Take()},
        {"more entries than timers", BlockBuilder().U32(4).I32(0).I32(2).I32(0).I32(2).Take()},
        {"a truncated list", BlockBuilder().U32(2).I32(0).Take()},
        {"no count", Bytes{1, 0}},
    };
    for (const RefListCase& c : cases) {
        SCOPED_TRACE(c.title);
        TimerMemIn in(c.refs);
        EXPECT_FALSE(roots.LoadRefList(in, list));
        EXPECT_EQ(Listed(roots), std::vector<CTimerNode*>{earlier});
    }

    // A sound list replaces the roots, in its saved order.
    TimerMemIn in(BlockBuilder().U32(2).I32(2).I32(0).Take());
    ASSERT_TRUE(roots.LoadRefList(in, list));
    EXPECT_EQ(Listed(roots), (std::vector<CTimerNode*>{list.FindBySavedIndex(2), list.FindBySavedIndex(0)}));
    list.ReleaseList();
}

TEST(TimerSaveRefs, ReferencesToTimersOutsideTheListAreNotWritten) {
    CTimerTree list;
    list.InitList();
    CTimerTree other;
    other.InitList();
    CTimerTree roots;
    roots.Init(0);
    CTimerNode* mine = list.CreateTimer();
    CTimerNode* foreign = other.CreateTimer();
    CTimerNode* foreignChild = other.CreateTimer();
    roots.AddTimer(mine);
    roots.AddTimer(foreign);
    mine->AttachChild(foreignChild);
    TimerMemOut saveOther;
    // The foreign timer now has index 0 in its own list, the same number as mine in this one. A
    // save that trusted the index alone would write a reference that loads as the wrong timer.
    ASSERT_TRUE(other.SaveTimers(saveOther));  // gives the foreign ones indices too

    TimerMemOut out;
    ASSERT_TRUE(list.SaveTimers(out));
    ASSERT_TRUE(roots.SaveRefList(out, list));
    ASSERT_TRUE(list.WriteTimerRef(out, foreign));
    BlockBuilder expected;
    // The foreign child is left out and the list is empty, the root list counts mine alone, and
    // the single reference to a foreign timer becomes -1.
    expected.U32(1).Timer({}).Children({});
    expected.U32(1).I32(0).I32(-1);
    EXPECT_EQ(out.Data(), expected.Take());

    // Such a save loads back.
    TimerMemIn in(out.Data());
    CTimerTree list2;
    CTimerTree roots2;
    EXPECT_TRUE(list2.LoadTimers(in));
    EXPECT_TRUE(roots2.LoadRefList(in, list2));
    list2.ReleaseList();
    foreignChild->Release();
    foreign->Release();
    mine->Release();
}

TEST(TimerSaveRefs, ReadingReferences) {
    CTimerTree list;
    TimerMemIn block(BlockBuilder::Plain(2, {{}, {}}));
    ASSERT_TRUE(list.LoadTimers(block));
    struct {
        // A null result alone is ambiguous: -1 is a valid reference to no timer, while 5 names a
        // missing timer and two bytes are too short. The valid flag tells them apart.
        Bytes bytes;
        bool valid;
        std::int32_t index;  // of the timer found, -1 for none
    } reads[] = {
        {BlockBuilder().I32(1).Take(), true, 1},
        {BlockBuilder().I32(-1).Take(), true, -1},
        {BlockBuilder().I32(5).Take(), false, -1},
        {Bytes{0, 0}, false, -1},
    };
    for (const auto& r : reads) {
        TimerMemIn in(r.bytes);
        // Starts as the opposite of the expected value, so a call that never writes it fails the
        // check.
        bool valid = !r.valid;
        CTimerNode* timer = list.ReadTimerRef(in, &valid);
        EXPECT_EQ(valid, r.valid);
        EXPECT_EQ(timer, r.index < 0 ? nullptr : list.FindBySavedIndex(r.index));
    }
    EXPECT_EQ(list.FindBySavedIndex(-1), nullptr);
    list.ReleaseList();
}

TEST(TimerSaveRefs, AFailedWriteFailsTheSave) {
    SavedTree tree;
    const std::size_t whole = tree.Save().size();
    // The capacities run out at different places: 0 and 3 within the count, 60 in the second
    // record, which starts at 53, and 301 - 13 = 288 in the root list, which covers bytes 281 to
    // 293.
    for (std::size_t capacity : {std::size_t{0}, std::size_t{3}, std::size_t{60}, whole - 13}) {
        SCOPED_TRACE(capacity);
        TimerMemOut out(capacity);
        // At 288 bytes SaveTimers succeeds and the root list must report the failure; at the
        // smaller sizes the first call already fails.
        EXPECT_FALSE(tree.list.SaveTimers(out) && tree.roots.SaveRefList(out, tree.list));
    }
}

// A side's block: timers, the game timer's reference, the roots.
TEST(TimerSideSave, RestoreReplacesEverythingOrNothing) {
    CTimerSide saved;
    ASSERT_TRUE(saved.Init(0));
    CTimerNode* child = saved.List().CreateTimer();
    saved.GetGameTimer()->AttachChild(child);
    saved.GetGameTimer()->SetTimeScale(2, 1);
    // 10 ms at a scale of 2/1 leaves the game timer at 20 ms, the total looked for after the
    // restore.
    saved.AdvanceTo(10);
    TimerMemOut out;
    ASSERT_TRUE(saved.SaveTimers(out));
    const Bytes block = out.Data();

    CTimerSide side;
    ASSERT_TRUE(side.Init(0));
    CTimerNode* oldGame = side.GetGameTimer();
    // Keeps the old game timer alive past the restore, so its count and links can still be
    // examined.
    oldGame->AddRef();  // someone still runs on it
    const std::uint32_t before = timer_CountLive();

    // Damaged: the game timer's reference names none, or the roots are cut.
    Bytes noGame(block);
    // Count 4, two records of 49, the game timer's child list 8 and the child's empty list 4: the
    // reference starts at byte 114.
    const std::size_t gameRefAt = 4 + 2 * kTimerRecordSize + 8 + 4;
    // Four bytes of 0xFF read as -1, the reference to no timer, which a side cannot accept as its
    // game timer.
    noGame[gameRefAt] = noGame[gameRefAt + 1] = noGame[gameRefAt + 2] = noGame[gameRefAt + 3] = 0xFF;
    // Two bytes are missing from the last root entry, so the timers and the game reference have
    // already been read when the failure comes. All of that must be undone.
    const Bytes cut(block.begin(), block.end() - 2);
    for (const Bytes* bad : {static_cast<const Bytes*>(&noGame), &cut}) {
        TimerMemIn in(*bad);
        EXPECT_FALSE(side.RestoreTimers(in));
        EXPECT_EQ(side.GetGameTimer(), oldGame);
        EXPECT_EQ(Listed(side.List()), std::vector<CTimerNode*>{oldGame});
        EXPECT_EQ(Listed(side.Roots()), std::vector<CTimerNode*>{oldGame});
        EXPECT_EQ(timer_CountLive(), before);
    }

    TimerMemIn in(block);
    ASSERT_TRUE(side.RestoreTimers(in));
    CTimerNode* game = side.GetGameTimer();
    ASSERT_NE(game, oldGame);
    EXPECT_EQ(game->GetTotalMS(), 20u);
    EXPECT_EQ(game->GetScaleNumerator(), 2u);
    EXPECT_EQ(Listed(side.Roots()), std::vector<CTimerNode*>{game});
    ASSERT_EQ(Children(game).size(), 1u);
    // The remaining reference is the one added above.
    EXPECT_EQ(oldGame->GetRefCount(), 1);  // the side let go of it
    EXPECT_FALSE(oldGame->IsAttached());

    // Nobody took the child: it goes when the restore lets go.
    side.ReleaseRestored();
    EXPECT_EQ(Children(game).size(), 0u);
    EXPECT_EQ(game->GetRefCount(), 1);
    oldGame->Release();
    child->Release();
}

}  // namespace
