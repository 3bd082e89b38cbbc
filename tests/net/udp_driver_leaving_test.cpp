// A peer that leaves, on real sockets: what it sent before its disconnect
// notice is handed on, in order, before the disconnect is reported; what
// comes after the notice is not, and its address is not let in again until
// the old connection is gone.
#include <gtest/gtest.h>

#include "net/udp/udp_frame.h"
#include "net/udp/udp_harness_util.h"
#include "net/udp/udp_test_support.h"

namespace {

struct LeavingCase {
    const char* name;
    bool hostLeaves;
    std::uint32_t reason;
};

void PrintTo(const LeavingCase& c, std::ostream* out) { *out << c.name; }

class UdpDriverLeavingThreads : public ::testing::TestWithParam<LeavingCase> {};

std::vector<CPacketReader> NumberedRun(std::uint32_t count) {
    std::vector<CPacketReader> packets;
    for (std::uint32_t i = 0; i < count; ++i) packets.push_back(Numbered(i));
    return packets;
}

// The host on the port, and the client joined to it and reported there.
void HostAndJoin(UdpSide& host, UdpSide& client, std::uint16_t port) {
    ASSERT_EQ(host.Host(port, 4), QV_OK);
    ASSERT_EQ(client.Join(port), QV_OK);
    ASSERT_TRUE(PumpUntil([&] { return host.handler.connections.size() == 1; }, {&host, &client}));
}

// A raw peer with a connection the host has reported.
void ConnectRaw(UdpSide& host, RawPeer& peer, std::uint16_t port) {
    UdpUnconnected answer;
    ASSERT_TRUE(peer.Send(udptool_WriteConnRequest(kTestGuid, 64000), port));
    ASSERT_TRUE(peer.ReceiveMessage(&answer, 10000));
    ASSERT_TRUE(answer.accepted);
    ASSERT_TRUE(PumpUntil([&] { return host.handler.connections.size() == 1; }, {&host}));
}

// A host and a raw peer that sends one guaranteed message and leaves; the
// host is not pumped until the notice is in.
class UdpRawPeerLeavesThreads : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(host_.Host(port_, 4), QV_OK);
        ASSERT_NO_FATAL_FAILURE(ConnectRaw(host_, peer_, port_));
        leaving_ = host_.handler.connections[0];
        UdpToolFrame frame;
        frame.guaranteed = true;
        frame.frameNumber = 1;
        frame.guaranteedMessages = {goodbye_};
        ASSERT_TRUE(peer_.Send(udptool_WriteFrame(frame), port_));
        ASSERT_TRUE(peer_.Send(udptool_Bytes(udp_SealNotice(static_cast<std::uint8_t>(kDisconnectClientLeft))), port_));
        ASSERT_TRUE(WaitForPeerNotice(leaving_));
    }

    const std::uint16_t port_ = FreeUdpPort();
    UdpSide host_;
    RawPeer peer_;
    const UdpToolMessage goodbye_ = udptool_Message(64, 7);
    CNetConn* leaving_ = nullptr;
};

}  // namespace

// The sender queues its last messages and disconnects at once; the other
// side is not pumped until the notice is in, the moment that used to lose
// them.
TEST_P(UdpDriverLeavingThreads, LastMessagesArriveInOrderBeforeTheDisconnect) {
    UdpSide host;
    UdpSide client;
    ASSERT_NO_FATAL_FAILURE(HostAndJoin(host, client, FreeUdpPort()));
    UdpSide& sender = GetParam().hostLeaves ? host : client;
    UdpSide& receiver = GetParam().hostLeaves ? client : host;
    CNetConn* const toReceiver = sender.handler.connections.at(0);
    CNetConn* const toSender = receiver.handler.connections.at(0);

    const std::vector<CPacketReader> last = NumberedRun(3);
    for (const CPacketReader& packet : last) ASSERT_TRUE(sender.mgr.Send(packet, toReceiver, 1));
    sender.mgr.Disconnect(toReceiver, GetParam().reason);
    ASSERT_TRUE(WaitForPeerNotice(toSender));

    ASSERT_TRUE(PumpUntil([&] { return !receiver.handler.disconnects.empty(); }, {&receiver}));
    EXPECT_EQ(BitsOfAll(receiver.handler.packets), BitsOfAll(last));
    EXPECT_EQ(receiver.handler.packetsAtDisconnect[0], last.size()) << "every message ahead of the disconnect";
    EXPECT_EQ(receiver.handler.disconnects[0], std::make_pair(toSender, GetParam().reason));
    EXPECT_EQ(receiver.driver->GetConnectionCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Peers, UdpDriverLeavingThreads,
    ::testing::Values(LeavingCase{"ServerKicksWithItsReason", true, kDisconnectRefused},
                      LeavingCase{"ClientLeavesAfterItsLastMessage", false, kDisconnectClientLeft}),
    [](const auto& info) { return std::string(info.param.name); });

// The slice of one pass still holds: the rest waits for the next pass, and
// the disconnect for the pass that hands on the last message.
TEST(UdpDriverPeerLeftThreads, ALeavingPeersMessagesKeepTheSliceAndTheDisconnectWaitsForTheLast) {
    UdpSide host;
    UdpDriverLimits limits;
    limits.sliceMessages = 2;
    host.driver->SetLimits(limits);
    UdpSide client;
    ASSERT_NO_FATAL_FAILURE(HostAndJoin(host, client, FreeUdpPort()));
    CNetConn* const toHost = client.handler.connections.at(0);
    CNetConn* const toClient = host.handler.connections.at(0);

    const std::vector<CPacketReader> last = NumberedRun(5);
    for (const CPacketReader& packet : last) ASSERT_TRUE(client.mgr.Send(packet, toHost, 1));
    client.mgr.Disconnect(toHost, kDisconnectClientLeft);
    ASSERT_TRUE(WaitForPeerNotice(toClient));

    struct Pass {
        std::size_t packets;
        bool disconnected;
    };
    for (const Pass pass : {Pass{2, false}, Pass{4, false}, Pass{5, true}}) {
        host.Pump();
        EXPECT_EQ(host.handler.packets.size(), pass.packets);
        EXPECT_EQ(host.handler.disconnects.size(), pass.disconnected ? 1u : 0u);
    }
    EXPECT_EQ(BitsOfAll(host.handler.packets), BitsOfAll(last));
    EXPECT_EQ(host.handler.disconnects.at(0).second, kDisconnectClientLeft);
}

// A request from the address of a connection whose peer left goes
// unanswered while that connection hands on its last messages; once it is
// gone the address joins afresh.
TEST_F(UdpRawPeerLeavesThreads, RequestFromTheLeavingAddressWaitsUntilTheOldConnectionIsGone) {
    UdpUnconnected answer;
    ASSERT_TRUE(peer_.Send(udptool_WriteConnRequest(kTestGuid, 64000), port_));
    EXPECT_FALSE(peer_.ReceiveMessage(&answer, 300)) << "not let into the connection that is ending";

    ASSERT_TRUE(PumpUntil([&] { return !host_.handler.disconnects.empty(); }, {&host_}));
    EXPECT_EQ(BitsOfAll(host_.handler.packets), BitsOfAll({ToolPacket(goodbye_)}));
    EXPECT_EQ(host_.handler.disconnects[0], std::make_pair(leaving_, kDisconnectClientLeft));

    ASSERT_NO_FATAL_FAILURE(ConnectRaw(host_, peer_, port_));
    EXPECT_EQ(host_.driver->GetConnectionCount(), 1u);
}

// A driver that shuts down while a leaving peer's messages wait ends that
// connection with the peer's own reason, and sends it no notice.
TEST_F(UdpRawPeerLeavesThreads, ShutdownEndsTheConnectionWithThePeersOwnReason) {
    UdpBytes bytes;
    // What the host sent before the notice (its acknowledgements) is not looked at.
    while (peer_.Receive(&bytes, 50)) continue;

    host_.driver->Term();
    ASSERT_EQ(host_.handler.disconnects.size(), 1u);
    EXPECT_EQ(host_.handler.disconnects[0], std::make_pair(leaving_, kDisconnectClientLeft));
    while (peer_.Receive(&bytes, 200)) {
        UdpFrame got;
        if (udp_DecodeFrame(udptool_Packet(bytes), &got) != UdpDecode::kOk) continue;
        EXPECT_FALSE(got.heartbeat.disconnect) << "a notice to a peer that left";
    }
}
