// Untrusted frames, the limits that guard against them, and the simulation
// settings, on the in-memory harness.
#include <gtest/gtest.h>

#include "net/udp/udp_frame.h"
#include "net/udp/udp_harness_util.h"
#include "net/udp/udp_test_support.h"

namespace {

// An in-order guaranteed frame whose message is broken, followed by an
// unguaranteed message that must not be delivered either.
CPacketReader BrokenFrame(std::uint32_t number, bool badLengthCode) {
    CPacketWriter frame;
    frame.WriteBits(0, 3);  // no heartbeat, stamp or echo
    udp_WriteGuaranteedHeader(frame, number, false);
    if (badLengthCode) {
        // Each group is value bits followed by a set bit that says more follow: 7 + 1, 3 + 1, then
        // pairs of 1 + 1. That gives 7 + 3 + 40 = 50 value bits, so the limit of 32 is passed long
        // before the closing zero pair.
        frame.WriteBits(0x7F, 7);
        frame.WriteBits(1, 1);
        frame.WriteBits(7, 3);
        frame.WriteBits(1, 1);
        for (int i = 0; i < 40; ++i) frame.WriteBits(3, 2);  // more than 32 bits
        frame.WriteBits(0, 2);
    } else {
        udp_WriteLength(frame, 500);
        frame.WriteBits(0x12345, 20);  // far fewer than 500 bits follow
    }
    CPacketReader datagram;
    // Sealing gives the frame a correct checksum, so the receiver gets as far as the broken
    // section. Without it the frame would be dropped earlier and the section checks would not be
    // exercised.
    udp_SealFrame(frame, &datagram);
    return datagram;
}

// Starts from default settings on each call, so anything published before is replaced as a whole
// and does not mix with the new simulation. The published settings are shared, not tied to one
// harness.
void Publish(const UdpSimulation& simulation) {
    UdpLiveSettings settings;
    settings.simulation = simulation;
    udp_PublishLiveSettings(settings);
}

}  // namespace

// Frame number 1 is used twice, first broken and then whole. Had the broken frame moved the
// receive counter, the second would look like one already taken and its message would be lost. The
// heartbeat must still acknowledge 0, or the sender would stop resending.
TEST(UdpFaults, BrokenGuaranteedSectionMovesNoCounterAndTheResentFrameIsDelivered) {
    for (const bool badLengthCode : {false, true}) {
        SCOPED_TRACE(badLengthCode ? "bad length code" : "short message");
        UdpHarness h;
        EXPECT_EQ(h.b.ReceivePacket(BrokenFrame(1, badLengthCode)), 0u);
        EXPECT_TRUE(h.Drain(h.b).empty());
        EXPECT_EQ(h.b.GetLastReceivedFrame(), 0u);
        h.Advance(200);
        h.b.Service();
        ASSERT_FALSE(h.toA.sent.empty());
        EXPECT_EQ(DecodeSent(h.toA.sent.back()).heartbeat.ackedFrame, 0u) << "frame 1 is not acknowledged";

        const UdpToolMessage message = udptool_Message(500, 3);
        h.b.ReceivePacket(GuaranteedFrame(1, {message}));
        EXPECT_EQ(BitsOfAll(h.Drain(h.b)), BitsOfAll({ToolPacket(message)}));
        EXPECT_EQ(h.b.GetLastReceivedFrame(), 1u);
    }
}

TEST(UdpFaults, SplitMessageIsCappedAt4MiBAndAPeerBeyondItIsRefused) {
    constexpr std::uint32_t kPiece = 60000;
    constexpr std::uint32_t kWholePieces = kUdpMaxPartialBits / kPiece;
    // What is left after the whole pieces, so that extra = 0 lands exactly on the cap and extra =
    // 1 goes one bit over. For a cap of 4 MiB, 33554432 bits, that is 559 pieces of 60000 and a
    // rest of 14432.
    constexpr std::uint32_t kRest = kUdpMaxPartialBits - kWholePieces * kPiece;
    for (const std::uint32_t extra : {0u, 1u}) {
        SCOPED_TRACE(extra ? "one bit over" : "exactly the cap");
        UdpHarness h;
        const UdpToolMessage piece = udptool_Message(kPiece, 9);
        std::uint32_t number = 1;
        // The last argument marks the message as continued in the next frame, so nothing is
        // delivered yet and the bits pile up in the receiver. The closing piece below passes
        // false, which completes the message.
        for (; number <= kWholePieces; ++number) h.b.ReceivePacket(GuaranteedFrame(number, {piece}, true));
        EXPECT_FALSE(h.b.IsOverrun());
        h.b.ReceivePacket(GuaranteedFrame(number, {udptool_Message(kRest + extra, 10)}, false));
        const std::vector<CPacketReader> got = h.Drain(h.b);
        if (extra) {
            EXPECT_TRUE(h.b.IsOverrun());
            EXPECT_TRUE(got.empty());
            // Nothing more is taken from it.
            h.b.ReceivePacket(GuaranteedFrame(number, {udptool_Message(40, 1)}));
            EXPECT_TRUE(h.Drain(h.b).empty());
        } else {
            EXPECT_FALSE(h.b.IsOverrun());
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].GetLength(), kUdpMaxPartialBits);
        }
    }
}

TEST(UdpFaults, MessageQueuedJustBeforeTheDisconnectLeavesAheadOfTheNotices) {
    UdpHarness h;
    const CPacketReader reason = Pattern(90, 4);
    ASSERT_TRUE(h.a.QueueMessage(reason, true));
    h.a.SendDisconnect(kDisconnectRefused);
    // Two datagrams, the message first and then the notice. They are handed to b in that order,
    // because a receiver that saw the notice first would already regard the peer as gone.
    ASSERT_EQ(h.toB.sent.size(), 2u);
    EXPECT_EQ(DecodeSent(h.toB.sent[0]).guaranteedCount, 1u);
    for (const CPacketReader& datagram : h.toB.sent) h.b.ReceivePacket(datagram);
    EXPECT_EQ(BitsOfAll(h.Drain(h.b)), BitsOfAll({reason}));
    EXPECT_TRUE(h.b.IsPeerDisconnected());
    EXPECT_EQ(h.b.GetPeerReason(), kDisconnectRefused);
}

TEST(UdpFaults, SmallRequestedBandwidthsAreRaisedSoGuaranteedDataStillFlows) {
    struct Case {
        std::uint32_t requested;
        bool flows;
    };
    // The flow tests show a request of 3000 being raised to 8000, which gives a target of 7200
    // bits per second. A 2000-bit message then needs well under a second of the 20 simulated ones,
    // while a request of 0 stays blocked throughout.
    for (const Case& c : {Case{3000, true}, Case{8000, true}, Case{0, false}}) {
        SCOPED_TRACE(c.requested);
        UdpHarness h;
        h.a.SetRequestedBandwidth(c.requested);
        ASSERT_TRUE(h.a.QueueMessage(Pattern(2000, 1), true));
        h.Run(20000);
        EXPECT_EQ(h.Drain(h.b).size(), c.flows ? 1u : 0u);
    }
}

TEST(UdpFaults, LatencySimulationDelaysBothWaysAndStillDelivers) {
    UdpHarness h;
    UdpSimulation simulation;
    simulation.latency = 50;
    simulation.latencyVariance = 30;
    simulation.spikeFrequency = 1000;
    simulation.spikeDuration = 200;
    Publish(simulation);
    const std::uint32_t start = h.Now();
    std::uint32_t first = 0;
    std::vector<std::string> sent;
    std::vector<std::string> got;
    for (std::uint32_t i = 0; i < 200; ++i) {
        // Lengths run from 100 to 299 bits, so no two messages are equal. Comparing the two lists
        // therefore detects loss, duplication and reordering in one step.
        const CPacketReader message = Pattern(100 + i, i);
        sent.push_back(BitsOf(message));
        ASSERT_TRUE(h.a.QueueMessage(message, true));
    }
    ASSERT_TRUE(h.RunUntil(
        [&] {
            // The draining is done inside the condition because it has to happen after every step:
            // the time of the first arrival is taken from the step in which it appears.
            for (const CPacketReader& m : h.Drain(h.b)) {
                if (got.empty()) first = h.Now() - start;
                got.push_back(BitsOf(m));
            }
            return got.size() == sent.size() && h.a.GetFramesInFlight() == 0;
        },
        60000, 5));
    EXPECT_EQ(got, sent);
    // Out through a's queue and in through b's: at least 50 ms each.
    EXPECT_GE(first, 100u);
    EXPECT_GT(h.a.GetPing(), 100.0f);
}

TEST(UdpFaults, SimulatedLossReplaysWithTheSameSeed) {
    const auto run = [](std::uint64_t seed) {
        UdpHarness h(seed);
        UdpSimulation simulation;
        simulation.packetLoss = 30;
        Publish(simulation);
        // EXPECT is used inside this lambda because ASSERT returns without a value, which does not
        // compile in a function that returns one.
        for (std::uint32_t i = 0; i < 100; ++i) EXPECT_TRUE(h.a.QueueMessage(Pattern(300, i), true));
        std::size_t delivered = 0;
        EXPECT_TRUE(h.RunUntil(
            [&] {
                delivered += h.Drain(h.b).size();
                return delivered == 100 && h.a.GetFramesInFlight() == 0;
            },
            120000));
        // Packs both datagram counts into one number, so equal results mean equal counts in both
        // directions. For example, 150 towards b and 90 towards a give 9000150; this stays
        // unambiguous while the first count is below 100000.
        return h.toB.sent.size() + h.toA.sent.size() * 100000;
    };
    EXPECT_EQ(run(5), run(5));
    EXPECT_NE(run(5), run(6));
}

TEST(UdpFaults, SimulatedCorruptionDamagesBetweenOneAndTenBytesOfASentDatagram) {
    RawPeer peer;
    RawPeer sender;
    UdpLiveSettings settings;
    settings.simulation.corruption = 100;
    udp_PublishLiveSettings(settings);
    // A fixed seed makes the same bytes be damaged on every run, so the threshold of 18 rounds
    // cannot fail by chance.
    rnd_Seed(3);
    UdpBytes original(200);
    for (std::size_t i = 0; i < original.size(); ++i) original[i] = static_cast<std::uint8_t>(i);
    int damagedRounds = 0;
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(udp_SendRaw(sender.Socket(), udptool_Packet(original), Loopback(peer.Port())));
        UdpBytes got;
        ASSERT_TRUE(peer.Receive(&got, 1000));
        ASSERT_EQ(got.size(), original.size());
        int changed = 0;
        for (std::size_t i = 0; i < got.size(); ++i) changed += got[i] != original[i];
        EXPECT_LE(changed, 10);
        damagedRounds += changed > 0;
    }
    // A random byte may land on its old value; hardly ever in every place.
    EXPECT_GE(damagedRounds, 18);
    // Publishing defaults turns the corruption off again, both for the clean datagram checked next
    // and for later tests, since the settings are shared.
    udp_PublishLiveSettings(UdpLiveSettings{});
    ASSERT_TRUE(udp_SendRaw(sender.Socket(), udptool_Packet(original), Loopback(peer.Port())));
    UdpBytes clean;
    ASSERT_TRUE(peer.Receive(&clean, 1000));
    EXPECT_EQ(clean, original);
}
