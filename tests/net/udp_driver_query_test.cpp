// Queries, pings, datagrams outside any connection and bad input, on
// 127.0.0.1 with real sockets and listen threads.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "net/udp/udp_test_support.h"

namespace {

// Keeps just the low byte of each UTF-16 unit, so a comparison is faithful only for text whose
// characters fit in one byte, such as the ASCII names and addresses used here. The loop stops at
// the zero unit, so the text must be terminated and the pointer must not be null.
std::string Narrow(const char16_t* text) {
    std::string out;
    for (; *text; ++text) out += static_cast<char>(*text);
    return out;
}

// A stray connected frame (no magic) with a recognisable last byte.
UdpBytes StrayFrame(std::uint8_t mark) {
    UdpToolFrame frame;
    frame.unguaranteedMessages = {udptool_Message(16, mark)};
    UdpBytes bytes = udptool_WriteFrame(frame);
    // Appended after the frame was written, so the checksum byte at its head does not cover the
    // mark. The tests compare strays byte for byte, so this extra byte also shows that the tail of
    // a datagram arrives uncut.
    bytes.push_back(mark);
    return bytes;
}

}  // namespace

TEST(UdpQueryThreads, NamedQueryFindsTheSession) {
    ManualClock clock;
    const std::uint16_t port = FreeUdpPort();
    UdpSide host;
    ASSERT_EQ(host.Host(port, 4, u"Deep Hall", 1, 7), QV_OK);
    UdpSide finder;
    finder.driver->SetSeams(VirtualSeams::On(clock));
    NetSession* list = nullptr;
    const std::string target = "127.0.0.1:" + std::to_string(port);
    ASSERT_EQ(finder.driver->GetSessionList(&list, target.c_str()), QV_OK);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->next, nullptr);
    EXPECT_EQ(Narrow(list->name), "Deep Hall");
    EXPECT_EQ(Narrow(list->address), "127.0.0.1");
    EXPECT_EQ(list->port, port);
    EXPECT_EQ(list->flag, 1u);
    EXPECT_EQ(list->value, 7u);
    EXPECT_GE(list->pingMs, 0);
    EXPECT_EQ(list->driver, finder.driver);

    // The record joins the host it names.
    EXPECT_EQ(finder.driver->JoinSession(list), QV_OK);
    // The list has to outlive JoinSession, which is given a record inside it. Counting the
    // connections after the free shows that the joined connection does not go away with the
    // record.
    finder.mgr.FreeSessionList(list);
    EXPECT_EQ(finder.handler.connections.size(), 1u);
}

// The raw peer is the named target, and receiving the query is how the test learns which port the
// finder asks from. Ten batches of 40 then send 400 answers to that port, and the list has to stop
// at its limit.
TEST(UdpQueryThreads, AnswersFromManyAddressesListAtMostTheLimit) {
    RawPeer target;
    UdpSide finder;
    const std::string text = "127.0.0.1:" + std::to_string(target.Port());
    ASSERT_EQ(finder.driver->StartQuery(text.c_str()), QV_OK);
    UdpBytes query;
    UdpAddress queryFrom;
    ASSERT_TRUE(target.Receive(&query, 5000, &queryFrom));

    const UdpBytes answer = udptool_WriteQueryResponse(u"Fake", 255, 0, 0);
    std::vector<std::unique_ptr<RawPeer>> flood;
    for (std::uint32_t batch = 0; batch < 10; ++batch) {
        // In batches the socket's buffer can hold.
        for (int i = 0; i < 40; ++i) {
            // Keeping each peer in the vector keeps its socket open and its port taken, so the 400
            // answers come from 400 different ports. A closed peer's port could be handed out
            // again, and two answers would then share an address.
            flood.push_back(std::make_unique<RawPeer>());
            ASSERT_TRUE(flood.back()->Send(answer, queryFrom.port));
        }
        EXPECT_EQ(finder.driver->UpdateQuery(), QV_OK);
    }
    NetSession* list = nullptr;
    ASSERT_EQ(finder.driver->GetQueryResults(&list), QV_OK);
    std::uint32_t listed = 0;
    for (NetSession* session = list; session; session = session->next) ++listed;
    // The walk above follows the records' next pointers, so the list can be freed only once the
    // counting is done.
    finder.mgr.FreeSessionList(list);
    // The named target is one of the places; it never answered.
    EXPECT_EQ(listed, kUdpMaxQueryResults - 1);
    finder.driver->EndQuery();
}

// The host is not pumped while the stranger sends, so its strays pile up in the queue. With
// kUdpMaxStrays + 100 sent, the queue keeps the first kUdpMaxStrays and the remaining 100 must
// show up in the dropped count.
TEST(UdpQueryThreads, StraysBeyondTheLimitAreDroppedUntilTheMainThreadCollects) {
    const std::uint16_t port = FreeUdpPort();
    UdpSide host;
    ASSERT_EQ(host.Host(port, 4), QV_OK);
    RawPeer stranger;
    const std::uint32_t sent = kUdpMaxStrays + 100;
    for (std::uint32_t i = 0; i < sent; ++i) {
        ASSERT_TRUE(stranger.Send({0x11, static_cast<std::uint8_t>(i)}, port));
        // In batches the socket's buffer can hold.
        if (i % 40 == 39) WaitUntilTaken(host.driver->GetSocket());
    }
    const std::uint32_t dropped = sent - kUdpMaxStrays;
    // The listen thread runs on its own, so the last datagrams may still be uncounted when the
    // sending ends. This polls for up to 30000 sleeps of 1 ms and stops as soon as the count is
    // reached; the equality check below then catches a count that went too far.
    for (int waited = 0; waited < 30000 && host.driver->GetDroppedStrayCount() < dropped; ++waited) sys_Sleep(1);
    EXPECT_EQ(host.driver->GetDroppedStrayCount(), dropped);
    // Pumping has to wait until the dropped count is complete. An earlier pump would empty the
    // queue, and later strays would be kept where the test expects them to be dropped.
    host.Pump();
    EXPECT_EQ(host.handler.strays.size(), kUdpMaxStrays);

    // Collected, the queue takes strays again.
    ASSERT_TRUE(stranger.Send({0x22}, port));
    ASSERT_TRUE(PumpUntil([&] { return host.handler.strays.size() == kUdpMaxStrays + 1; }, {&host}));
}

TEST(UdpQueryThreads, ForeignGuidQueryGetsTheBareRefusal) {
    const std::uint16_t port = FreeUdpPort();
    UdpSide host;
    ASSERT_EQ(host.Host(port, 4), QV_OK);
    RawPeer peer;
    ASSERT_TRUE(peer.Send(udptool_WriteQuery(kOtherGuid, 3), port));
    UdpBytes bytes;
    ASSERT_TRUE(peer.Receive(&bytes, 10000));
    // The expected bytes are built without any argument, so the refusal carries neither the number
    // 3 from the query nor anything about the session.
    EXPECT_EQ(bytes, udptool_WriteQueryMismatch());

    // The same peer sends the same number 3 again, so the GUID is the only difference from the
    // refused query. It also shows that a refusal does not keep the host from answering that
    // address later.
    ASSERT_TRUE(peer.Send(udptool_WriteQuery(kTestGuid, 3), port));
    ASSERT_TRUE(peer.Receive(&bytes, 10000));
    EXPECT_EQ(bytes, udptool_WriteQueryResponse(u"Hall", 3, 0, 0));
}

TEST(UdpQueryThreads, UpdateQueryWithoutAQueryGives73) {
    UdpSide finder;
    EXPECT_EQ(finder.driver->UpdateQuery(), QV_NOTINITIALIZED);
}

TEST(UdpQueryThreads, PingIsAnsweredOrTimesOutAt999) {
    ManualClock clock;
    const std::uint16_t port = FreeUdpPort();
    UdpSide host;
    ASSERT_EQ(host.Host(port, 4), QV_OK);
    UdpSide pinger;
    std::uint32_t answered = 0;
    ASSERT_EQ(pinger.driver->Ping("127.0.0.1", port, &answered), QV_OK);
    std::uint32_t state = 0;
    std::uint32_t time = 0;
    // No side is passed for pumping, so the answer has to come in through the listen threads while
    // the condition polls GetPingStatus.
    ASSERT_TRUE(PumpUntil(
        [&] { return pinger.driver->GetPingStatus(answered, &state, &time) == QV_OK && state == kUdpPingAnswered; },
        {}));
    EXPECT_EQ(time, 0u) << "the virtual clock stood still for the round trip";

    // This socket is bound but nothing is sent from it, so the ping stays open. A closed port
    // could make the system report an ICMP error instead of plain silence.
    RawPeer silent;
    std::uint32_t lost = 0;
    ASSERT_EQ(pinger.driver->Ping("127.0.0.1", silent.Port(), &lost), QV_OK);
    EXPECT_NE(lost, answered);
    ASSERT_EQ(pinger.driver->GetPingStatus(lost, &state, &time), QV_OK);
    EXPECT_EQ(state, kUdpPingWaiting);
    // The waiting state has to be checked before this step, because 1200 ms is already past the
    // limit. The time reported afterwards is kUdpPingLimitMs, not the 1200 ms that went by.
    clock.AdvanceMs(1200);
    ASSERT_EQ(pinger.driver->GetPingStatus(lost, &state, &time), QV_OK);
    EXPECT_EQ(state, kUdpPingTimedOut);
    EXPECT_EQ(time, kUdpPingLimitMs);

    // A timed-out ping keeps its record until it is removed, so the first removal succeeds and the
    // second finds nothing.
    EXPECT_EQ(pinger.driver->RemovePing(lost), QV_OK);
    EXPECT_EQ(pinger.driver->RemovePing(lost), QV_NOTFOUND);
    EXPECT_EQ(pinger.driver->GetPingStatus(12345, &state, &time), QV_NOTFOUND);
    // Three parts do not make a dotted IPv4 address, so the call fails outright and no ping is
    // left to time out.
    EXPECT_EQ(pinger.driver->Ping("1.2.3", port, &lost), QV_ERROR);
}

TEST(UdpQueryThreads, PingWhileHostingKeepsTheSocketAndConnections) {
    const std::uint16_t port = FreeUdpPort();
    UdpSide host;
    ASSERT_EQ(host.Host(port, 4), QV_OK);
    UdpSide client;
    ASSERT_EQ(client.Join(port), QV_OK);
    ASSERT_TRUE(PumpUntil([&] { return host.handler.connections.size() == 1; }, {&host}));
    // Taken before the ping, so the comparison below would notice if Ping had closed the hosting
    // socket and opened another. The port is compared as well, since clients reach the host by it.
    const OsSocket socket = host.driver->GetSocket();

    RawPeer silent;
    std::uint32_t id = 0;
    ASSERT_EQ(host.driver->Ping("127.0.0.1", silent.Port(), &id), QV_OK);
    EXPECT_EQ(host.driver->GetSocket(), socket);
    EXPECT_EQ(host.driver->GetBoundAddress().port, port);
    // An unchanged socket handle alone does not show that the connection still works, so a message
    // is sent through it after the ping. Both sides are pumped, the host to send and the client to
    // receive.
    host.mgr.Send(Numbered(5), host.handler.connections[0], 0);
    ASSERT_TRUE(PumpUntil([&] { return client.handler.packets.size() == 1; }, {&host, &client}));
    EXPECT_TRUE(host.handler.disconnects.empty());
}

TEST(UdpQueryThreads, SendToReachesTheHostsUnknownPacketWithTheSendersAddress) {
    const std::uint16_t port = FreeUdpPort();
    UdpSide host;
    ASSERT_EQ(host.Host(port, 4), QV_OK);
    UdpSide sender;
    const CPacketReader packet = udptool_Packet(StrayFrame(0x5A));
    // SendTo does not open a socket by itself; the identical call succeeds once OpenSocket has
    // run.
    EXPECT_EQ(sender.driver->SendTo(packet, "127.0.0.1", port), QV_NOTINITIALIZED) << "no socket yet";
    ASSERT_EQ(sender.driver->OpenSocket(nullptr), QV_OK);
    ASSERT_EQ(sender.driver->SendTo(packet, "127.0.0.1", port), QV_OK);
    ASSERT_TRUE(PumpUntil([&] { return host.handler.strays.size() == 1; }, {&host}));
    EXPECT_EQ(host.handler.strays[0].bytes, udptool_Bytes(packet));
    EXPECT_EQ(host.handler.strays[0].address, (std::vector<std::uint8_t>{127, 0, 0, 1}));
    EXPECT_EQ(host.handler.strays[0].port, sender.driver->GetBoundAddress().port);
    EXPECT_EQ(sender.driver->SendTo(packet, "1.2.3", port), QV_ERROR);
}

// The valid stray is sent last, so its arrival shows that the listen thread got past everything
// before it. Waiting for exactly one stray also shows that none of the bad datagrams was handed to
// the handler as one.
TEST(UdpQueryThreads, BadDatagramsDoNotStopTheListenThread) {
    const std::uint16_t port = FreeUdpPort();
    UdpSide host;
    ASSERT_EQ(host.Host(port, 4), QV_OK);
    RawPeer peer;
    ASSERT_TRUE(peer.Send({}, port));
    ASSERT_TRUE(peer.Send(UdpBytes(9000, 0xEE), port));
    ASSERT_TRUE(peer.Send(udptool_WriteHeaderOnly(7), port));
    ASSERT_TRUE(peer.Send(udptool_WriteHeaderOnly(6), port));
    // A truncated request reads as nothing, not as a zero GUID and bandwidth.
    UdpBytes cut = udptool_WriteConnRequest(kTestGuid, 1000);
    cut.resize(cut.size() - 3);
    ASSERT_TRUE(peer.Send(cut, port));
    ASSERT_TRUE(peer.Send(StrayFrame(0x33), port));
    ASSERT_TRUE(PumpUntil([&] { return host.handler.strays.size() == 1; }, {&host}));
    EXPECT_EQ(host.handler.strays[0].bytes, StrayFrame(0x33));
    // Only the 9000-byte datagram counts as oversized; the empty, header-only and truncated ones
    // are discarded without touching this counter.
    EXPECT_EQ(host.driver->GetOversizedCount(), 1u);
    EXPECT_TRUE(host.driver->IsListening());
    EXPECT_EQ(host.driver->GetConnectionCount(), 0u);
    UdpBytes answer;
    EXPECT_FALSE(peer.Receive(&answer, 100)) << "none of it is answered";
}

TEST(UdpQueryThreads, LocalAddressPrefersTheConfiguredIp) {
    // The setting is global to the process, so the old pointer is kept and put back at the end for
    // the tests that run afterwards.
    const char* const saved = cv::IP;
    cv::IP = "10.9.8.7";
    UdpSide side;
    char text[32];
    std::uint32_t port = 0;
    EXPECT_TRUE(side.driver->GetLocalAddress(text, sizeof(text), &port));
    EXPECT_STREQ(text, "10.9.8.7");
    // Until the side hosts, the port is reported as 0xFFFF; from then on it is the hosting port.
    EXPECT_EQ(port, 0xFFFFu);
    const std::uint16_t hostPort = FreeUdpPort();
    ASSERT_EQ(side.Host(hostPort, 2), QV_OK);
    EXPECT_TRUE(side.driver->GetLocalAddress(text, sizeof(text), &port));
    EXPECT_EQ(port, hostPort);
    // A query's own socket does not change the hosting port.
    ASSERT_EQ(side.driver->StartQuery(""), QV_OK);
    EXPECT_TRUE(side.driver->GetLocalAddress(text, sizeof(text), &port));
    EXPECT_EQ(port, hostPort);
    side.driver->EndQuery();

    cv::IP = "";
    EXPECT_TRUE(side.driver->GetLocalAddress(text, sizeof(text), &port));
    // The address found here depends on the machine, so the test asks only that the text parses as
    // IPv4.
    std::uint8_t bytes[4];
    EXPECT_TRUE(os_ParseIPv4(text, bytes)) << text;
    cv::IP = saved;
}

TEST(UdpQueryThreads, SessionSlotsAndServiceRecord) {
    UdpSide side;
    ASSERT_EQ(side.driver->SetSessionName(u"A long way down"), QV_OK);
    // Room for five units holds four characters and the terminator, so "A long way down" is cut to
    // "A lo" and the call still returns QV_OK.
    char16_t name[5];
    ASSERT_EQ(side.driver->GetSessionName(name, 5), QV_OK);
    EXPECT_EQ(std::u16string(name), u"A lo");
    side.driver->SetSessionFlag(1);
    side.driver->SetSessionValue(99);
    std::uint8_t flag = 0;
    std::uint8_t value = 0;
    side.driver->GetSessionFlag(&flag);
    side.driver->GetSessionValue(&value);
    EXPECT_EQ(flag, 1u);
    EXPECT_EQ(value, 99u);

    NetService* services = nullptr;
    ASSERT_EQ(side.mgr.GetServiceList(&services), QV_OK);
    ASSERT_NE(services, nullptr);
    EXPECT_STREQ(services->name, "Internet TCP/IP");
    EXPECT_EQ(services->handle, side.driver->GetServiceIdentity());
    EXPECT_EQ(services->one, 1u);
    EXPECT_EQ(side.mgr.SelectService(services->handle), QV_OK);
    // The handle is read from the list for SelectService, so the list is freed after that call.
    side.mgr.FreeServiceList(services);
}
