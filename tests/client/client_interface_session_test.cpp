// The client interface in a local game: the session's answers once the
// server gave the client its id, and a game message reaching the server's
// game module bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "client/interface/client_interface.h"
#include "net/messages/message_factory.h"
#include "qv_message.h"
#include "tests/client/support/remote_session.h"
#include "tests/client/support/session_fixture.h"
#include "tests/server/support/scripted_server.h"

namespace {

// Plays whole sessions through the client interface and checks both its answers and what reaches
// the other end. The first fixture starts a local game against a scripted server and runs one
// frame, so its tests find a connected client and a loaded world. The second connects to a UDP
// test host and reads what was sent from the host's list of received messages. Sent messages are
// checked only after a frame or a pump has run.
class ClientInterfaceInALocalGame : public SessionFixture {
protected:
    void SetUp() override {
        SetUpSession(true);
        // The script has to let players in before the start, and the frame after it brings the
        // session to the point where the tests can ask for the client id.
        LetPlayersIn(server_);
        ASSERT_EQ(Start(Request(STARTGAME_LOCAL, "worlds\\box")), QV_OK);
        ASSERT_EQ(Frame(), QV_OK);
    }
    ScriptedServer server_;
    IQVClient& client_ = cl_GetClientInterface();
};

TEST_F(ClientInterfaceInALocalGame, TheSessionAnswersOnceTheIdCame) {
    std::uint32_t id = 0xFFFF;
    ASSERT_EQ(client_.GetLocalClientID(&id), QV_OK);
    EXPECT_EQ(id, Session()->GetClientId());
    std::uint32_t mode = 0;
    EXPECT_EQ(client_.GetGameMode(&mode), QV_OK);
    EXPECT_EQ(mode, static_cast<std::uint32_t>(STARTGAME_LOCAL));
    std::uint8_t local = 0;
    EXPECT_EQ(client_.GetClientShellFlag(&local), QV_OK);
    EXPECT_EQ(local, 1u);
    EXPECT_TRUE(client_.IsConnected());

    EXPECT_EQ(client_.Disconnect(), QV_OK);
    EXPECT_FALSE(client_.IsConnected());
    EXPECT_EQ(client_.GetLocalClientID(&id), QV_NOTCONNECTED);
    // The refused call still writes its output: the id read before the disconnect is replaced by
    // 0, so no old id is left behind.
    EXPECT_EQ(id, 0u);
}

// The user pointer is the test's int, raised once for each polygon reported. Three points are the
// least a polygon can have.
bool CountPolygon(std::uint32_t count, const QVVector*, const QVVector*, PolyHandle, void* user) {
    EXPECT_GE(count, 3u);
    ++*static_cast<int*>(user);
    return true;
}

TEST_F(ClientInterfaceInALocalGame, TheLoadedWorldAnswersBoxAndPolygonQueries) {
    ASSERT_TRUE(Session()->IsWorldLoaded());
    std::vector<CQVObject*> seen;
    const QVVector centre;
    const QVVector half(10000.0f, 10000.0f, 10000.0f);
    // The lambda captures nothing; the list it fills comes in through the user pointer. The box
    // may hold other objects too, so the test looks for the world model among them and not for an
    // exact count.
    ASSERT_EQ(client_.FindObjectsInBox(
                  &centre, &half,
                  [](CQVObject* object, void* user) { static_cast<std::vector<CQVObject*>*>(user)->push_back(object); },
                  &seen),
              QV_OK);
    CQVObject* const world = client_.GetMainWorldModel();
    ASSERT_NE(world, nullptr);
    EXPECT_NE(std::find(seen.begin(), seen.end(), world), seen.end());
    int polygons = 0;
    EXPECT_EQ(client_.FindWorldModelPolygons(world, &centre, 10000.0f, 0, nullptr, &CountPolygon, &polygons), QV_OK);
    EXPECT_GT(polygons, 0);
}

TEST_F(ClientInterfaceInALocalGame, AGameMessageReachesTheServerGameBitForBit) {
    std::vector<std::uint32_t> received;
    std::uint32_t size = 0;
    // The reads must repeat the widths and order of the writes below, 16, 5 and 32 bits, because
    // one wrong width would shift every value after it.
    server_.On("OnMessage", [&](const TestServerCall& call, std::uintptr_t*) {
        size = call.message->Size();
        received.push_back(call.message->ReadBits(16));
        received.push_back(call.message->ReadBits(5));
        received.push_back(call.message->ReadBits(32));
        return false;
    });
    IQVMessageWriter* const writer = CreateClientMessageWriter();
    ASSERT_NE(writer, nullptr);
    writer->AddRef();
    writer->WriteBits(0xBEEF, 16);
    // The 5-bit value makes the next one start at bit 21, off any byte boundary, so the 32-bit
    // value survives only if bits are packed and unpacked exactly.
    writer->WriteBits(0x15, 5);
    writer->WriteBits(0x89ABCDEF, 32);
    // A reader of count 0: the call's own reference is the only one, so
    // the call frees it.
    IQVMessageReader* const message = writer->Read();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(client_.SendToServer(message, 1), QV_OK);
    // The writer goes before the frame runs, so the message cannot depend on it from here on.
    writer->Release();
    ASSERT_EQ(Frame(), QV_OK);
    // 16 + 5 + 32 = 53: the size counts bits and is not rounded up to the 56 of whole bytes.
    EXPECT_EQ(size, 53u);
    EXPECT_EQ(received, (std::vector<std::uint32_t>{0xBEEF, 0x15, 0x89ABCDEF}));

    EXPECT_EQ(client_.SendToServer(nullptr, 1), QV_INVALIDPARAMS);
}

class ClientInterfaceRemote : public RemoteSession {
protected:
    IQVClient& client_ = cl_GetClientInterface();
};

TEST_F(ClientInterfaceRemote, ADatagramToTheServersAddressGoesOverTheSessionsConnection) {
    // The host's end of the connection, kept to compare with the sender of the message below.
    CNetConn* const toClient = StartAndAccept(HostAndRequest(Remote::kConnect));
    ASSERT_NE(toClient, nullptr);
    std::uint8_t address[4] = {};
    std::uint16_t port = 0;
    ASSERT_EQ(client_.GetServerIPAddress(address, &port), QV_OK);
    EXPECT_EQ(address[0], 127u);
    EXPECT_EQ(port, host_->Port());

    IQVMessageWriter* const writer = CreateClientMessageWriter();
    ASSERT_NE(writer, nullptr);
    writer->AddRef();
    // The first 8 bits arrive as the message's id, so the host's body starts at the 16-bit value.
    writer->WriteBits(0x77, 8);
    writer->WriteBits(0x1234, 16);
    EXPECT_EQ(client_.SendTo(writer->Read(), "127.0.0.1", host_->Port()), QV_OK);
    writer->Release();
    // Counted before the pump, so the loop below looks only at messages that arrived during it.
    const std::size_t before = host_->ReceivedMessages().size();
    ASSERT_TRUE(PumpUntil([&] {
        for (const UdpTestHost::Received& m : host_->ReceivedMessages()) {
            if (m.id == 0x77) return true;
        }
        return false;
    }));
    for (std::size_t i = before; i < host_->ReceivedMessages().size(); ++i) {
        UdpTestHost::Received m = host_->ReceivedMessages()[i];
        if (m.id != 0x77) continue;
        EXPECT_EQ(m.from, toClient) << "over the connection, not as a datagram";
        EXPECT_EQ(m.body.ReadBits(16), 0x1234u);
    }
    // Only the result code is checked; the CRC itself is compared with nothing.
    std::uint32_t crc = 1;
    EXPECT_EQ(client_.GetWorldAssetCRC(&crc), QV_OK);
}

}  // namespace
