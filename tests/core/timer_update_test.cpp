// How a timer turns the milliseconds it receives into its own frame time
// and into what it hands on to its children.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/timers/timer_tree.h"

namespace {

// The three vectors run in parallel, one entry per step, and must have equal lengths. Frame times
// are whole milliseconds, but child deltas are doubles because a timer hands on its scaled and
// clamped step before rounding.
struct UpdateCase {
    const char* title;
    std::uint32_t numerator, denominator;
    std::uint32_t minStep, maxStep;
    bool paused;
    std::vector<std::uint32_t> deltas;
    std::vector<std::uint32_t> frameMs;   // the timer's frame time after each delta
    std::vector<double> childDeltas;      // what its child received each time
};

void PrintTo(const UpdateCase& c, std::ostream* os) { *os << c.title; }

// In the first case 15 ms at 1/2 is 7.5: the timer shows 7 and carries 0.5, then 7.5 + 0.5 gives 8
// and no carry, while the child gets 7.5 both times. With a minimum of 20, the 1.5 ms from a delta
// of 3 is raised to 20 and its fraction dropped, so the next step is 20 again and not 21. The
// large cases need more than 32 bits before the clamp: 3,600,000 * 65535 is about 236 thousand
// million.
const std::vector<UpdateCase>& UpdateCases() {
    static const std::vector<UpdateCase> cases = {
        {"half scale carries the half milliseconds", 1, 2, 0, 0xFFFFFFFFu, false,
         {15, 15, 15, 15}, {7, 8, 7, 8}, {7.5, 7.5, 7.5, 7.5}},
        {"triple scale", 3, 1, 0, 0xFFFFFFFFu, false, {10, 1}, {30, 3}, {30.0, 3.0}},
        {"paused without a minimum stands still", 1, 1, 0, 0xFFFFFFFFu, true, {16, 16}, {0, 0}, {0.0, 0.0}},
        {"paused with a minimum still takes the minimum", 1, 1, 5, 0xFFFFFFFFu, true, {16, 16}, {5, 5}, {5.0, 5.0}},
        {"a maximum bounds a long gap", 1, 1, 0, 100, false, {10000, 20}, {100, 20}, {100.0, 20.0}},
        {"a minimum raises a short step and drops the carry", 1, 2, 20, 0xFFFFFFFFu, false,
         {3, 3}, {20, 20}, {20.0, 20.0}},
        {"the carry is taken before the clamp", 1, 4, 0, 2, false, {6, 6, 6}, {1, 2, 1}, {1.5, 1.5, 1.5}},
        {"largest scale over the longest gap ends at the maximum", 65535, 1, 0, 0xFFFFFFFFu, false,
         {0xFFFFFFFFu}, {0xFFFFFFFFu}, {4294967295.0}},
        {"largest scale over a long gap with a maximum step", 65535, 1, 0, 50, false,
         {3'600'000}, {50}, {50.0}},
    };
    return cases;
}

class TimerUpdate : public ::testing::TestWithParam<UpdateCase> {};

// Calls Update directly, so no root list or clock takes part and the deltas reach the timer
// exactly as listed.
TEST_P(TimerUpdate, FrameTimesAndChildDeltas) {
    const UpdateCase& c = GetParam();
    CTimerTree list;
    list.InitList();
    CTimerNode* timer = list.CreateTimer();
    CTimerNode* child = list.CreateTimer();
    ASSERT_TRUE(timer && child);
    timer->SetTimeScale(c.numerator, c.denominator);
    timer->SetStepLimits(c.minStep, c.maxStep);
    timer->SetPaused(c.paused);
    child->SetTimeScale(1000, 1);
    ASSERT_TRUE(timer->AttachChild(child));

    std::uint32_t total = 0;
    for (std::size_t i = 0; i < c.deltas.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        // Clears the previous step's values, so a timer that Update failed to reach would show 0
        // instead of an old result that happens to match.
        list.ClearFrameTimes();
        timer->Update(c.deltas[i]);
        EXPECT_EQ(timer->GetFrameMS(), c.frameMs[i]);
        total += c.frameMs[i];
        EXPECT_EQ(timer->GetTotalMS(), total);
        EXPECT_DOUBLE_EQ(timer->GetTotalSeconds(), total * 0.001);
        EXPECT_FLOAT_EQ(timer->GetFrameSeconds(), static_cast<float>(c.frameMs[i]) * 0.001f);
        // The child runs at scale 1000 with no limits, so its frame time is
        // what it received in thousandths of a millisecond.
        const double thousandths = std::min(c.childDeltas[i] * 1000.0, 4294967295.0);
        // 7.5 ms received shows as 7500. The bound matters for the case that hands on 4294967295
        // ms: a thousand times that does not fit the 32-bit frame time, so the child ends at its
        // default maximum step.
        EXPECT_EQ(child->GetFrameMS(), static_cast<std::uint32_t>(thousandths));
        // Each expected delta times 1000 is a whole number or is clamped, so no fraction may
        // remain.
        EXPECT_EQ(child->GetCarry(), 0.0);
    }
    child->Release();
    timer->Release();
}

INSTANTIATE_TEST_SUITE_P(Cases, TimerUpdate, ::testing::ValuesIn(UpdateCases()),
                         [](const ::testing::TestParamInfo<UpdateCase>& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique, so titles have to differ in more than spaces or
                             // punctuation.
                             std::string name;
                             for (const char* p = info.param.title; *p; ++p) {
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             }
                             return name;
                         });

// The child's share is passed with its fraction, so a grandchild at half
// scale under two half-scale timers sees a quarter of the delta exactly.
TEST(TimerUpdateTree, FractionsReachEveryLevel) {
    CTimerTree list;
    list.InitList();
    CTimerNode* root = list.CreateTimer();
    CTimerNode* middle = list.CreateTimer();
    CTimerNode* leaf = list.CreateTimer();
    ASSERT_TRUE(root->AttachChild(middle));
    ASSERT_TRUE(middle->AttachChild(leaf));
    root->SetTimeScale(1, 2);
    middle->SetTimeScale(1, 2);
    leaf->SetTimeScale(1000, 1);  // shows what it received in thousandths

    // The root makes 5 of the 10 ms, and the middle timer 2.5, shown as 2 with 0.5 carried. The
    // leaf gets the full 2.5 and shows 2500; passing on whole milliseconds would give 2000.
    root->Update(10.0);
    EXPECT_EQ(root->GetFrameMS(), 5u);
    EXPECT_EQ(middle->GetFrameMS(), 2u);
    EXPECT_DOUBLE_EQ(middle->GetCarry(), 0.5);
    EXPECT_EQ(leaf->GetFrameMS(), 2500u);

    leaf->Release();
    middle->Release();
    root->Release();
}

TEST(TimerUpdateTree, ScaleAndLimitsAreKeptInRange) {
    CTimerTree list;
    list.InitList();
    CTimerNode* timer = list.CreateTimer();
    struct {
        std::uint32_t n, d, wantN, wantD;
    } scales[] = {{100000, 0, 65535, 1}, {0, 0, 0, 1}, {5, 70000, 5, 65535}, {7, 3, 7, 3}};
    // Both parts are capped at 65535. A denominator of 0 becomes 1, which keeps the division
    // defined, while a numerator of 0 is kept as a valid scale.
    for (const auto& s : scales) {
        timer->SetTimeScale(s.n, s.d);
        EXPECT_EQ(timer->GetScaleNumerator(), s.wantN);
        EXPECT_EQ(timer->GetScaleDenominator(), s.wantD);
    }
    // Limits given in the wrong order are swapped, so the minimum never exceeds the maximum.
    timer->SetStepLimits(50, 10);
    EXPECT_EQ(timer->GetMinStep(), 10u);
    EXPECT_EQ(timer->GetMaxStep(), 50u);
    timer->SetStepLimits(3, 9);
    EXPECT_EQ(timer->GetMinStep(), 3u);
    EXPECT_EQ(timer->GetMaxStep(), 9u);
    timer->Release();
}

TEST(TimerUpdateTree, AdvanceAcrossTheClockWrap) {
    CTimerTree list;
    list.InitList();
    CTimerTree roots;
    roots.Init(0xFFFFFFFEu);
    CTimerNode* timer = list.CreateTimer();
    roots.AddTimer(timer);
    // The elapsed time is an unsigned difference: 5 - 0xFFFFFFFE wraps to 7, two steps up to 0 and
    // five more.
    roots.Advance(5);
    EXPECT_EQ(timer->GetFrameMS(), 7u);
    EXPECT_EQ(roots.GetLastTime(), 5u);
    timer->Release();
}

TEST(TimerUpdateTree, OnlyAttachedTimersAdvance) {
    CTimerTree list;
    list.InitList();
    CTimerTree roots;
    roots.Init(0);
    CTimerNode* root = list.CreateTimer();
    CTimerNode* child = list.CreateTimer();
    CTimerNode* loose = list.CreateTimer();
    roots.AddTimer(root);
    ASSERT_TRUE(root->AttachChild(child));

    for (std::uint32_t now = 10; now <= 30; now += 10) {
        list.ClearFrameTimes();
        // Advance takes the clock time and not a delta, so 10, 20 and 30 make three steps of 10
        // ms.
        roots.Advance(now);
    }
    EXPECT_EQ(root->GetTotalMS(), 30u);
    EXPECT_EQ(child->GetTotalMS(), 30u);
    EXPECT_EQ(loose->GetFrameMS(), 0u);
    EXPECT_EQ(loose->GetTotalMS(), 0u);

    // Releasing the parent leaves the child attached nowhere.
    root->Release();
    EXPECT_FALSE(child->IsAttached());
    EXPECT_EQ(child->GetParent(), nullptr);
    // Advance no longer reaches the child, so without this its frame time would still be the 10 ms
    // of the last step.
    list.ClearFrameTimes();
    roots.Advance(40);
    EXPECT_EQ(child->GetFrameMS(), 0u);
    EXPECT_EQ(child->GetTotalMS(), 30u);

    child->Release();
    loose->Release();
}

// A chain far deeper than a call stack could recurse through.
TEST(TimerUpdateTree, DeepChainsAdvanceWithoutRecursion) {
    // Attaching from the top down would walk ever longer ancestries, about 20 thousand million
    // steps in total at this depth.
    constexpr int kDepth = 200000;
    CTimerTree list;
    list.InitList();
    CTimerTree roots;
    roots.Init(0);
    std::vector<CTimerNode*> chain;
    chain.reserve(kDepth);
    for (int i = 0; i < kDepth; ++i) {
        CTimerNode* timer = list.CreateTimer();
        ASSERT_NE(timer, nullptr);
        chain.push_back(timer);
    }
    // Linked from the bottom up, so each attach checks a short ancestry.
    for (int i = kDepth - 2; i >= 0; --i) ASSERT_TRUE(chain[i]->AttachChild(chain[i + 1]));
    roots.AddTimer(chain[0]);
    // A sibling under the deepest timer's parent and one under the root:
    // the walk must come back up and visit both.
    CTimerNode* lateSibling = list.CreateTimer();
    ASSERT_TRUE(chain[kDepth - 2]->AttachChild(lateSibling));
    CTimerNode* rootChild = list.CreateTimer();
    // New children go to the front, so this one stands ahead of chain[1], as lateSibling stands
    // ahead of the deepest timer. Both branching points thus have two children to visit.
    ASSERT_TRUE(chain[0]->AttachChild(rootChild));

    roots.Advance(16);
    EXPECT_EQ(chain.front()->GetFrameMS(), 16u);
    EXPECT_EQ(chain.back()->GetFrameMS(), 16u);
    EXPECT_EQ(lateSibling->GetFrameMS(), 16u);
    EXPECT_EQ(rootChild->GetFrameMS(), 16u);
    // Released from the top, so each release orphans the next timer and leaves it to its own
    // reference. Freeing the chain therefore needs no deep recursion either.
    for (CTimerNode* timer : chain) timer->Release();
    lateSibling->Release();
    rootChild->Release();
    EXPECT_EQ(timer_CountLive(), 0u);
}

}  // namespace
