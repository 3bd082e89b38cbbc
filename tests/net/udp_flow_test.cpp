// Flow control, pausing and trickling, and what a UDP connection reports,
// on the in-memory harness.
#include <gtest/gtest.h>

#include <map>

#include "net/udp/udp_flow.h"
#include "net/udp/udp_harness_util.h"

// Closing only the way back to a leaves b receiving normally, so the sender alone believes the
// peer is silent. The sender first pauses, then trickles, and both states must end once
// acknowledgements get through again.
TEST(UdpFlow, SilentPeerPausesPastEightFramesTricklesAfterElevenResendsAndRecoversWhenAcksReturn) {
    UdpHarness h;
    h.toA.open = false;  // b's acknowledgements never arrive
    std::uint32_t serial = 0;
    std::uint32_t highestWhilePaused = 0;
    bool paused = false;
    bool trickled = false;
    for (std::uint32_t t = 0; t < 30000 && !trickled; t += 10) {
        ASSERT_TRUE(h.a.QueueMessage(Pattern(200, serial++), true));
        h.Tick(10);
        if (h.a.IsPaused() && !paused) {
            paused = true;
            EXPECT_GT(h.a.GetFramesInFlight(), 8u);
            highestWhilePaused = h.a.GetLastSentFrame();
        }
        if (paused && !h.a.IsTrickling()) {
            // Resends keep their old frame number, so an unchanged last number means that no new
            // frame was started although the loop goes on queueing messages.
            EXPECT_EQ(h.a.GetLastSentFrame(), highestWhilePaused) << "nothing new";
        }
        trickled = h.a.IsTrickling();
    }
    ASSERT_TRUE(paused);
    ASSERT_TRUE(trickled);
    EXPECT_EQ(h.a.GetSendBudget(1.0f), 0);
    EXPECT_GT(h.a.GetLoss(), 0.5f);

    // While trickling, only the oldest frame goes, at most every 500 ms.
    const std::size_t before = h.toB.sent.size();
    h.Run(5000);
    const std::vector<std::uint32_t> trickle = DataFrameNumbers(h.toB, before);
    ASSERT_GE(trickle.size(), 8u);
    ASSERT_LE(trickle.size(), 11u);
    for (std::uint32_t number : trickle) EXPECT_EQ(number, trickle.front());

    h.toA.open = true;
    std::vector<std::string> got;
    // Shared by both waits below, because messages drained during the first one would otherwise be
    // missing from the final count. b was not drained earlier, so what reached it before the
    // recovery is collected here too.
    const auto collect = [&] {
        for (const CPacketReader& m : h.Drain(h.b)) got.push_back(BitsOf(m));
    };
    ASSERT_TRUE(h.RunUntil([&] { collect(); return !h.a.IsTrickling() && !h.a.IsPaused(); }, 20000));
    EXPECT_GT(h.a.GetSendBudget(1.0f), 0);
    ASSERT_TRUE(h.RunUntil([&] { collect(); return got.size() == serial; }, 120000));
    for (std::uint32_t i = 0; i < serial; ++i) ASSERT_EQ(got[i], BitsOf(Pattern(200, i))) << i;
}

TEST(UdpFlow, BitsPer200MsStayWithinTwoWindowsAndTheMeanRateNearsTheTarget) {
    UdpHarness h;
    constexpr std::uint32_t kBandwidth = 100000;
    h.a.SetBandwidth(kBandwidth);
    const std::int64_t window = h.a.GetFlowWindow();
    // 90 percent of 100000 is a target of 90000 bits per second, and 200 ms of that is 18000.
    ASSERT_EQ(window, 18000);
    std::map<std::uint32_t, std::uint64_t> perPeriod;
    const std::uint32_t start = h.Now();
    h.toB.tap = [&](const CPacketReader& datagram, std::uint32_t now) {
        // The 8 bits of the checksum byte are taken off first, so the cost is worked out from the
        // length of the frame alone.
        perPeriod[(now - start) / 200] += udp_SendCost(datagram.GetLength() - 8);
    };
    constexpr std::uint32_t kRunMs = 30000;
    std::uint32_t serial = 0;
    for (std::uint32_t t = 0; t < kRunMs; t += 10) {
        // Always more offered than the bandwidth carries.
        while (h.a.GetSendBudget(0.05f) > 0) {
            // Odd serials go guaranteed and even ones unguaranteed, so both kinds have to share
            // the one limit.
            ASSERT_TRUE(h.a.QueueMessage(Pattern(700, serial), serial % 2 != 0));
            ++serial;
        }
        h.Tick(10);
    }
    std::uint64_t total = 0;
    for (const auto& [period, bits] : perPeriod) {
        // A period can begin with a whole unspent window and earn another during its 200 ms, so up
        // to 2 x 18000 = 36000 bits may fall into it. Over the full run the mean still has to
        // settle near the target.
        EXPECT_LE(bits, static_cast<std::uint64_t>(2 * window)) << "period " << period;
        total += bits;
    }
    const double rate = static_cast<double>(total) * 1000.0 / kRunMs;
    const double target = h.a.GetFlowTarget();
    EXPECT_GT(rate, 0.85 * target);
    EXPECT_LT(rate, 1.05 * target);
    EXPECT_GT(h.a.GetRawSendRate(), 0.7 * target);
    EXPECT_LT(h.a.GetRawSendRate(), 1.3 * target);
    EXPECT_GT(h.b.GetRawRecvRate(), 0.7 * target);
}

TEST(UdpFlow, BandwidthSettingsGiveTheFlowTarget) {
    struct Case {
        std::uint32_t requested;  // 0xFFFFFFFF: not set
        std::uint32_t bandwidth;  // 0xFFFFFFFF: not set
        std::uint32_t expectBandwidth;
        std::uint32_t expectTarget;
    };
    constexpr std::uint32_t kUnset = 0xFFFFFFFFu;
    // The target is 90 percent of the bandwidth or the request, whichever is smaller: 500000 with
    // 1000000 gives min(900000, 500000). A request on its own also becomes the bandwidth, so
    // 500000 alone gives 450000.
    const Case cases[] = {
        {kUnset, kUnset, kUdpUnlimitedBandwidth, kUdpUnlimitedBandwidth},
        {kUnset, 1000000, 1000000, 900000},
        // Beyond 32 bits in between: 4e9 x 90 / 100.
        {kUnset, 4000000000u, 4000000000u, kUdpUnlimitedBandwidth},
        {500000, kUnset, 500000, 450000},
        {500000, 1000000, 1000000, 500000},
        {100000, 50000, 50000, 45000},
        // Below the floor a request is raised to 8000; 0 stays blocked.
        {3000, kUnset, 8000, 7200},
        {7999, kUnset, 8000, 7200},
        {8000, kUnset, 8000, 7200},
        {0, kUnset, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.requested << " " << c.bandwidth);
        UdpHarness h;
        if (c.requested != kUnset) h.a.SetRequestedBandwidth(c.requested);
        if (c.bandwidth != kUnset) {
            EXPECT_TRUE(h.a.SetBandwidth(c.bandwidth));
        }
        EXPECT_EQ(h.a.GetBandwidth(), c.expectBandwidth);
        EXPECT_EQ(h.a.GetFlowTarget(), c.expectTarget);
        // Widened before multiplying, because a target above 21474836 times 200 no longer fits in
        // 32 bits.
        EXPECT_EQ(h.a.GetFlowWindow(), static_cast<std::int64_t>(c.expectTarget) * 200 / 1000);
    }
}

TEST(UdpFlow, SendBudgetIsTheSmallerOfBandwidthAndFlowLessWhatIsQueued) {
    struct Case {
        std::uint32_t bandwidth;
        float seconds;
        std::uint32_t queuedBits;  // one guaranteed message
        std::int32_t expect;
    };
    // The 14-bit overhead is counted once per frame's worth of queued data and once per whole 200
    // ms period: 1.0 s has 5 periods and 0.5 s only 2.
    const Case cases[] = {
        // B = 1e6, F = 1000 x 180000 / 200 = 900000, less 14 + 14 x 5.
        {1000000, 1.0f, 0, 900000 - 14 - 70},
        // Half a second: F = 450000, less 14 + 14 x 2.
        {1000000, 0.5f, 0, 450000 - 14 - 28},
        // A 1000-bit message counts with its 12-bit length code.
        {1000000, 1.0f, 1000, 900000 - 1012 - 14 - 70},
        // 20000 bits (a 22-bit length code) are two frames' worth of overhead.
        {1000000, 1.0f, 20000, 900000 - 20022 - 28 - 70},
        // Unset: far beyond 32 bits, clamped.
        {kUdpUnlimitedBandwidth, 3.0f, 0, 2147483647},
        {0, 1.0f, 0, 0},
        {1000000, 0.0f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bandwidth << " " << c.seconds << " " << c.queuedBits);
        UdpHarness h;
        // Keeps the harness from servicing a, so the one call below is its only service and the
        // message queued afterwards is still waiting when the budget is read.
        h.serviceA = false;
        h.a.SetBandwidth(c.bandwidth);
        h.a.Service();  // opens the flow period now
        if (c.queuedBits) {
            ASSERT_TRUE(h.a.QueueMessage(Pattern(c.queuedBits, 1), true));
        }
        EXPECT_EQ(h.a.GetSendBudget(c.seconds), c.expect);
    }
}

TEST(UdpFlow, LossCountsResendsAgainstAcknowledgedFrames) {
    UdpHarness h;
    // With neither resends nor acknowledged frames the ratio would be 0 / 0, so it has to be
    // reported as 0.
    EXPECT_EQ(h.a.GetLoss(), 0.0f) << "nothing yet";
    h.toB.open = false;
    for (std::uint32_t i = 1; i <= 4; ++i) {
        ASSERT_TRUE(h.a.QueueMessage(Pattern(100, i), true));
        // Servicing after each message puts it in a frame of its own, giving frames 1 to 4 and
        // later four resends.
        ASSERT_TRUE(h.a.Service());
    }
    // The first resends come after twice the resend interval.
    h.Advance(400);
    h.a.Service();
    EXPECT_EQ(h.a.GetLoss(), 1.0f) << "only resends";
    // One acknowledgement of frame 4 covers the three before it as well. The loss is then 4
    // resends out of 4 resends plus 4 acknowledged frames, or 0.5.
    h.a.ReceivePacket(HeartbeatFrame(4));
    EXPECT_EQ(h.a.GetFramesInFlight(), 0u);
    EXPECT_FLOAT_EQ(h.a.GetLoss(), 4.0f / 8.0f);
    h.a.ReceivePacket(HeartbeatFrame(4));  // old: no change
    EXPECT_FLOAT_EQ(h.a.GetLoss(), 4.0f / 8.0f);
}

TEST(UdpFlow, TimesOutTwoMinutesAfterTheLastEchoCountedFromCreation) {
    UdpHarness h(1, 0xFFFFFFFFu - 60000);  // the wrap falls inside
    h.Run(5000);
    EXPECT_FALSE(h.a.IsTimedOut());
    h.toA.open = false;
    h.toB.open = false;
    // Stops 1000 ms short of the limit and then goes 1000 ms past it, because the last echo
    // arrived somewhat before the links were closed.
    h.Run(kUdpTimeoutMs - 1000);
    EXPECT_FALSE(h.a.IsTimedOut());
    h.Run(2000);
    EXPECT_TRUE(h.a.IsTimedOut());

    UdpHarness fresh;
    fresh.toA.open = false;
    fresh.toB.open = false;
    // Nothing was exchanged here, so the time counts from creation. Exactly kUdpTimeoutMs is still
    // accepted; one millisecond more is not.
    fresh.Advance(kUdpTimeoutMs);
    EXPECT_FALSE(fresh.a.IsTimedOut());
    fresh.Advance(1);
    EXPECT_TRUE(fresh.a.IsTimedOut());
}

TEST(UdpFlow, PingFollowsTheRoundTrip) {
    UdpHarness h;
    h.toA.delayMs = 40;
    h.toB.delayMs = 20;
    h.Run(5000);
    // 40 ms one way and 20 ms the other make 60 for the round trip, whichever side measures it.
    // The tolerance leaves room for time spent waiting to be serviced.
    EXPECT_NEAR(h.a.GetPing(), 60.0f, 12.0f);
    EXPECT_NEAR(h.b.GetPing(), 60.0f, 12.0f);
}

TEST(UdpFlow, EchoFromTheFutureCountsAsNoTime) {
    struct Case {
        std::int32_t echoFromNow;
        float ping;
    };
    for (const Case c : {Case{5000, 0.0f}, Case{1, 0.0f}, Case{0, 0.0f}, Case{-80, 80.0f}}) {
        SCOPED_TRACE(c.echoFromNow);
        // Just below the wrap of the millisecond count, which the echo crosses.
        UdpHarness h(1, 0xFFFFFFFFu - 20);
        UdpToolFrame frame;
        frame.hasEcho = true;
        // The cast makes a negative offset wrap, so adding it modulo 2^32 subtracts: -80 gives an
        // echo 80 ms old. Echoes ahead of the clock must yield 0, not the huge value an unsigned
        // difference would give.
        frame.echo = h.Now() + static_cast<std::uint32_t>(c.echoFromNow);
        EXPECT_EQ(h.a.ReceivePacket(udptool_Packet(udptool_WriteFrame(frame))), 0u);
        h.a.Service();
        EXPECT_FLOAT_EQ(h.a.GetPing(), c.ping);
    }
}

TEST(UdpFlowArithmetic, PeriodsEarnAndSpendingFillsTheWindowThenTheDebt) {
    CUdpFlow flow(100000);  // window 20000
    flow.Update(0, 1000);
    EXPECT_EQ(flow.GetWindow(), 20000);
    flow.Update(25000, 1000);
    // Of the 25000 bits spent, 20000 fill the window and the other 5000 become debt.
    EXPECT_EQ(flow.GetSpent(), 20000);
    EXPECT_EQ(flow.GetOwed(), 5000);
    // The debt counts against the next send: 5000 + 15000 just fills the window of 20000, and one
    // bit more is blocked.
    EXPECT_FALSE(flow.Blocked(15000, 1000));
    EXPECT_TRUE(flow.Blocked(15001, 1000));
    // 10 ms earn nothing yet; 100 ms earn 10000, the debt first.
    flow.Update(0, 1010);
    EXPECT_EQ(flow.GetOwed(), 5000);
    // The call at 1010 credited nothing and did not restart the period either: 100 ms are counted
    // from 1000, and at 100000 bits per second they earn the full 10000.
    flow.Update(0, 1100);
    EXPECT_EQ(flow.GetOwed(), 0);
    EXPECT_EQ(flow.GetSpent(), 20000 - 10000);
    // Across the wrap of the millisecond count.
    CUdpFlow wrapping(kUdpUnlimitedBandwidth);
    wrapping.Update(0, 0xFFFFFF00u);
    wrapping.Update(400000000, 0xFFFFFF00u);
    // Unsigned subtraction gives 0x100 - 0xFFFFFF00 = 0x200, so the elapsed time comes out right
    // although the count restarted in between.
    wrapping.Update(0, 0x100u);  // 512 ms later
    EXPECT_EQ(wrapping.GetSpent(), 0);
    EXPECT_FALSE(wrapping.Blocked(800000000, 0x100u));
}
