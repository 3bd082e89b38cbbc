// The server's messages as the client's handlers read them, in a local game
// and over UDP on 127.0.0.1: the join says the world is ready once, the
// join's values, the sky and the unload arrive, the game's messages keep
// exactly their bits, and content transfer's list reaches the client's
// content manager, whose answer reaches the server's.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/console/client_console.h"
#include "core/console/console_state.h"
#include "files/manager/file_mgr.h"
#include "net/messages/message_factory.h"
#include "net/messages/message_ids.h"
#include "net/packets/packet_writer.h"
#include "net/transfer/client_content_mgr.h"
#include "qv_content_transfer.h"
#include "qv_message.h"
#include "server/clients/client_handlers.h"
#include "server/console/server_console_state.h"
#include "server/interface/server_interface.h"
#include "server/manager/server_services.h"
#include "tests/client/support/hosted_server_session.h"
#include "tools/archive/archive_writer.h"

namespace {

int g_worldReadyCount = 0;

std::int32_t CountWorldReady(CServerMgr& server, CPacketReader& message, CServerClient* client) {
    ++g_worldReadyCount;
    return sm_HandleWorldReady(server, message, client);
}

// 19 bits: not a whole number of bytes, so padding would show.
IQVMessageReader* GameMessage() {
    CPacketWriter writer;
    writer.WriteBits(0x1234, 16);
    writer.WriteBits(5, 3);
    CPacketReader packet;
    packet.FromWriter(writer);
    IQVMessageReader* const reader = CreateServerMessageReader(packet);
    if (reader) reader->AddRef();
    return reader;
}

struct ServerContentEvents final : IServerContentTransferNotify {
    void OnProgress(CServerClient*, const char*, std::uint32_t, std::uint32_t, float) override {}
    void OnFileSent(CServerClient*, const char*, std::uint32_t, float) override {}
    void OnListSent(CServerClient* client) override { listSent.push_back(client); }
    void OnClientDone(CServerClient* client) override { done.push_back(client); }
    void OnStatus(CServerClient*, std::uint32_t code) override { statuses.push_back(code); }
    std::vector<CServerClient*> listSent;
    std::vector<CServerClient*> done;
    std::vector<std::uint32_t> statuses;
};

struct ClientContentEvents final : IClientContentTransferNotify {
    void OnProgress(const char*, std::uint32_t, std::uint32_t, float) override {}
    void OnFileReceived(const char*, std::uint32_t, float) override {}
    void OnStarting(std::uint64_t, std::uint32_t count) override { starting.push_back(count); }
    void OnAllDone() override { ++allDone; }
    void OnStatus(std::uint32_t code, const char16_t*) override { statuses.push_back(code); }
    std::vector<std::uint32_t> starting;
    int allDone = 0;
    std::vector<std::uint32_t> statuses;
};

// The same server messages over the in-process link of a local game and
// over UDP to a remote session of a hosted server.
enum class Route { kLocal, kUdp };

class ServerMessageRoutes : public HostedServerSession, public ::testing::WithParamInterface<Route> {
protected:
    void SetUp() override {
        g_worldReadyCount = 0;
        if (GetParam() == Route::kUdp) {
            HostedServerSession::SetUp();
            return;
        }
        SetUpSession(true);
        LetPlayersIn(game_);
    }
    void TearDown() override {
        if (IQVServerContentTransfer* const transfer = sm_GetServerContentTransfer()) transfer->SetNotify(nullptr, 0);
        GetClientContentMgr().SetNotify(nullptr, 0);
        HostedServerSession::TearDown();
    }
    // Until the player is in the server's world and the client has loaded it,
    // the server's handler of CTS_WORLD_READY counting.
    bool Join() {
        if (GetParam() == Route::kUdp) {
            server_->SetMessageHandler(CTS_WORLD_READY, CountWorldReady);
            return JoinOverUdp();
        }
        if (Start(Request(STARTGAME_LOCAL, "worlds\\box")) != QV_OK || !g_pServerMgr) return false;
        g_pServerMgr->SetMessageHandler(CTS_WORLD_READY, CountWorldReady);
        return Run([&] { return ThePlayer() && ThePlayer()->state == kClientInWorld && Session()->IsWorldLoaded(); });
    }
    // A local game's frame runs its server too.
    bool OneFrame() { return server_ ? Step() : Frame() == QV_OK; }
    bool Run(const std::function<bool()>& done) {
        for (int i = 0; i < 1000 && !done(); ++i) {
            if (!OneFrame()) return false;
        }
        return done();
    }
    bool Frames(int count) {
        for (int i = 0; i < count; ++i) {
            if (!OneFrame()) return false;
        }
        return true;
    }
    static CServerClient* ThePlayer() {
        return g_pServerMgr && g_pServerMgr->GetClients().count == 1 ? g_pServerMgr->GetClients().First() : nullptr;
    }
};

// However many frames the client runs in the world, it said so once.
TEST_P(ServerMessageRoutes, TheJoinSaysTheWorldIsReadyExactlyOnce) {
    ASSERT_TRUE(Join());
    ASSERT_TRUE(Frames(40));
    EXPECT_EQ(g_worldReadyCount, 1);
    EXPECT_EQ(ThePlayer()->state, kClientInWorld);
}

// What the join sends lands where it belongs; the sky's transform follows
// the updates, and leaving the world unloads the client's.
TEST_P(ServerMessageRoutes, TheJoinTheSkyAndTheUnloadArrive) {
    game_.On("OnAddClient", [](const TestServerCall& call, std::uintptr_t*) {
        con_SetVarString(sm_GetServerConsole()->GetConsoleState(), "HostRules", "last crate standing");
        EXPECT_EQ(sm_FinishClientConnect(call.client), QV_OK);
        return false;
    });
    ASSERT_TRUE(Join());
    CServerClient* const player = ThePlayer();
    EXPECT_EQ(Session()->GetClientId(), player->id);
    ASSERT_NE(player->controlledObject, nullptr);
    // Sent as the player enters the world, so it may still be on its way.
    EXPECT_TRUE(Run([&] { return Session()->GetOwnObjectId() == player->controlledObject->objectId; }))
        << Session()->GetOwnObjectId();
    ConsoleVar* const copied = con_FindVar(&manager_->GetServerConsole(), "HostRules");
    ASSERT_NE(copied, nullptr);
    EXPECT_STREQ(copied->value, "last crate standing");
    EXPECT_EQ(con_FindVar(con_GetClientConsole(), "HostRules"), nullptr);

    QVRigidTransform sky;
    sky.pos = QVVector(12.5f, -3.0f, 800.25f);
    sky.rot = quat_FromEuler(0.25f, 1.0f, 0.0f);
    ASSERT_EQ(sm_GetServerInterface().SetSkyTransform(&sky), QV_OK);
    const SkyTransform& seen = manager_->GetSkyTransform();
    EXPECT_TRUE(Run([&] { return seen.pos == sky.pos; }));
    EXPECT_EQ(seen.rotation, sky.rot);

    g_pServerMgr->ClientExitWorld(*player);
    EXPECT_TRUE(Run([&] { return !Session()->IsWorldLoaded(); }));
    EXPECT_EQ(Session()->GetOwnObjectId(), 0xFFFF);
}

// The game's own messages, to one client and to all, reach the client's
// game as readers of exactly the bits the server's game wrote.
TEST_P(ServerMessageRoutes, TheGamesMessagesArriveAsExactlyTheirBits) {
    ASSERT_TRUE(Join());
    struct Seen {
        std::uint32_t size;
        std::uint32_t first;
        std::uint32_t tail;
    };
    std::vector<Seen> shell;
    std::vector<Seen> sfx;
    const auto keep = [](std::vector<Seen>& into) {
        return [&into](const TestClientCall& call, std::uintptr_t*) {
            const std::uint32_t size = call.message->Size();
            const std::uint32_t first = call.message->ReadBits(16);
            into.push_back({size, first, call.message->ReadBits(3)});
            return false;
        };
    };
    script_.On("OnMessage", keep(shell));
    script_.On("OnSFXMessage", keep(sfx));

    IQVServer& api = sm_GetServerInterface();
    IQVMessageReader* const message = GameMessage();
    ASSERT_NE(message, nullptr);
    ASSERT_EQ(api.SendToClient(message, ThePlayer(), 1), QV_OK);
    ASSERT_EQ(api.SendToClient(message, nullptr, 1), QV_OK);
    ASSERT_EQ(api.SendSFXMessage(message, 1), QV_OK);
    message->Release();

    ASSERT_TRUE(Run([&] { return shell.size() >= 2 && !sfx.empty(); }));
    ASSERT_TRUE(Frames(5));
    ASSERT_EQ(shell.size(), 2u);
    ASSERT_EQ(sfx.size(), 1u);
    shell.push_back(sfx[0]);
    for (const Seen& seen : shell) {
        EXPECT_EQ(seen.size, 19u);
        EXPECT_EQ(seen.first, 0x1234u);
        EXPECT_EQ(seen.tail, 5u);
    }
}

// The server's archive list reaches the client's content manager; it has
// every archive already and says so, which reaches the server's.
TEST_P(ServerMessageRoutes, TheContentListReachesTheClientAndItsAnswerTheServer) {
    CArchiveWriter writer;
    std::string error;
    ASSERT_TRUE(writer.AddMember("data.bin", std::vector<std::uint8_t>(3000, 7), false, &error)) << error;
    writer.SetFlags(false, true);
    std::uint8_t id[16];
    for (std::uint8_t i = 0; i < 16; ++i) id[i] = static_cast<std::uint8_t>(0x50 + i);
    writer.SetId(id);
    const std::string path = folder_.Disk("offered.qvar");
    ASSERT_TRUE(writer.WriteToFile(path, &error)) << error;
    ASSERT_NE(GetFileMgr().AddTree(path.c_str()), nullptr);

    ASSERT_TRUE(Join());
    IQVServerContentTransfer* const transfer = sm_GetServerContentTransfer();
    ASSERT_NE(transfer, nullptr);
    ASSERT_EQ(transfer->PrepareFiles(false), QV_OK);
    ServerContentEvents serverEvents;
    ClientContentEvents clientEvents;
    ASSERT_EQ(transfer->SetNotify(&serverEvents, 0xFFFFFFFFu), QV_OK);
    GetClientContentMgr().SetNotify(&clientEvents, 0xFFFFFFFFu);

    ASSERT_EQ(transfer->SendFileList(ThePlayer()), QV_OK);
    ASSERT_TRUE(Run([&] { return !serverEvents.done.empty(); }));
    ASSERT_TRUE(Frames(5));

    bool listed = false;
    for (const ArchiveRecord& record : GetClientContentMgr().GetOffered()) {
        listed = listed || std::string(record.path) == "offered.qvar";
    }
    EXPECT_TRUE(listed);
    EXPECT_EQ(clientEvents.starting, std::vector<std::uint32_t>{0u}) << "nothing to download";
    EXPECT_EQ(clientEvents.allDone, 1);
    EXPECT_TRUE(clientEvents.statuses.empty());
    EXPECT_EQ(serverEvents.listSent, std::vector<CServerClient*>{ThePlayer()});
    EXPECT_EQ(serverEvents.done, std::vector<CServerClient*>{ThePlayer()});
    EXPECT_TRUE(serverEvents.statuses.empty());
}

INSTANTIATE_TEST_SUITE_P(Session, ServerMessageRoutes, ::testing::Values(Route::kLocal, Route::kUdp),
                         [](const auto& info) { return info.param == Route::kUdp ? "Udp" : "Local"; });

}  // namespace
