// Two connections joined by a plain in-memory channel on the virtual clock:
// the basics of exchange, ping, corruption and notices.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "net/udp/udp_conn.h"
#include "net/netmgr_test_support.h"
#include "net/udp/udp_test_support.h"

namespace {

// Datagrams in flight, by the port they go to, each with its arrival time.
struct Channel {
    struct InFlight {
        CPacketReader datagram;
        std::uint32_t due;
    };
    std::deque<InFlight> toA;
    std::deque<InFlight> toB;
    std::uint32_t delayMs = 0;
    bool open = true;
    std::vector<std::uint32_t> sleeps;

    static bool Send(void* context, OsSocket, const CPacketReader& datagram, const UdpAddress& to) {
        auto* channel = static_cast<Channel*>(context);
        if (!channel->open) return true;
        (to.port == 1 ? channel->toA : channel->toB).push_back({datagram, os_GetTimeMS() + channel->delayMs});
        return true;
    }
    static void Sleep(void* context, std::uint32_t ms) { static_cast<Channel*>(context)->sleeps.push_back(ms); }
    UdpSeams Seams() {
        UdpSeams seams;
        seams.send = &Send;
        seams.sleep = &Sleep;
        seams.context = this;
        return seams;
    }
};

struct Pair {
    explicit Pair(Channel& channel)
        : a(Loopback(2), kOsInvalidSocket, channel.Seams(), records),
          b(Loopback(1), kOsInvalidSocket, channel.Seams(), records) {}
    CUdpRecordPool records;  // outlives both
    CUDPConn a;  // its peer is b, at port 2
    CUDPConn b;
};

void Deliver(std::deque<Channel::InFlight>& queue, CUDPConn& to) {
    while (!queue.empty() && static_cast<std::int32_t>(os_GetTimeMS() - queue.front().due) >= 0) {
        to.ReceivePacket(queue.front().datagram);
        queue.pop_front();
    }
}

std::string BitsOf(const CPacketReader& packet) {
    CPacketReader copy(packet);
    copy.SetPosition(0);
    std::string text;
    while (!copy.IsAtEnd()) text += copy.ReadBits(1) ? '1' : '0';
    return text;
}

}  // namespace

TEST(UdpConnPair, MessagesArriveInOrderAndBitIdentical) {
    ManualClock clock;
    Channel channel;
    Pair pair(channel);
    // Each kind keeps its order; the guaranteed ones come first in a frame.
    std::vector<std::string> sent[2];
    for (std::uint32_t i = 0; i < 300; ++i) {
        const CPacketReader message = MakePacket(i % 256, i, (i * 37) % 2000);
        sent[i % 3 == 0].push_back(BitsOf(message));
        ASSERT_TRUE(pair.a.QueueMessage(message, i % 3 == 0));
    }
    ASSERT_TRUE(pair.a.Service());
    EXPECT_GT(channel.toB.size(), 1u) << "more than one frame's worth";
    // No more than nine frames go before acknowledgements come back (the
    // peer's heartbeat, 200 ms on), well before the unguaranteed ones go
    // stale.
    for (int i = 0; i < 30; ++i) {
        Deliver(channel.toB, pair.b);
        ASSERT_TRUE(pair.b.Service());
        Deliver(channel.toA, pair.a);
        clock.AdvanceMs(10);
        ASSERT_TRUE(pair.a.Service());
    }
    std::vector<std::string> received[2];
    CPacketReader message;
    while (pair.b.PopMessage(&message)) {
        CPacketReader copy(message);
        copy.SetPosition(8);
        received[copy.ReadBits(32) % 3 == 0].push_back(BitsOf(message));
    }
    EXPECT_EQ(received[0], sent[0]);
    EXPECT_EQ(received[1], sent[1]);
}

TEST(UdpConnPair, PingFollowsTheChannelDelayAndEchoesKeepItAlive) {
    ManualClock clock;
    Channel channel;
    channel.delayMs = 30;
    Pair pair(channel);
    for (int tick = 0; tick < 300; ++tick) {
        clock.AdvanceMs(10);
        pair.a.Service();
        pair.b.Service();
        Deliver(channel.toB, pair.b);
        Deliver(channel.toA, pair.a);
    }
    // A stamp comes back with the time it was held taken off: the round
    // trip is the two 30 ms crossings.
    EXPECT_NEAR(pair.a.GetPing(), 60.0f, 10.0f);
    EXPECT_NEAR(pair.b.GetPing(), 60.0f, 10.0f);

    for (int tick = 0; tick < 20000; ++tick) {  // 200 s of echoes
        clock.AdvanceMs(10);
        pair.a.Service();
        pair.b.Service();
        Deliver(channel.toB, pair.b);
        Deliver(channel.toA, pair.a);
    }
    EXPECT_FALSE(pair.a.IsTimedOut());

    channel.open = false;
    channel.toA.clear();
    // The last echo came within the last stamp interval.
    clock.AdvanceMs(kUdpTimeoutMs - 1000);
    EXPECT_FALSE(pair.a.IsTimedOut());
    clock.AdvanceMs(1000 + 20);
    EXPECT_TRUE(pair.a.IsTimedOut());
}

TEST(UdpConnPair, CorruptFrameChangesNothing) {
    ManualClock clock;
    Channel channel;
    Pair pair(channel);
    ASSERT_TRUE(pair.a.QueueMessage(MakePacket(1, 2, 40), false));
    ASSERT_TRUE(pair.a.Service());
    ASSERT_EQ(channel.toB.size(), 1u);
    clock.AdvanceMs(500);

    UdpBytes bytes = udptool_Bytes(channel.toB.front().datagram);
    bytes[bytes.size() / 2] ^= 0x10;
    EXPECT_EQ(pair.b.ReceivePacket(udptool_Packet(bytes)), 0u);
    CPacketReader message;
    EXPECT_FALSE(pair.b.PopMessage(&message));
    EXPECT_EQ(pair.b.GetTimeSinceLastReceive(), 500u);

    EXPECT_EQ(pair.b.ReceivePacket(channel.toB.front().datagram), 0u);
    EXPECT_TRUE(pair.b.PopMessage(&message));
    EXPECT_EQ(pair.b.GetTimeSinceLastReceive(), 0u);
}

// The repeats are the driver's; the connection never waits.
TEST(UdpConnPair, DisconnectSendsOneNoticeWithoutSleeping) {
    ManualClock clock;
    Channel channel;
    Pair pair(channel);
    pair.a.SendDisconnect(5);
    EXPECT_EQ(channel.toB.size(), 1u);
    EXPECT_TRUE(channel.sleeps.empty());
    EXPECT_FALSE(pair.b.IsPeerDisconnected());
    EXPECT_EQ(pair.b.ReceivePacket(channel.toB.front().datagram), 1u);
    EXPECT_TRUE(pair.b.IsPeerDisconnected());
    EXPECT_EQ(pair.b.GetPeerReason(), 5u);
}
