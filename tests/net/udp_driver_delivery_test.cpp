// The driver's side of guaranteed delivery on real sockets: a peer whose
// split message grows past the limit is refused with notice.
#include <gtest/gtest.h>

#include "net/udp/udp_frame.h"
#include "net/udp/udp_test_support.h"

TEST(UdpDriverDeliveryThreads, PeerWhoseSplitMessageOutgrowsTheLimitIsRefusedWithNotice) {
    const std::uint16_t port = FreeUdpPort();
    UdpSide host;
    ASSERT_EQ(host.Host(port, 4), QV_OK);
    RawPeer peer;
    UdpUnconnected answer;
    ASSERT_TRUE(peer.Send(udptool_WriteConnRequest(kTestGuid, 0), port));
    ASSERT_TRUE(peer.ReceiveMessage(&answer, 10000));
    ASSERT_TRUE(answer.accepted);
    ASSERT_TRUE(PumpUntil([&] { return host.handler.connections.size() == 1; }, {&host}));

    constexpr std::uint32_t kPiece = 60000;
    UdpToolFrame frame;
    frame.guaranteed = true;
    frame.continued = true;
    frame.guaranteedMessages = {udptool_Message(kPiece, 1)};
    const std::uint32_t frames = kUdpMaxPartialBits / kPiece + 2;
    for (std::uint32_t number = 1; number <= frames; ++number) {
        frame.frameNumber = number;
        ASSERT_TRUE(peer.Send(udptool_WriteFrame(frame), port));
        // Paced by what the host has taken, so its receive buffer never
        // overflows however slow the machine is.
        if (number % 4 == 0) WaitUntilTaken(host.driver->GetSocket());
    }
    ASSERT_TRUE(PumpUntil([&] { return !host.handler.disconnects.empty(); }, {&host}));
    EXPECT_EQ(host.handler.disconnects[0].second, kDisconnectRefused);
    EXPECT_EQ(host.driver->GetConnectionCount(), 0u);
    EXPECT_TRUE(host.handler.packets.empty());

    bool noticed = false;
    UdpBytes bytes;
    while (!noticed && peer.Receive(&bytes, 500)) {
        UdpFrame got;
        if (udp_DecodeFrame(udptool_Packet(bytes), &got) != UdpDecode::kOk) continue;
        noticed = got.heartbeat.disconnect && got.heartbeat.reason == kDisconnectRefused;
    }
    EXPECT_TRUE(noticed);
}
