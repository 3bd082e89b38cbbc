// Hostile peers against the driver on 127.0.0.1 with real sockets: floods,
// a peer that never acknowledges, many disconnects at once, session names
// no answer can carry, query floods and answers sent to the listen socket.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/manager/net_settings.h"
#include "net/udp/udp_frame.h"
#include "net/udp/udp_test_support.h"
#include "support/print_capture.h"

namespace {

// A raw peer the host accepted.
std::unique_ptr<RawPeer> Connected(std::uint16_t port) {
    // The host answers without being pumped, so the peer can be accepted before the host's handler
    // knows of it; callers pump until the connection shows up there. The checks are EXPECT because
    // ASSERT can only be used in functions returning void, so a peer comes back even when a check
    // fails.
    auto peer = std::make_unique<RawPeer>();
    UdpUnconnected answer;
    EXPECT_TRUE(peer->Send(udptool_WriteConnRequest(kTestGuid, 0), port));
    EXPECT_TRUE(peer->ReceiveMessage(&answer, 10000));
    EXPECT_TRUE(answer.accepted);
    return peer;
}

// Packs count tiny guaranteed messages into one frame, which makes the message count grow much
// faster than the bytes. The numbers must follow on from 1 without a gap, or the host would hold
// the frames back instead of delivering them.
UdpBytes OneBitFlood(std::uint32_t number, std::uint32_t count) {
    UdpToolFrame frame;
    frame.guaranteed = true;
    frame.frameNumber = number;
    frame.guaranteedMessages.assign(count, udptool_Message(1, 1));
    return udptool_WriteFrame(frame);
}

// The disconnect reasons a raw peer received, in order.
// Only the host's datagrams count: a port the system hands this peer may
// still get notices another test process sends to its earlier owner.
std::vector<std::uint32_t> NoticesAt(RawPeer& peer, std::uint32_t quietMs, std::uint16_t hostPort) {
    std::vector<std::uint32_t> reasons;
    UdpBytes bytes;
    UdpAddress from;
    // The wait starts anew with each datagram, so the loop ends only after quietMs with nothing
    // received. A caller must choose quietMs longer than any gap it still expects between notices.
    while (peer.Receive(&bytes, quietMs, &from)) {
        if (from.port != hostPort) continue;
        UdpFrame frame;
        if (udp_DecodeFrame(udptool_Packet(bytes), &frame) != UdpDecode::kOk) continue;
        if (frame.heartbeat.disconnect) reasons.push_back(frame.heartbeat.reason);
    }
    return reasons;
}

// Real sends and sleeps, with every notice's time per peer port and every
// sleep recorded. Sends come from both threads.
struct RecordingSeams {
    // Notes the time of each disconnect notice, by the port it goes to, and passes every datagram
    // on to the real send, whose result it returns. The lock covers only the bookkeeping and is
    // released before the send.
    static bool Send(void* context, OsSocket socket, const CPacketReader& datagram, const UdpAddress& to) {
        UdpFrame frame;
        if (udp_DecodeFrame(datagram, &frame) == UdpDecode::kOk && frame.heartbeat.disconnect) {
            auto* self = static_cast<RecordingSeams*>(context);
            std::lock_guard<std::mutex> guard(self->mutex);
            self->notices[to.port].push_back(os_GetTimeMS());
        }
        return udp_SendRaw(socket, datagram, to);
    }
    static void Sleep(void* context, std::uint32_t ms) {
        auto* self = static_cast<RecordingSeams*>(context);
        {
            // The lock ends before the real sleep; otherwise a notice sent meanwhile by the other
            // thread would wait for it and spoil the recorded times.
            std::lock_guard<std::mutex> guard(self->mutex);
            self->slept += ms;
        }
        sys_Sleep(ms);
    }
    // Starts from the default seams so that only send and sleep are replaced. The context is a
    // bare pointer to this object, which must therefore outlive the driver that uses it.
    UdpSeams Seams() {
        UdpSeams seams = udp_DefaultSeams();
        seams.send = &Send;
        seams.sleep = &Sleep;
        seams.context = this;
        return seams;
    }
    std::uint32_t Slept() {
        std::lock_guard<std::mutex> guard(mutex);
        return slept;
    }
    // Returns a copy made under the lock, so the caller can walk it while sends go on.
    std::map<std::uint16_t, std::vector<std::uint32_t>> Notices() {
        std::lock_guard<std::mutex> guard(mutex);
        return notices;
    }
    // Guards slept and notices, which both threads may touch.
    std::mutex mutex;
    std::uint32_t slept = 0;
    std::map<std::uint16_t, std::vector<std::uint32_t>> notices;
};

}  // namespace

TEST(UdpDriverBoundsThreads, AFloodingPeerIsRefusedWhileAnotherClientKeepsReceivingInOrder) {
    const std::uint16_t port = FreeUdpPort();
    UdpSide host;
    ASSERT_EQ(host.Host(port, 4), QV_OK);
    UdpSide client;
    ASSERT_EQ(client.Join(port), QV_OK);
    const std::unique_ptr<RawPeer> flooder = Connected(port);
    ASSERT_TRUE(PumpUntil([&] { return host.handler.connections.size() == 2; }, {&host}));

    // Far more than the host holds for one connection, while the host's
    // application takes nothing.
    const UdpConnLimits limits;
    constexpr std::uint32_t kPerFrame = 6500;
    // The division rounds down by less than one frame, so ten more frames exceed the limit by over
    // nine frames' worth. If the limit were 65000, this would give 10 + 10 = 20 frames with 130000
    // messages.
    const std::uint32_t frames = limits.maxHeldMessages / kPerFrame + 10;
    constexpr std::uint32_t kHonest = 200;
    for (std::uint32_t i = 0; i < frames; ++i) {
        ASSERT_TRUE(flooder->Send(OneBitFlood(i + 1, kPerFrame), port));
        // The honest messages go out between the flood frames, so both connections are busy at the
        // same time.
        if (i < kHonest) {
            ASSERT_TRUE(client.mgr.Send(Numbered(i), client.handler.connections[0], 1));
        }
        client.Pump();
        // A frame the socket dropped would stop the in-order flood.
        WaitUntilTaken(host.driver->GetSocket());
    }
    // Sends the rest if the flood took fewer than 200 frames, and does nothing otherwise.
    for (std::uint32_t i = frames; i < kHonest; ++i) {
        ASSERT_TRUE(client.mgr.Send(Numbered(i), client.handler.connections[0], 1));
    }
    WaitUntilTaken(host.driver->GetSocket());

    std::vector<std::uint32_t> honest;
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (const CPacketReader& packet : host.handler.packets) {
                // The flood's one-bit messages reach the same handler; the length tells the honest
                // ones apart.
                if (packet.GetLength() != Numbered(0).GetLength()) continue;
                CPacketReader copy(packet);
                // The number that Numbered wrote is read as the 24 bits after the first 8.
                copy.SetPosition(8);
                honest.push_back(copy.ReadBits(24));
            }
            // Cleared on each round so that no packet is counted twice.
            host.handler.packets.clear();
            // PumpUntil is given the host only, so the client has to be kept running from here.
            client.Pump();
            // Both must have happened: all honest messages in and the flooder dropped. A surplus
            // also ends the wait, and the exact count below then catches it.
            return honest.size() >= kHonest && !host.handler.disconnects.empty();
        },
        {&host}));
    ASSERT_EQ(host.handler.disconnects.size(), 1u);
    EXPECT_EQ(host.handler.disconnects[0].second, kDisconnectRefused);
    EXPECT_EQ(host.handler.connections.size(), 1u) << "the honest client stays";
    ASSERT_EQ(honest.size(), kHonest);
    for (std::uint32_t i = 0; i < kHonest; ++i) EXPECT_EQ(honest[i], i);
    const std::vector<std::uint32_t> reasons = NoticesAt(*flooder, 500, port);
    ASSERT_FALSE(reasons.empty());
    EXPECT_EQ(reasons[0], kDisconnectRefused);
}

TEST(UdpDriverBoundsThreads, OnePassHandsOnAtMostASliceOfEachConnection) {
    const std::uint16_t port = FreeUdpPort();
    UdpSide host;
    ASSERT_EQ(host.Host(port, 4), QV_OK);
    const std::unique_ptr<RawPeer> busy = Connected(port);
    const std::unique_ptr<RawPeer> quiet = Connected(port);
    ASSERT_TRUE(PumpUntil([&] { return host.handler.connections.size() == 2; }, {&host}));
    for (std::uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(busy->Send(OneBitFlood(i + 1, 6000), port));
    UdpToolFrame few;
    few.guaranteed = true;
    few.frameNumber = 1;
    few.guaranteedMessages.assign(5, udptool_Message(16, 3));
    ASSERT_TRUE(quiet->Send(udptool_WriteFrame(few), port));
    // Reads the count from the connection itself, since handing messages on would empty what is
    // being measured.
    auto held = [&](std::size_t i) { return static_cast<CUDPConn*>(host.handler.connections[i])->GetHeldMessages(); };
    // No side is pumped here, so the host's application takes nothing while the messages pile up
    // to 3 * 6000 + 5 = 18005. The sum is used because either peer may be first in the list.
    ASSERT_TRUE(PumpUntil([&] { return held(0) + held(1) == 3 * 6000 + 5; }, {}));

    const std::uint32_t slice = UdpDriverLimits().sliceMessages;
    std::map<CNetConn*, std::uint32_t> passes[2];
    // A pass ends when GetPacket returns false, even though the busy connection still holds
    // messages.
    for (auto& pass : passes) {
        CPacketReader packet;
        CNetConn* from = nullptr;
        while (host.mgr.GetPacket(&packet, &from)) ++pass[from];
    }
    std::vector<std::uint32_t> first;
    for (const auto& [connection, count] : passes[0]) first.push_back(count);
    // The map is ordered by pointer, which says nothing about who is who, so the counts are
    // sorted: the quiet peer's 5 come first, then the busy peer's slice.
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<std::uint32_t>{5, slice}));
    std::uint32_t second = 0;
    for (const auto& [connection, count] : passes[1]) second += count;
    // The quiet peer was emptied in the first pass, so this whole count belongs to the busy one.
    EXPECT_EQ(second, slice) << "the rest follows in the next passes";
}

// It echoes every time stamp, so the silence rule never fires, but it
// acknowledges nothing.
TEST(UdpDriverBoundsThreads, APeerThatNeverAcknowledgesIsDroppedAsTimedOutAndHearsOfIt) {
    ManualClock clock;
    const std::uint16_t port = FreeUdpPort();
    UdpSide host;
    ASSERT_EQ(host.Host(port, 4), QV_OK);
    const std::unique_ptr<RawPeer> peer = Connected(port);
    ASSERT_TRUE(PumpUntil([&] { return host.handler.connections.size() == 1; }, {&host}));
    CNetConn* const connection = host.handler.connections[0];
    std::vector<std::uint32_t> reasons;
    // Runs on the manual clock in steps of one second, so the long limit takes little real time.
    // The extra 5000 ms leave room for the drop to come a few steps late.
    for (std::uint32_t elapsed = 0; elapsed <= UdpConnLimits().maxUnackedMs + 5000 && host.handler.disconnects.empty();
         elapsed += 1000) {
        // Refused once the connection is stalled, until the update drops it.
        host.mgr.Send(Numbered(elapsed), connection, 1);
        host.Pump();
        // Leaves before the connection pointer is used again further down, since it must not be
        // touched after the drop.
        if (!host.handler.disconnects.empty()) break;
        UdpBytes bytes;
        while (peer->Receive(&bytes, 20)) {
            UdpFrame frame;
            if (udp_DecodeFrame(udptool_Packet(bytes), &frame) != UdpDecode::kOk) continue;
            if (frame.heartbeat.disconnect) reasons.push_back(frame.heartbeat.reason);
            if (!frame.hasStamp) continue;
            // Sends the host's stamp back and fills in no acknowledgement, so the host hears from
            // the peer while its own frames stay unconfirmed.
            UdpToolFrame echo;
            echo.heartbeat = true;
            echo.hasEcho = true;
            echo.echo = frame.stamp;
            ASSERT_TRUE(peer->Send(udptool_WriteFrame(echo), port));
        }
        // The echo has to be taken in before the clock moves, or the silence would grow by a step
        // that the peer did answer.
        WaitUntilTaken(host.driver->GetSocket());
        // Shows that silence is not the cause, so the drop below can only come from the
        // unacknowledged data, although it is given the same reason.
        ASSERT_FALSE(static_cast<CUDPConn*>(connection)->IsTimedOut());
        clock.AdvanceMs(1000);
    }
    ASSERT_EQ(host.handler.disconnects.size(), 1u);
    EXPECT_EQ(host.handler.disconnects[0].second, kDisconnectTimedOut);
    // The notice may have been read in the loop already; later ones are added behind it, so the
    // first entry stays the first received.
    for (const std::uint32_t reason : NoticesAt(*peer, 300, port)) reasons.push_back(reason);
    ASSERT_FALSE(reasons.empty());
    EXPECT_EQ(reasons[0], kDisconnectTimedOut);
}

// Nobody sleeps for a disconnect: a hundred dropped in one frame or by a
// shutdown cost the main thread nothing but the sends, and each peer still
// hears the notice four times, 100 ms apart.
TEST(UdpDriverBoundsThreads, AHundredDisconnectsSleepNowhereAndEveryPeerHearsFourNotices) {
    constexpr std::uint32_t kPeers = 100;
    for (const bool shutdown : {false, true}) {
        SCOPED_TRACE(shutdown ? "shutdown" : "dropped in one frame");
        const std::uint16_t port = FreeUdpPort();
        // Declared before the host so that it is destroyed after it; the driver keeps a pointer to
        // it.
        RecordingSeams seams;
        UdpSide host;
        // Set before hosting, so that the driver's sends and sleeps are recorded from the start.
        host.driver->SetSeams(seams.Seams());
        ASSERT_EQ(host.Host(port, kPeers), QV_OK);
        std::vector<std::unique_ptr<RawPeer>> peers;
        for (std::uint32_t i = 0; i < kPeers; ++i) peers.push_back(Connected(port));
        ASSERT_TRUE(PumpUntil([&] { return host.handler.connections.size() == kPeers; }, {&host}));

        if (shutdown) {
            // Term waits on the calling thread for the repeats. With four notices 100 ms apart the
            // bound below is 3 * 100 + 10 = 310 ms, while a wait for each peer would add up to 100
            // * 300 ms.
            host.driver->Term();
            // One wait for all of them, not one per peer.
            EXPECT_LE(seams.Slept(), (kUdpNoticeRepeats - 1) * kUdpNoticePauseMs + 10);
        } else {
            // A copy, because the handler's own list shrinks as connections are dropped.
            const std::vector<CNetConn*> connections = host.handler.connections;
            for (CNetConn* connection : connections) host.mgr.Disconnect(connection, kDisconnectRefused);
            // One pump removes all the connections, while the driver keeps their remaining notices
            // by itself and sends them during later pumps.
            host.Pump();
            EXPECT_EQ(seams.Slept(), 0u);
            EXPECT_EQ(host.driver->GetConnectionCount(), 0u);
            ASSERT_TRUE(PumpUntil([&] { return host.driver->GetPendingNoticeCount() == 0; }, {&host}));
            EXPECT_EQ(seams.Slept(), 0u);
        }
        const std::uint32_t reason = shutdown ? kDisconnectDriverShutdown : kDisconnectRefused;
        for (const auto& peer : peers) {
            // All notices have been sent by now, so a quiet time of 20 ms is enough although they
            // went out 100 ms apart. The comparison wants exactly four, all with the same reason.
            EXPECT_EQ(NoticesAt(*peer, 20, port), std::vector<std::uint32_t>(kUdpNoticeRepeats, reason)) << peer->Port();
        }
        const auto notices = seams.Notices();
        ASSERT_EQ(notices.size(), kPeers);
        for (const auto& [peerPort, times] : notices) {
            ASSERT_EQ(times.size(), kUdpNoticeRepeats) << peerPort;
            // Sends of a hundred at once put a few ms between the clock's
            // reading and the send.
            for (std::size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], kUdpNoticePauseMs - 10);
        }
    }
}

// The shutdown waits for the last notices to go; a peer that asks to join
// meanwhile must not get a connection that outlives the socket.
TEST(UdpDriverBoundsThreads, NoConnectionOutlivesTheShutdownThatClosedItsSocket) {
    const std::uint16_t port = FreeUdpPort();
    UdpSide host;
    ASSERT_EQ(host.Host(port, 4), QV_OK);
    // Without a connection to say goodbye to, Term would have no notices to wait for, and the
    // joiner would have hardly any time to get in.
    const std::unique_ptr<RawPeer> leaving = Connected(port);
    ASSERT_TRUE(PumpUntil([&] { return host.handler.connections.size() == 1; }, {&host}));
    RawPeer joiner;
    std::atomic<bool> stop{false};
    // Asks again every 5 ms, so that requests keep arriving during the whole shutdown.
    std::thread asking([&] {
        while (!stop.load()) {
            joiner.Send(udptool_WriteConnRequest(kTestGuid, 0), port);
            sys_Sleep(5);
        }
    });
    host.driver->Term();
    stop.store(true);
    // Joined before any check, because destroying a std::thread that is still joinable ends the
    // program.
    asking.join();
    EXPECT_EQ(host.driver->GetConnectionCount(), 0u);
    EXPECT_FALSE(host.driver->IsListening());
}

TEST(UdpDriverBoundsThreads, SessionNamesMustFitOneAnswer) {
    const std::u16string longest(kUdpLongestSessionName, u'n');
    const std::u16string tooLong(kUdpLongestSessionName + 1, u'n');
    UdpSide host;
    const std::uint16_t port = FreeUdpPort();
    // The refused call must leave nothing behind: the next one hosts on the same port and has to
    // succeed.
    EXPECT_EQ(host.Host(port, 4, tooLong.c_str()), QV_OVERFLOW);
    EXPECT_FALSE(host.driver->IsListening()) << "nothing is hosted";
    ASSERT_EQ(host.Host(port, 4, longest.c_str()), QV_OK);
    EXPECT_EQ(host.driver->SetSessionName(tooLong.c_str()), QV_OVERFLOW);

    RawPeer querier;
    ASSERT_TRUE(querier.Send(udptool_WriteQuery(kTestGuid, 3), port));
    UdpBytes bytes;
    ASSERT_TRUE(querier.Receive(&bytes, 10000));
    // Hosted with the longest name allowed, so this is the largest answer a name can cause.
    EXPECT_LE(bytes.size(), kUdpMaxDatagramBytes);
    UdpUnconnected answer;
    ASSERT_EQ(udp_ReadUnconnected(udptool_Packet(bytes), &answer), UdpParse::kOk);
    ASSERT_TRUE(answer.match);
    EXPECT_EQ(std::u16string(answer.name), longest) << "the refused name left the old one";
}

TEST(UdpDriverBoundsThreads, QueriesAndPingsFromOneAddressAreAnsweredUpToTheLimitEachSecond) {
    ManualClock clock;  // stands still: every datagram lands in one second
    const std::uint16_t port = FreeUdpPort();
    UdpSide host;
    ASSERT_EQ(host.Host(port, 4), QV_OK);
    const std::uint32_t limit = UdpDriverLimits().answersPerSecond;
    RawPeer flood;
    RawPeer samePlace;  // another port of the same address shares its limit
    RawPeer other(0, false, 2);
    // Counts until 200 ms of real time pass without an answer; the manual clock plays no part in
    // this wait.
    auto answers = [](RawPeer& peer) {
        std::uint32_t count = 0;
        UdpUnconnected message;
        while (peer.ReceiveMessage(&message, 200)) ++count;
        return count;
    };
    // Queries and pings alternate, so the result shows that both draw on one shared limit.
    for (std::uint32_t i = 0; i < 3 * limit; ++i) {
        ASSERT_TRUE(flood.Send(i % 2 ? udptool_WritePingRequest(i) : udptool_WriteQuery(kTestGuid, 1), port));
    }
    ASSERT_TRUE(samePlace.Send(udptool_WritePingRequest(1), port));
    ASSERT_TRUE(other.Send(udptool_WritePingRequest(1), port));
    WaitUntilTaken(host.driver->GetSocket());
    EXPECT_EQ(answers(flood), limit);
    EXPECT_EQ(answers(samePlace), 0u);
    EXPECT_EQ(answers(other), 1u) << "other addresses have their own share";
    // The flood sends three times the limit and loses two thirds, and the other port of that
    // address loses its one ping. With a limit of 10 that would be 20 + 1 = 21.
    EXPECT_EQ(host.driver->GetUnansweredCount(), 2 * limit + 1);

    clock.AdvanceMs(1000);
    ASSERT_TRUE(flood.Send(udptool_WriteQuery(kTestGuid, 1), port));
    WaitUntilTaken(host.driver->GetSocket());
    EXPECT_EQ(answers(flood), 1u) << "a new second, a new share";
}

TEST(UdpDriverBoundsThreads, EveryTypeTheListenSocketDoesNotTakeIsReportedInvalid) {
    // The setting is global to the process, so it is put back at the end for the tests that
    // follow.
    const std::int32_t savedDebug = cv::UDPDebug;
    cv::UDPDebug = 1;
    {
        PrintCapture prints;
        const std::uint16_t port = FreeUdpPort();
        UdpSide host;
        ASSERT_EQ(host.Host(port, 4), QV_OK);
        RawPeer peer;
        struct Case {
            std::uint32_t type;
            UdpBytes bytes;
        };
        const Case cases[] = {
            {UDP_QUERY_RESPONSE, udptool_WriteQueryResponse(u"Hall", 1, 0, 0)},
            {UDP_QUERY_RESPONSE, udptool_WriteQueryMismatch()},
            {UDP_CONN_RESPONSE, udptool_WriteConnResponse(true, false)},
            {UDP_CONN_RESPONSE, udptool_WriteHeaderOnly(UDP_CONN_RESPONSE)},
            {6, udptool_WriteHeaderOnly(6)},
            {7, udptool_WriteHeaderOnly(7)},
        };
        // Counts the expected copies of each line. The type is all that differs in the text, so
        // the two query responses share one line with count 2, as do the two connection responses,
        // while 6 and 7 have one each.
        std::map<std::string, std::size_t> expected;
        for (const Case& c : cases) {
            ASSERT_TRUE(peer.Send(c.bytes, port));
            ++expected["UDP: Got invalid unconnected message " + std::to_string(c.type) + " from 127.0.0.1:" +
                       std::to_string(peer.Port())];
        }
        auto allPrinted = [&] {
            for (const auto& [line, count] : expected) {
                // The match is exact, so a line printed too often fails as well as one that is
                // missing.
                if (prints.Count(line) != count) return false;
            }
            return true;
        };
        // No side is pumped, as the lines come without the host's main loop. The result is ignored
        // because the loop below names each line whose count is wrong.
        PumpUntil(allPrinted, {}, 5000);
        for (const auto& [line, count] : expected) EXPECT_EQ(prints.Count(line), count) << line;
        UdpBytes answer;
        EXPECT_FALSE(peer.Receive(&answer, 100)) << "none of it is answered";
    }
    cv::UDPDebug = savedDebug;
}
