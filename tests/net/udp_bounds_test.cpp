// What one peer can make a connection hold, send or wait for, on the
// in-memory harness: the bounds of received and queued data, frames that
// stay within a datagram, and the window a burst may not run past.
#include <gtest/gtest.h>

#include <algorithm>

#include "net/udp/udp_harness_util.h"

namespace {

// A guaranteed frame of `count` one-bit messages: the most messages a
// datagram can carry.
CPacketReader OneBitFlood(std::uint32_t number, std::uint32_t count) {
    return GuaranteedFrame(number, std::vector<UdpToolMessage>(count, udptool_Message(1, 1)));
}

// Ticks until b received `count` messages (or the time runs out), and gives
// back what it received.
std::vector<CPacketReader> RunUntilReceived(UdpHarness& h, std::size_t count, std::uint32_t limitMs) {
    std::vector<CPacketReader> got;
    h.RunUntil(
        [&] {
            for (CPacketReader& message : h.Drain(h.b)) got.push_back(message);
            return got.size() >= count;
        },
        limitMs);
    return got;
}

// One small guaranteed message in a full datagram: the bits after the
// frame's last section are read by nobody, yet the host keeps them while it
// holds the message.
CPacketReader PaddedFrame(std::uint32_t number) {
    UdpToolFrame frame;
    frame.guaranteed = true;
    frame.frameNumber = number;
    frame.guaranteedMessages = {udptool_Message(8, number)};
    CPacketWriter bits;
    bits.WritePacket(udptool_FrameBits(frame));
    while (bits.GetBitCount() + 32 <= (kUdpMaxDatagramBytes - 1) * 8) bits.WriteBits(0xA5A5A5A5u, 32);
    CPacketReader datagram;
    udp_SealFrame(bits, &datagram);
    return datagram;
}

std::uint64_t DatagramBytes(const CPacketReader& datagram) { return (datagram.GetLength() + 7) / 8; }

std::uint32_t LargestDatagramBytes(const HarnessLink& link) {
    std::uint32_t largest = 0;
    for (const CPacketReader& datagram : link.sent) largest = std::max(largest, (datagram.GetLength() + 7) / 8);
    return largest;
}

}  // namespace

TEST(UdpBounds, AOneBitFloodIsCutAtTheHeldBoundAndWhatWasHeldStays) {
    constexpr std::uint32_t kPerFrame = 6500;
    ASSERT_LE(udptool_WriteFrame([] {
                  UdpToolFrame frame;
                  frame.guaranteed = true;
                  frame.guaranteedMessages.assign(kPerFrame, udptool_Message(1, 1));
                  return frame;
              }()).size(),
              kUdpMaxDatagramBytes);
    UdpHarness h;
    const UdpConnLimits limits;
    std::uint32_t number = 1;
    while (!h.b.IsOverrun() && number < 1000) {
        h.b.ReceivePacket(OneBitFlood(number++, kPerFrame));
        ASSERT_LE(h.b.GetHeldMessages(), limits.maxHeldMessages);
    }
    ASSERT_TRUE(h.b.IsOverrun());
    EXPECT_EQ(h.b.GetHeldMessages(), limits.maxHeldMessages);
    EXPECT_EQ(number - 1, limits.maxHeldMessages / kPerFrame + 1) << "refused with the frame that passes the bound";

    // Nothing more is taken, and nothing held is lost.
    const std::uint32_t inUse = h.records.GetInUse();
    for (int i = 0; i < 20; ++i) h.b.ReceivePacket(OneBitFlood(number++, kPerFrame));
    EXPECT_EQ(h.records.GetInUse(), inUse);
    EXPECT_EQ(h.Drain(h.b).size(), limits.maxHeldMessages);
    EXPECT_EQ(h.b.GetHeldBytes(), 0u);
}

TEST(UdpBounds, HeldBytesAndMessagesEachRefuseThePeer) {
    struct Case {
        const char* name;
        std::uint64_t maxBytes;
        std::uint32_t maxMessages;
        std::uint32_t bits;
        std::uint32_t heldAtRefusal;
    };
    const Case cases[] = {
        {"bytes", 1100, 1000, 4000, 2},  // two datagrams of a 500-byte message fill it
        {"messages", 1u << 20, 3, 40, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UdpHarness h;
        UdpConnLimits limits;
        limits.maxHeldBytes = c.maxBytes;
        limits.maxHeldMessages = c.maxMessages;
        h.b.SetLimits(limits);
        std::uint32_t number = 1;
        for (; number <= 10 && !h.b.IsOverrun(); ++number) {
            h.b.ReceivePacket(GuaranteedFrame(number, {udptool_Message(c.bits, number)}));
        }
        EXPECT_TRUE(h.b.IsOverrun());
        EXPECT_EQ(h.b.GetHeldMessages(), c.heldAtRefusal);
        // What the application takes frees the room, but the peer stays refused.
        EXPECT_EQ(h.Drain(h.b).size(), c.heldAtRefusal);
        h.b.ReceivePacket(GuaranteedFrame(number, {udptool_Message(8, 1)}));
        EXPECT_TRUE(h.Drain(h.b).empty());
    }

    // Unguaranteed messages count the same.
    UdpHarness h;
    UdpConnLimits limits;
    limits.maxHeldMessages = 2;
    h.b.SetLimits(limits);
    UdpToolFrame frame;
    frame.unguaranteedMessages = {udptool_Message(9, 1), udptool_Message(9, 2), udptool_Message(9, 3)};
    h.b.ReceivePacket(udptool_Packet(udptool_WriteFrame(frame)));
    EXPECT_TRUE(h.b.IsOverrun());
    EXPECT_EQ(h.Drain(h.b).size(), 2u);
}

TEST(UdpBounds, HeldMessagesCountTheDatagramsTheyKeepAlive) {
    UdpConnLimits limits;
    limits.maxHeldBytes = 64 * 1024;
    {
        SCOPED_TRACE("one small message in each full datagram");
        UdpHarness h;
        h.b.SetLimits(limits);
        std::uint32_t number = 1;
        for (; number <= 100 && !h.b.IsOverrun(); ++number) h.b.ReceivePacket(PaddedFrame(number));
        EXPECT_TRUE(h.b.IsOverrun());
        const std::uint64_t datagram = DatagramBytes(PaddedFrame(1));
        EXPECT_EQ(h.b.GetHeldMessages(), limits.maxHeldBytes / datagram);
        EXPECT_EQ(h.b.GetHeldBytes(), limits.maxHeldBytes / datagram * datagram);
        EXPECT_EQ(h.Drain(h.b).size(), limits.maxHeldBytes / datagram);
        EXPECT_EQ(h.b.GetHeldBytes(), 0u);
    }
    {
        SCOPED_TRACE("many messages in each datagram count it once");
        UdpHarness h;
        h.b.SetLimits(limits);
        std::uint64_t received = 0;
        for (std::uint32_t number = 1; number <= 40; ++number) {
            UdpToolFrame frame;
            frame.guaranteed = true;
            frame.frameNumber = number;
            frame.guaranteedMessages.assign(300, udptool_Message(8, number));
            frame.unguaranteedMessages.assign(20, udptool_Message(8, number));
            const CPacketReader datagram = udptool_Packet(udptool_WriteFrame(frame));
            received += DatagramBytes(datagram);
            h.b.ReceivePacket(datagram);
        }
        ASSERT_FALSE(h.b.IsOverrun());
        EXPECT_EQ(h.b.GetHeldBytes(), received);
        // Taken in part, a datagram counts until its last message goes.
        CPacketReader message;
        for (int i = 0; i < 100; ++i) ASSERT_TRUE(h.b.PopMessage(&message));
        EXPECT_EQ(h.b.GetHeldBytes(), received);
        EXPECT_EQ(h.Drain(h.b).size(), 40u * 320 - 100);
        EXPECT_EQ(h.b.GetHeldBytes(), 0u);
    }
}

// The peer echoes every time stamp, so it never times out, but it never
// acknowledges a frame.
TEST(UdpBounds, APeerThatNeverAcknowledgesIsStalledAtItsBound) {
    struct Case {
        const char* name;
        std::uint64_t maxQueuedBytes;
        std::uint32_t messageBits;
        std::uint32_t stalledBeforeMs;
    };
    const UdpConnLimits defaults;
    const Case cases[] = {
        {"time", defaults.maxQueuedBytes, 200, defaults.maxUnackedMs + 1000},
        {"bytes", 64 * 1024, 4000, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UdpHarness h;
        UdpConnLimits limits;
        limits.maxQueuedBytes = c.maxQueuedBytes;
        h.a.SetLimits(limits);
        h.serviceB = false;
        h.toB.open = false;
        std::vector<std::uint32_t> stamps;
        h.toB.tap = [&](const CPacketReader& datagram, std::uint32_t) {
            const UdpFrame frame = DecodeSent(datagram);
            if (frame.hasStamp) stamps.push_back(frame.stamp);
        };
        std::uint32_t elapsed = 0;
        std::uint32_t serial = 0;
        bool refused = false;
        for (; elapsed < c.stalledBeforeMs && !h.a.IsStalled(); elapsed += 100) {
            // One message a frame, as a game sends.
            for (int i = 0; i < 4; ++i) refused |= !h.a.QueueMessage(Pattern(c.messageBits, serial++), true);
            h.Tick(100);
            for (const std::uint32_t stamp : stamps) {
                UdpToolFrame echo;
                echo.heartbeat = true;  // acknowledges frame 0, which was never sent
                echo.hasEcho = true;
                echo.echo = stamp;
                h.a.ReceivePacket(udptool_Packet(udptool_WriteFrame(echo)));
            }
            stamps.clear();
            ASSERT_FALSE(h.a.IsTimedOut());
        }
        EXPECT_TRUE(h.a.IsStalled());
        EXPECT_EQ(refused, std::string(c.name) == "bytes");
        if (std::string(c.name) == "time") {
            EXPECT_GT(elapsed, defaults.maxUnackedMs - 1000);
        }
        EXPECT_FALSE(h.a.QueueMessage(Pattern(8, 1), true)) << "nothing more joins a stalled queue";
    }
}

TEST(UdpBounds, AnIdlePeerOrOneThatAcknowledgesIsNeverStalled) {
    UdpHarness h;
    h.Run(UdpConnLimits().maxUnackedMs + 5000, 500);
    EXPECT_FALSE(h.a.IsStalled()) << "nothing waited";
    for (std::uint32_t t = 0; t < UdpConnLimits().maxUnackedMs + 5000; t += 500) {
        ASSERT_TRUE(h.a.QueueMessage(Pattern(300, t), true));
        h.Tick(500);
    }
    EXPECT_FALSE(h.a.IsStalled());
    EXPECT_EQ(h.Drain(h.b).size(), (UdpConnLimits().maxUnackedMs + 5000) / 500);
}

TEST(UdpBounds, GuaranteedMessagesThePeerCannotReassembleAreRefusedAtQueueing) {
    UdpHarness h;
    EXPECT_TRUE(h.a.QueueMessage(Pattern(kUdpMaxPartialBits, 1), true));
    EXPECT_FALSE(h.a.QueueMessage(Pattern(kUdpMaxPartialBits + 1, 2), true));
}

// An unguaranteed message that does not fit beside the rest of a frame
// waits for the next: in a fresh frame beside guaranteed data, and in a
// resend.
TEST(UdpBounds, FramesNeverPassTheDatagramAndBothKindsArrive) {
    for (const bool resend : {false, true}) {
        SCOPED_TRACE(resend ? "resend" : "fresh frame");
        UdpHarness h;
        const CPacketReader guaranteed = Pattern(8000, 1);
        const CPacketReader unguaranteed = Pattern(60000, 2);
        ASSERT_TRUE(h.a.QueueMessage(guaranteed, true));
        if (resend) {
            h.toB.dropIndex = {0};
            h.Tick(10);
            ASSERT_EQ(h.a.GetFramesInFlight(), 1u);
            h.Advance(300);  // the frame is due to go again
        }
        ASSERT_TRUE(h.a.QueueMessage(unguaranteed, false));
        const std::vector<CPacketReader> got = RunUntilReceived(h, 2, 2000);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_LE(LargestDatagramBytes(h.toB), kUdpMaxDatagramBytes);
        std::vector<std::string> bits = BitsOfAll(got);
        std::sort(bits.begin(), bits.end());
        std::vector<std::string> sent = {BitsOf(guaranteed), BitsOf(unguaranteed)};
        std::sort(sent.begin(), sent.end());
        EXPECT_EQ(bits, sent);
    }
}

// A backlog goes out as at most nine frames before an acknowledgement: the
// peer holds no more than eight ahead of the one it waits for, so a longer
// burst would be thrown away under loss.
TEST(UdpBounds, ABuildStopsOnceMoreThanEightFramesAreInFlight) {
    UdpHarness h;
    for (std::uint32_t i = 0; i < 40; ++i) ASSERT_TRUE(h.a.QueueMessage(Pattern(8000, i), true));
    h.a.Service();
    EXPECT_EQ(DataFrameNumbers(h.toB).size(), kUdpPauseFrames + 1);
    EXPECT_TRUE(h.a.IsPaused());

    // Under loss the rest still arrives, in order.
    h.toB.loss = 0.2;
    h.toA.loss = 0.2;
    const std::vector<CPacketReader> got = RunUntilReceived(h, 40, 60000);
    ASSERT_EQ(got.size(), 40u);
    for (std::uint32_t i = 0; i < 40; ++i) EXPECT_EQ(BitsOf(got[i]), BitsOf(Pattern(8000, i))) << i;
}
