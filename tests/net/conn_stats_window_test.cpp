/*
 * Checks the sliding windows behind the connection statistics and the figures read from them. A
 * window keeps its newest samples up to a fixed number, with their sum and the time they span in
 * milliseconds, and its rate is the sum divided by that span in seconds. The first tests drive a
 * window directly; the later ones record traffic on a connection, read all windows through
 * GetStats and add two results together. Samples go in by time, oldest first, because the span is
 * measured from the oldest one kept.
 */
#include <gtest/gtest.h>

#include <vector>

#include "netmgr_test_support.h"

namespace {

struct WindowCase {
    const char* name;
    std::uint32_t maxSamples;
    std::vector<ConnStatSample> samples;  // added in order
    std::uint32_t keptFrom;               // index of the oldest kept sample
    float sum;
    std::uint32_t span;
    float rate;
};

TEST(ConnStatWindow, KeepsTheNewestSamplesWithTheirSumAndSpan) {
    std::vector<ConnStatSample> sixteen;
    for (std::uint32_t i = 0; i < 16; ++i) sixteen.push_back({static_cast<float>(100 + i), 1000 + 50 * i});
    // 15 of 16 kept: 101..115 sum to 1620 over 1050..1750 ms.
    const WindowCase cases[] = {
        {"empty", 15, {}, 0, 0.0f, 0, 0.0f},
        {"one sample has no span", 15, {{300, 10}}, 0, 300.0f, 0, 0.0f},
        {"two samples", 15, {{100, 0}, {300, 500}}, 0, 400.0f, 500, 800.0f},
        {"full window", 15, std::vector<ConnStatSample>(sixteen.begin(), sixteen.begin() + 15), 0, 1605.0f, 700,
         1605.0f / 0.7f},
        {"one past full", 15, sixteen, 1, 1620.0f, 700, 1620.0f / 0.7f},
        {"window of three", 3, sixteen, 13, 113.0f + 114.0f + 115.0f, 100, 3420.0f},
        {"window of one", 1, {{5, 10}, {7, 20}}, 1, 7.0f, 0, 0.0f},
        {"no window", 0, {{5, 10}}, 1, 0.0f, 0, 0.0f},
        {"clock wraps", 15, {{10, 0xFFFFFF00u}, {10, 0x00000100u}}, 0, 20.0f, 0x200, 20.0f / 0.512f},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        CConnStatWindow window(c.maxSamples);
        for (const ConnStatSample& s : c.samples) window.AddSample(s.value, s.time);
        // Where keptFrom equals the number of samples, as with no window, nothing is kept and the
        // loop below does not run.
        const std::uint32_t kept = static_cast<std::uint32_t>(c.samples.size()) - c.keptFrom;
        ASSERT_EQ(window.GetCount(), kept);
        for (std::uint32_t i = 0; i < kept; ++i) {
            EXPECT_EQ(window.GetSample(i).value, c.samples[c.keptFrom + i].value);
            EXPECT_EQ(window.GetSample(i).time, c.samples[c.keptFrom + i].time);
        }
        EXPECT_EQ(window.GetSum(), c.sum);
        EXPECT_EQ(window.GetSpan(), c.span);
        EXPECT_FLOAT_EQ(window.GetRate(), c.rate);
    }
}

TEST(ConnStatWindow, SpanRunsToNowAndClearEmpties) {
    CConnStatWindow window(15);
    window.UpdateSpan(5000);  // nothing to measure from
    EXPECT_EQ(window.GetSpan(), 0u);
    window.AddSample(1000, 1000);
    window.AddSample(1000, 1500);
    // The newest sample is at 1500, but the span now runs from the oldest at 1000 to 3000. The
    // rate is therefore 2000 / 2 s = 1000, and it falls as quiet time passes.
    window.UpdateSpan(3000);
    EXPECT_EQ(window.GetSpan(), 2000u);
    EXPECT_FLOAT_EQ(window.GetRate(), 1000.0f);
    window.Clear();
    EXPECT_EQ(window.GetCount(), 0u);
    EXPECT_EQ(window.GetSum(), 0.0f);
    EXPECT_EQ(window.GetRate(), 0.0f);
    window.AddSample(4, 9000);
    EXPECT_EQ(window.GetSample(0).time, 9000u);
    EXPECT_EQ(window.GetSum(), 4.0f);
}

TEST(ConnStatWindow, LongRunsKeepAnExactSum) {
    CConnStatWindow window(15);
    // The values are whole numbers up to 1539, so 15 of them sum to at most 23,085, which a float
    // holds exactly. Comparing with EXPECT_EQ is thus fair: any drift after 100,000 samples is a
    // real error.
    for (std::uint32_t i = 0; i < 100000; ++i) window.AddSample(static_cast<float>(i % 1500 + 40), i);
    float expected = 0;
    for (std::uint32_t i = 100000 - 15; i < 100000; ++i) expected += static_cast<float>(i % 1500 + 40);
    EXPECT_EQ(window.GetSum(), expected);
}

TEST(ConnStats, GetStatsReadsEveryWindowAndTheUserWindowsOnlyWhenOn) {
    ScriptedDriver driver;
    FakeConn* conn = driver.MakeConn();
    conn->rawSend = 1234;
    conn->rawRecv = 99;
    conn->RecordSent(800, 0);
    conn->RecordSent(800, 1000);
    conn->RecordReceived(100, 0);
    conn->RecordReceived(300, 500);
    ConnStats stats;
    conn->GetStats(&stats);
    // Sent: 1600 bits and 2 packets over one second. Received: 400 bits and 2 packets over half a
    // second, which gives 800 and 4.
    EXPECT_FLOAT_EQ(stats.bitsSent, 1600.0f);
    EXPECT_FLOAT_EQ(stats.packetsSent, 2.0f);
    EXPECT_FLOAT_EQ(stats.bitsReceived, 800.0f);
    EXPECT_FLOAT_EQ(stats.packetsReceived, 4.0f);
    EXPECT_EQ(stats.rawBitsSent, 1234u);
    EXPECT_EQ(stats.rawBitsReceived, 99u);
    EXPECT_FALSE(stats.userStatsOn);
    EXPECT_EQ(stats.userBitsSent, 0.0f);
    EXPECT_EQ(conn->GetUserWindow(kConnStatBitsSent), nullptr);

    conn->EnableUserStats(2);
    ASSERT_NE(conn->GetUserWindow(kConnStatBitsSent), nullptr);
    EXPECT_EQ(conn->GetUserWindow(kConnStatBitsSent)->GetMaxSamples(), 2u);
    conn->RecordSent(50, 2000);
    conn->RecordSent(150, 2100);
    conn->RecordSent(250, 2200);
    conn->GetStats(&stats);
    EXPECT_TRUE(stats.userStatsOn);
    // The user window holds two samples, so the 50 has dropped out and 150 + 250 = 400 bits remain
    // over 100 ms, a rate of 4000. The normal windows go on recording beside it.
    EXPECT_FLOAT_EQ(stats.userBitsSent, 400.0f / 0.1f);
    EXPECT_FLOAT_EQ(stats.userPacketsSent, 2.0f / 0.1f);

    conn->ClearStats();
    conn->GetStats(&stats);
    EXPECT_EQ(stats.bitsSent, 0.0f);
    EXPECT_EQ(stats.userBitsSent, 0.0f);
    // Clearing empties the user windows but does not turn them off. A size of 0 does, after which
    // GetUserWindow returns null again.
    conn->EnableUserStats(0);
    EXPECT_FALSE(conn->IsUserStatsOn());
    EXPECT_EQ(conn->GetUserWindow(kConnStatPacketsReceived), nullptr);
}

TEST(ConnStats, AddSumsRatesAndOrsTheUserFlag) {
    ConnStats a;
    a.packetsSent = 1.5f;
    a.bitsReceived = 10.0f;
    a.rawBitsSent = 7;
    ConnStats b;
    b.packetsSent = 2.0f;
    b.bitsReceived = 5.0f;
    b.rawBitsSent = 3;
    b.userStatsOn = true;
    b.userBitsReceived = 4.0f;
    a.Add(b);
    EXPECT_FLOAT_EQ(a.packetsSent, 3.5f);
    EXPECT_FLOAT_EQ(a.bitsReceived, 15.0f);
    EXPECT_EQ(a.rawBitsSent, 10u);
    EXPECT_TRUE(a.userStatsOn);
    EXPECT_FLOAT_EQ(a.userBitsReceived, 4.0f);
    ConnStats c;
    // The flag is set when either side has it, so adding two results without it must leave it off.
    c.Add(ConnStats{});
    EXPECT_FALSE(c.userStatsOn);
}

}  // namespace
