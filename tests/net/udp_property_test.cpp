// Random guaranteed traffic both ways through a bad channel, on a clock that
// crosses the 32-bit wrap: everything arrives exactly once, in order and
// bit-identical. With corruption on, nothing crashes or hangs.
#include <gtest/gtest.h>

#include "net/udp/udp_harness_util.h"

namespace {

constexpr std::uint32_t kStartMs = 0xFFFFFFFFu - 3000;

struct Traffic {
    std::vector<std::string> sent;
    std::vector<std::string> got;
    std::uint32_t refused = 0;
};

void Offer(UdpHarness& h, CUDPConn& from, CRandom& rng, Traffic& traffic, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t bits = rng.NextBelow(30001);
        const CPacketReader message = Pattern(bits, rng.Next());
        if (!from.QueueMessage(message, true)) {
            // Only an empty message has no form on the wire.
            EXPECT_EQ(bits, 0u);
            ++traffic.refused;
            continue;
        }
        traffic.sent.push_back(BitsOf(message));
    }
    (void)h;
}

void Collect(UdpHarness& h, CUDPConn& to, Traffic& traffic) {
    for (const CPacketReader& message : h.Drain(to)) traffic.got.push_back(BitsOf(message));
}

void Configure(HarnessLink& link) {
    link.loss = 0.2;
    link.duplicate = 0.1;
    link.delayMs = 15;
    link.jitterMs = 25;  // a few datagrams per tick: reordering within about 5
}

}  // namespace

TEST(UdpProperty, RandomGuaranteedMessagesArriveExactlyOnceInOrderThroughLossDuplicationAndReordering) {
    for (const std::uint64_t seed : {11u, 12u, 13u}) {
        SCOPED_TRACE(seed);
        UdpHarness h(seed, kStartMs);
        Configure(h.toA);
        Configure(h.toB);
        CRandom rng(seed * 7919);
        Traffic ab;
        Traffic ba;
        bool done = false;
        for (std::uint32_t round = 0; round < 30000 && !done; ++round) {
            if (round < 400 && round % 4 == 0) {
                Offer(h, h.a, rng, ab, 1 + rng.NextBelow(3));
                Offer(h, h.b, rng, ba, rng.NextBelow(2));
            }
            h.Tick(5 + rng.NextBelow(6));
            Collect(h, h.b, ab);
            Collect(h, h.a, ba);
            // Keep-alives may always have one in flight: only data must be
            // acknowledged.
            done = round >= 400 && ab.got.size() >= ab.sent.size() && ba.got.size() >= ba.sent.size() &&
                   h.a.GetUnackedDataFrames() == 0 && h.b.GetUnackedDataFrames() == 0;
        }
        ASSERT_TRUE(done) << ab.got.size() << "/" << ab.sent.size() << " " << ba.got.size() << "/" << ba.sent.size();
        EXPECT_LT(h.Now(), kStartMs) << "the run crossed the wrap";
        ASSERT_EQ(ab.got.size(), ab.sent.size());
        ASSERT_EQ(ba.got.size(), ba.sent.size());
        for (std::size_t i = 0; i < ab.sent.size(); ++i) ASSERT_EQ(ab.got[i], ab.sent[i]) << i;
        for (std::size_t i = 0; i < ba.sent.size(); ++i) ASSERT_EQ(ba.got[i], ba.sent[i]) << i;
        EXPECT_FALSE(h.a.IsTimedOut());
        EXPECT_FALSE(h.b.IsTimedOut());
    }
}

TEST(UdpProperty, CorruptionNeverCrashesOrHangsAndTheConnectionSurvivesOrTimesOut) {
    for (const std::uint64_t seed : {21u, 22u}) {
        SCOPED_TRACE(seed);
        UdpHarness h(seed, kStartMs);
        Configure(h.toA);
        Configure(h.toB);
        h.toA.corrupt = 0.3;
        h.toB.corrupt = 0.3;
        CRandom rng(seed);
        Traffic ab;
        Traffic ba;
        for (std::uint32_t round = 0; round < 20000; ++round) {
            if (round < 400 && round % 4 == 0) {
                Offer(h, h.a, rng, ab, 1 + rng.NextBelow(3));
                Offer(h, h.b, rng, ba, 1);
            }
            h.Tick(10);
            Collect(h, h.b, ab);
            Collect(h, h.a, ba);
        }
        // A corrupted frame whose checksum still matches may carry anything,
        // so only the shape of the outcome is checked.
        const bool survived = ab.got.size() >= ab.sent.size() / 2 && !h.a.IsTimedOut();
        EXPECT_TRUE(survived || h.a.IsTimedOut() || h.b.IsOverrun());
        EXPECT_LE(h.a.GetHeldCount(), kUdpHeldFrames);
    }
}
