// The client interface in a local game: the session's answers once the
// server gave the client its id, and a game message reaching the server's
// game module bit for bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "client/interface/client_interface.h"
#include "net/messages/message_factory.h"
#include "qv_message.h"
#include "tests/client/support/session_fixture.h"
#include "tests/server/support/scripted_server.h"

namespace {

class ClientInterfaceInALocalGame : public SessionFixture {
protected:
    void SetUp() override {
        SetUpSession(true);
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
    EXPECT_EQ(id, 0u);
}

TEST_F(ClientInterfaceInALocalGame, AGameMessageReachesTheServerGameBitForBit) {
    std::vector<std::uint32_t> received;
    std::uint32_t size = 0;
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
    writer->WriteBits(0x15, 5);
    writer->WriteBits(0x89ABCDEF, 32);
    // A reader of count 0: the call's own reference is the only one, so
    // the call frees it.
    IQVMessageReader* const message = writer->Read();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(client_.SendToServer(message, 1), QV_OK);
    writer->Release();
    ASSERT_EQ(Frame(), QV_OK);
    EXPECT_EQ(size, 53u);
    EXPECT_EQ(received, (std::vector<std::uint32_t>{0xBEEF, 0x15, 0x89ABCDEF}));

    EXPECT_EQ(client_.SendToServer(nullptr, 1), QV_INVALIDPARAMS);
}

}  // namespace
