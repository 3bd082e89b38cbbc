// A side's frame on the engine clock: the client takes the whole inactive gap
// at its first active frame, bounded by each timer's maximum step; the server
// stands still while held and never catches up.
#include <gtest/gtest.h>

#include "core/timers/timer_side.h"
#include "timer_test_support.h"

namespace {

class TimerSideFrames : public TimerClockTest {};

TEST_F(TimerSideFrames, ClientCatchesUpTheInactiveGap) {
    CTimerSide client;
    ASSERT_TRUE(client.Init(os_GetTimeMS()));
    CTimerNode* game = client.GetGameTimer();
    CTimerNode* bounded = client.List().CreateTimer();
    bounded->SetStepLimits(0, 100);
    client.Roots().AddTimer(bounded);
    CTimerNode* boundedChild = client.List().CreateTimer();
    game->AttachChild(boundedChild);
    boundedChild->SetStepLimits(0, 250);

    AdvanceMs(16);
    EXPECT_EQ(client.ClientFrame(true), 16u);
    EXPECT_EQ(game->GetFrameMS(), 16u);

    // Ten seconds with the window inactive: no client time passes, and the
    // frame times are cleared every frame.
    for (int frame = 0; frame < 100; ++frame) {
        AdvanceMs(100);
        EXPECT_EQ(client.ClientFrame(false), 0u);
        EXPECT_EQ(game->GetFrameMS(), 0u);
    }
    EXPECT_EQ(game->GetTotalMS(), 16u);

    // The first active frame hands the whole gap on.
    AdvanceMs(16);
    EXPECT_EQ(client.ClientFrame(true), 10016u);
    EXPECT_EQ(game->GetFrameMS(), 10016u);
    EXPECT_EQ(bounded->GetFrameMS(), 100u);
    EXPECT_EQ(boundedChild->GetFrameMS(), 250u);
    EXPECT_EQ(client.GetTime(), os_GetTimeMS());

    AdvanceMs(16);
    EXPECT_EQ(client.ClientFrame(true), 16u);
    EXPECT_EQ(bounded->GetFrameMS(), 16u);

    boundedChild->Release();
    bounded->Release();
}

TEST_F(TimerSideFrames, ServerStandsStillWhileHeld) {
    CTimerSide server;
    ASSERT_TRUE(server.Init(os_GetTimeMS()));
    CTimerNode* game = server.GetGameTimer();

    AdvanceMs(16);
    server.ServerFrame(os_GetTimeMS(), false);
    EXPECT_EQ(game->GetFrameMS(), 16u);

    for (int frame = 0; frame < 100; ++frame) {
        AdvanceMs(100);
        server.ServerFrame(os_GetTimeMS(), true);
        EXPECT_EQ(game->GetFrameMS(), 0u);
        EXPECT_EQ(server.GetTime(), os_GetTimeMS());
    }

    AdvanceMs(16);
    server.ServerFrame(os_GetTimeMS(), false);
    EXPECT_EQ(game->GetFrameMS(), 16u);
    EXPECT_EQ(game->GetTotalMS(), 32u);
}

TEST_F(TimerSideFrames, TermLetsGoOfTheTimers) {
    {
        CTimerSide side;
        ASSERT_TRUE(side.Init(os_GetTimeMS()));
        CTimerNode* held = side.List().CreateTimer();
        side.GetGameTimer()->AttachChild(held);
        side.Term();
        EXPECT_EQ(side.GetGameTimer(), nullptr);
        EXPECT_TRUE(side.List().IsEmpty());
        EXPECT_TRUE(side.Roots().IsEmpty());
        EXPECT_EQ(timer_CountLive(), 1u);  // still held
        EXPECT_FALSE(held->IsAttached());
        held->Release();
    }
    EXPECT_EQ(timer_CountLive(), 0u);
}

}  // namespace
