// Timer lists, reference counts and attaching, cycles refused.
#include <gtest/gtest.h>

#include <vector>

#include "core/timers/timer_tree.h"
#include "support/timer_lists.h"

namespace {

// A timer can sit in two places at once: in list, which it joins on creation, and either in roots
// or under a parent. Attaching changes the second place only, so list keeps all five timers
// meanwhile.
class TimerTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        list.InitList();
        roots.Init(0);
        for (CTimerNode*& t : timers) {
            t = list.CreateTimer();
            ASSERT_NE(t, nullptr);
        }
    }
    // Each entry stands for the one reference CreateTimer gave. A test that drops it must set the
    // entry to nullptr, or it would be released twice here. The live count does not depend on a
    // list, so a leaked timer fails the check even when nothing links it.
    void TearDown() override {
        for (CTimerNode* t : timers) {
            if (t) t->Release();
        }
        EXPECT_EQ(timer_CountLive(), 0u);
    }

    CTimerTree list;
    CTimerTree roots;
    CTimerNode* timers[5] = {};
};

TEST_F(TimerTreeTest, ListOrders) {
    // Creation appends; roots and children go to the front.
    EXPECT_EQ(Listed(list), std::vector<CTimerNode*>(timers, timers + 5));
    roots.AddTimer(timers[0]);
    roots.AddTimer(timers[1]);
    EXPECT_EQ(Listed(roots), (std::vector<CTimerNode*>{timers[1], timers[0]}));
    ASSERT_TRUE(timers[0]->AttachChild(timers[2]));
    ASSERT_TRUE(timers[0]->AttachChild(timers[3]));
    EXPECT_EQ(Children(timers[0]), (std::vector<CTimerNode*>{timers[3], timers[2]}));
    EXPECT_EQ(list.Count(), 5u);
    EXPECT_EQ(roots.Count(), 2u);
}

TEST_F(TimerTreeTest, AttachMovesFromWhereverTheTimerWas) {
    roots.AddTimer(timers[1]);
    ASSERT_TRUE(timers[0]->AttachChild(timers[1]));  // out of the root list
    EXPECT_TRUE(roots.IsEmpty());
    EXPECT_EQ(timers[1]->GetParent(), timers[0]);
    // No Unlink is needed first: attaching takes the timer off its old parent, so it never has
    // two.
    ASSERT_TRUE(timers[2]->AttachChild(timers[1]));  // to another parent
    EXPECT_EQ(timers[0]->FirstChild(), nullptr);
    EXPECT_EQ(timers[1]->GetParent(), timers[2]);
    roots.AddTimer(timers[1]);  // and back to the roots
    EXPECT_EQ(timers[1]->GetParent(), nullptr);
    EXPECT_EQ(timers[2]->FirstChild(), nullptr);
    EXPECT_EQ(Listed(roots), std::vector<CTimerNode*>{timers[1]});
    timers[1]->Unlink();
    EXPECT_FALSE(timers[1]->IsAttached());
    EXPECT_TRUE(roots.IsEmpty());
}

TEST_F(TimerTreeTest, AttachThatWouldMakeACycleIsRefused) {
    // 0 -> 1 -> 2 -> 3, with 0 a root.
    roots.AddTimer(timers[0]);
    ASSERT_TRUE(timers[0]->AttachChild(timers[1]));
    ASSERT_TRUE(timers[1]->AttachChild(timers[2]));
    ASSERT_TRUE(timers[2]->AttachChild(timers[3]));

    // Each pair would put a timer under itself or under one of its own descendants. For {3, 0} the
    // way up from 3 passes 2 and 1 and reaches 0, so 0 cannot become a child of 3.
    struct {
        int parent, child;
    } refused[] = {{3, 3}, {3, 2}, {3, 0}, {1, 0}, {2, 1}};
    for (const auto& r : refused) {
        SCOPED_TRACE(testing::Message() << r.parent << " <- " << r.child);
        EXPECT_FALSE(timers[r.parent]->AttachChild(timers[r.child]));
    }
    EXPECT_FALSE(timers[0]->AttachChild(nullptr));
    // Nothing moved.
    EXPECT_EQ(Listed(roots), std::vector<CTimerNode*>{timers[0]});
    EXPECT_EQ(timers[1]->GetParent(), timers[0]);
    EXPECT_EQ(timers[2]->GetParent(), timers[1]);
    EXPECT_EQ(timers[3]->GetParent(), timers[2]);

    // Moving a subtree elsewhere stays allowed, also down a sibling branch.
    EXPECT_TRUE(timers[0]->AttachChild(timers[4]));
    // 4 hangs under 0 beside 1, and 2 is not among its ancestors, so the move is legal. 2 leaves 1
    // and brings 3 along.
    EXPECT_TRUE(timers[4]->AttachChild(timers[2]));
    EXPECT_EQ(timers[2]->GetParent(), timers[4]);
    EXPECT_EQ(timers[3]->GetParent(), timers[2]);

    // All five now hang below the single root, so one step from 0 to 10 must reach each of them.
    roots.Advance(10);
    for (CTimerNode* t : timers) EXPECT_EQ(t->GetFrameMS(), 10u);
}

TEST_F(TimerTreeTest, LastReleaseFreesAndOrphansTheChildren) {
    roots.AddTimer(timers[0]);
    ASSERT_TRUE(timers[0]->AttachChild(timers[1]));
    ASSERT_TRUE(timers[0]->AttachChild(timers[2]));
    timers[0]->AddRef();
    timers[0]->Release();
    EXPECT_EQ(timers[0]->GetRefCount(), 1);
    EXPECT_EQ(timer_CountLive(), 5u);

    // Drops the last reference, which takes the timer out of both lists and frees it. The children
    // live on through the test's own references.
    timers[0]->Release();
    timers[0] = nullptr;
    EXPECT_EQ(timer_CountLive(), 4u);
    EXPECT_TRUE(roots.IsEmpty());
    EXPECT_EQ(list.Count(), 4u);
    EXPECT_EQ(timers[1]->GetParent(), nullptr);
    EXPECT_FALSE(timers[1]->IsAttached());
    EXPECT_FALSE(timers[2]->IsAttached());
}

TEST_F(TimerTreeTest, EndingAListKeepsItsTimers) {
    roots.AddTimer(timers[0]);
    roots.AddTimer(timers[1]);
    roots.Term();
    EXPECT_TRUE(roots.IsEmpty());
    EXPECT_FALSE(timers[0]->IsAttached());

    // Term above ended the attachments; this empties the creation list as well. TearDown then
    // releases timers that are in no list, which must work too. Saved indices count from 0, so -1
    // can stand for none.
    list.UnlinkAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(timer_CountLive(), 5u);
    EXPECT_EQ(timers[2]->GetSavedIndex(), -1);
}

// A list that goes away while its timers live on must not leave them linked
// to it: a later release would write into the dead list.
TEST_F(TimerTreeTest, ListsGoingAwayUnlinkTheirTimers) {
    {
        CTimerTree shortLived;
        shortLived.Init(0);
        shortLived.AddTimer(timers[0]);
        // Declared last, so destroyed first. The release of extra below comes while both lists
        // still exist and takes it out of each.
        CTimerTree shortList;
        shortList.InitList();
        CTimerNode* extra = shortList.CreateTimer();
        ASSERT_NE(extra, nullptr);
        timers[0]->AttachChild(timers[1]);
        shortLived.AddTimer(extra);
        extra->Release();
    }
    EXPECT_FALSE(timers[0]->IsAttached());
    EXPECT_EQ(timers[1]->GetParent(), timers[0]);
    timers[0]->Release();
    timers[0] = nullptr;
}

TEST_F(TimerTreeTest, FrameTimesClearForEveryTimer) {
    roots.AddTimer(timers[0]);
    ASSERT_TRUE(timers[0]->AttachChild(timers[1]));
    roots.Advance(20);
    EXPECT_EQ(timers[1]->GetFrameMS(), 20u);
    // Goes over the creation list and not the tree, so timers 2 to 4, which are attached nowhere,
    // are covered too. Totals are left alone until ResetTime.
    list.ClearFrameTimes();
    for (CTimerNode* t : timers) {
        EXPECT_EQ(t->GetFrameMS(), 0u);
        EXPECT_EQ(t->GetFrameSeconds(), 0.0f);
    }
    EXPECT_EQ(timers[1]->GetTotalMS(), 20u);
    timers[1]->ResetTime();
    EXPECT_EQ(timers[1]->GetTotalMS(), 0u);
    EXPECT_EQ(timers[1]->GetTotalSeconds(), 0.0);
}

}  // namespace
