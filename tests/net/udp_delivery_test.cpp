// Guaranteed delivery on the in-memory harness: splits, frames held ahead of
// order, acknowledgement masks and resends, stale unguaranteed data.
#include <gtest/gtest.h>

#include <algorithm>

#include "net/udp/udp_harness_util.h"

// Drives the two ends of one harness, a and b, and checks which frames go out and which messages
// come back whole and in order. What a test queues goes out with the next Service call and is
// recorded in toB.sent or toA.sent. Frames taken from those lists or built by hand then go
// straight into ReceivePacket, so a test picks their order, gaps and repeats itself. Drain takes
// out what the receiver has released so far. Timing rules depend on the harness time being moved
// before Service is called.
TEST(UdpDelivery, LargeMessageGoesInContinuedPiecesWithinTheFrameBudgetAndArrivesWholeAfterTheLast) {
    UdpHarness h;
    // 90 % of it is the flow target: 200000 bits/s, a 40000-bit window.
    h.a.SetBandwidth(222223);
    ASSERT_EQ(h.a.GetFlowWindow(), 40000);
    const CPacketReader message = Pattern(20000, 7);
    ASSERT_TRUE(h.a.QueueMessage(message, true));
    ASSERT_TRUE(h.a.Service());

    const std::vector<CPacketReader> sent = h.toB.sent;
    ASSERT_GE(sent.size(), 3u);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(udp_SendCost(sent[i].GetLength() - 8), kUdpFrameBudgetBits);
        const UdpFrame frame = DecodeSent(sent[i]);
        ASSERT_EQ(frame.guaranteed, UdpSection::kPresent);
        EXPECT_EQ(frame.guaranteedCount, 1u);
        // The continued flag is set on each piece but the last, so the receiver can tell that a
        // message is still incomplete. With three pieces the flags would read true, true, false.
        EXPECT_EQ(frame.continued, i + 1 < sent.size());
        EXPECT_EQ(frame.frameNumber, i + 1);

        EXPECT_EQ(h.b.ReceivePacket(sent[i]), 0u);
        const std::vector<CPacketReader> got = h.Drain(h.b);
        if (i + 1 < sent.size()) {
            EXPECT_TRUE(got.empty());
        } else {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(BitsOf(got[0]), BitsOf(message));
        }
    }
}

TEST(UdpDelivery, FramesAheadOfOrderAreHeldAndAcknowledgedByTheMaskUntilTheGapFills) {
    UdpHarness h;
    // Makes 4 the last frame received, so 5 is the next in order and can be delivered at once.
    h.b.SetFrameNumbers(0, 4);
    const UdpToolMessage m5 = udptool_Message(40, 5), m6 = udptool_Message(300, 6), m7 = udptool_Message(41, 7),
                         m8 = udptool_Message(9000, 8);
    h.b.ReceivePacket(GuaranteedFrame(5, {m5}));
    h.b.ReceivePacket(GuaranteedFrame(7, {m7}));
    h.b.ReceivePacket(GuaranteedFrame(8, {m8}));
    // A frame held already, and one more than eight ahead, change nothing.
    h.b.ReceivePacket(GuaranteedFrame(7, {m7}));
    // Frame 15 is 15 - 5 = 10 ahead of the last one in order, outside the window, so it must not
    // raise the held count above the two frames 7 and 8.
    h.b.ReceivePacket(GuaranteedFrame(15, {m7}));
    EXPECT_EQ(BitsOfAll(h.Drain(h.b)), BitsOfAll({ToolPacket(m5)}));
    EXPECT_EQ(h.b.GetHeldCount(), 2u);
    EXPECT_EQ(h.b.GetLastReceivedFrame(), 5u);

    // The acknowledgement travels in the heartbeat, which falls due 200 ms on; without this step
    // Service would have no reason to send one.
    h.Advance(200);
    ASSERT_TRUE(h.b.Service());
    ASSERT_FALSE(h.toA.sent.empty());
    const UdpFrame ack = DecodeSent(h.toA.sent.back());
    ASSERT_TRUE(ack.heartbeat.present);
    EXPECT_EQ(ack.heartbeat.ackedFrame, 5u);
    EXPECT_TRUE(ack.heartbeat.hasMask);
    EXPECT_EQ(ack.heartbeat.mask, 0x03) << "7 = 5 + 2 and 8 = 5 + 3";

    // Frame 6 closes the gap, and the held 7 and 8 follow in the same call, which moves the last
    // received frame from 5 straight to 8.
    h.b.ReceivePacket(GuaranteedFrame(6, {m6}));
    EXPECT_EQ(BitsOfAll(h.Drain(h.b)), BitsOfAll({ToolPacket(m6), ToolPacket(m7), ToolPacket(m8)}));
    EXPECT_EQ(h.b.GetHeldCount(), 0u);
    EXPECT_EQ(h.b.GetLastReceivedFrame(), 8u);
    // Already delivered: ignored.
    h.b.ReceivePacket(GuaranteedFrame(6, {m6}));
    EXPECT_TRUE(h.Drain(h.b).empty());
}

TEST(UdpDelivery, HeldFramesReplayAcrossTheFrameNumberWrap) {
    UdpHarness h;
    // Frame numbers run up to 8191 and then start again at 0. With 8190 received, 8191 is next,
    // and 0, 1 and 2 count as two, three and four ahead, not as old frames.
    h.b.SetFrameNumbers(0, 8190);
    const UdpToolMessage m[4] = {udptool_Message(50, 1), udptool_Message(51, 2), udptool_Message(52, 3),
                                 udptool_Message(53, 4)};
    h.b.ReceivePacket(GuaranteedFrame(0, {m[1]}));
    h.b.ReceivePacket(GuaranteedFrame(1, {m[2]}));
    h.b.ReceivePacket(GuaranteedFrame(2, {m[3]}));
    EXPECT_TRUE(h.Drain(h.b).empty());
    h.b.ReceivePacket(GuaranteedFrame(8191, {m[0]}));
    EXPECT_EQ(BitsOfAll(h.Drain(h.b)), BitsOfAll({ToolPacket(m[0]), ToolPacket(m[1]), ToolPacket(m[2]), ToolPacket(m[3])}));
    EXPECT_EQ(h.b.GetLastReceivedFrame(), 2u);
}

TEST(UdpDelivery, MaskAcknowledgedFrameIsNotResentWhileTheOldestUnacknowledgedOneIsAtOnce) {
    UdpHarness h;
    // The closed channel still records what a sends, but b gets none of it, so the only
    // acknowledgements are those the test feeds in by hand.
    h.toB.open = false;
    // Service runs after each message so that each one gets a frame of its own, numbered 1 to 3.
    for (std::uint32_t i = 1; i <= 3; ++i) {
        ASSERT_TRUE(h.a.QueueMessage(Pattern(100, i), true));
        ASSERT_TRUE(h.a.Service());
    }
    ASSERT_EQ(GuaranteedNumbers(h.toB), (std::vector<std::uint32_t>{1, 2, 3}));

    // 1 arrived in order, 3 is held; 2 is missing.
    const std::size_t before = h.toB.sent.size();
    // Acknowledges 1 in order, and bit 0 of the mask stands for 1 + 2 = 3. Frame 3 still counts as
    // in flight until the in-order number passes it, which is why two frames remain.
    h.a.ReceivePacket(HeartbeatFrame(1, true, 0x01));
    EXPECT_EQ(h.a.GetFramesInFlight(), 2u);
    // The time has not moved since the first sends, so this resend of 2 comes from the mask
    // showing a gap and not from a resend timer.
    ASSERT_TRUE(h.a.Service());
    EXPECT_EQ(DataFrameNumbers(h.toB, before), (std::vector<std::uint32_t>{2}));

    // Ten seconds of resends of 2 (and keep-alives), never of 3.
    h.Run(10000);
    const std::vector<std::uint32_t> later = DataFrameNumbers(h.toB, before);
    EXPECT_GT(std::count(later.begin(), later.end(), 2u), 3);
    EXPECT_EQ(std::count(later.begin(), later.end(), 3u), 0);
}

TEST(UdpDelivery, AcknowledgementsOfFramesNotInFlightChangeNothing) {
    UdpHarness h;
    h.toB.open = false;
    ASSERT_TRUE(h.a.QueueMessage(Pattern(100, 1), true));
    ASSERT_TRUE(h.a.Service());
    ASSERT_EQ(h.a.GetFramesInFlight(), 1u);
    // Frame 77 was never sent, nor are 79 to 86 of the mask.
    h.a.ReceivePacket(HeartbeatFrame(77, true, 0xFF));
    EXPECT_EQ(h.a.GetFramesInFlight(), 1u);
    // The acknowledgement that does match must still work after the bogus one.
    h.a.ReceivePacket(HeartbeatFrame(1));
    h.a.Service();
    EXPECT_EQ(h.a.GetFramesInFlight(), 0u);
}

TEST(UdpDelivery, UnguaranteedMessagesGoStaleAfterTwiceThePingWithAFloorOf200) {
    struct Case {
        float ping;
        std::uint32_t age;
        bool sent;
    };
    // A message is dropped once its age reaches twice the ping, with the ping taken as at least
    // 200. Ping 150 therefore gives 400 ms and ping 300 gives 600 ms; the limit itself is already
    // too old.
    const Case cases[] = {{150, 399, true}, {150, 400, false}, {300, 599, true}, {300, 600, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ping " << c.ping << " age " << c.age);
        UdpHarness h;
        h.a.SetAveragePing(c.ping);
        ASSERT_TRUE(h.a.QueueMessage(Pattern(64, 3), false));
        h.Advance(c.age);
        ASSERT_TRUE(h.a.Service());
        h.DeliverDue();
        EXPECT_EQ(h.Drain(h.b).size(), c.sent ? 1u : 0u);
    }
}

TEST(UdpDelivery, UnguaranteedTooLargeForADatagramIsRefusedWhileGuaranteedIsSplit) {
    UdpHarness h;
    // Only guaranteed messages can be continued over several frames, so an unguaranteed one of
    // this size is refused when it is queued.
    EXPECT_FALSE(h.a.QueueMessage(Pattern(70000, 1), false));
    EXPECT_TRUE(h.a.QueueMessage(Pattern(70000, 1), true));
}

namespace {

// Such a frame has no place in the guaranteed order, so its messages are released even while a gap
// holds guaranteed frames back.
CPacketReader UnguaranteedFrame(const std::vector<UdpToolMessage>& messages) {
    UdpToolFrame frame;
    frame.unguaranteedMessages = messages;
    return udptool_Packet(udptool_WriteFrame(frame));
}

struct AfterNoticeCase {
    const char* name;
    CPacketReader datagram;
};

}  // namespace

// What the connection holds when the peer's notice comes stays to be popped,
// in arrival order; what comes after it (the resend that would fill a gap,
// more data, a second notice) is not taken, and nothing more goes out.
TEST(UdpDelivery, ThePeersNoticeKeepsWhatCameBeforeAndTakesNothingAfter) {
    const UdpToolMessage m1 = udptool_Message(40, 1), m2 = udptool_Message(300, 2), m3 = udptool_Message(50, 3),
                         m4 = udptool_Message(60, 4), u1 = udptool_Message(70, 5), u2 = udptool_Message(80, 6);
    const AfterNoticeCase cases[] = {
        {"the resend that fills the gap", GuaranteedFrame(3, {m3})},
        {"unguaranteed data", UnguaranteedFrame({u2})},
        {"a second notice", udp_SealNotice(static_cast<std::uint8_t>(kDisconnectTimedOut))},
    };
    for (const AfterNoticeCase& c : cases) {
        SCOPED_TRACE(c.name);
        UdpHarness h;
        h.serviceA = false;
        h.b.ReceivePacket(GuaranteedFrame(1, {m1}));
        h.b.ReceivePacket(GuaranteedFrame(2, {m2}));
        h.b.ReceivePacket(GuaranteedFrame(4, {m4}));  // held behind the gap at 3
        h.b.ReceivePacket(UnguaranteedFrame({u1}));
        // The first notice is reported by a return of 1; later datagrams return 0, a second notice
        // included.
        ASSERT_EQ(h.b.ReceivePacket(udp_SealNotice(static_cast<std::uint8_t>(kDisconnectClientLeft))), 1u);
        // Counted after the notice, so that anything b sent before it does not matter.
        const std::size_t sentBefore = h.toA.sent.size();

        EXPECT_EQ(h.b.ReceivePacket(c.datagram), 0u);
        h.Run(1000);
        EXPECT_EQ(h.toA.sent.size(), sentBefore) << "no acknowledgement or heartbeat to a peer that left";
        EXPECT_TRUE(h.b.IsPeerDisconnected());
        // The second notice carries another reason, and the first one must stand.
        EXPECT_EQ(h.b.GetPeerReason(), kDisconnectClientLeft);
        // m4 is missing on purpose: it was held behind the gap at 3, which can no longer be
        // filled.
        EXPECT_EQ(BitsOfAll(h.Drain(h.b)), BitsOfAll({ToolPacket(m1), ToolPacket(m2), ToolPacket(u1)}));
    }
}
