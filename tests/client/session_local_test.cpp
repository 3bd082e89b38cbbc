// Local and hosted games: the session's own server, connected over the
// in-process link before StartShell returns and living exactly as long as
// the session; the world the server sends, taken over from the server's;
// "UpdateServer" 0; and the server's two ways back into the session.
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include "client/client_settings.h"
#include "core/console/client_console.h"
#include "core/console/console_exec.h"
#include "files/file_tables/server_file_mgr.h"
#include "net/file_ids/file_id_table.h"
#include "net/manager/local_driver.h"
#include "net/messages/message_ids.h"
#include "net/packets/packet_writer.h"
#include "net/udp/udp_driver.h"
#include "server/clients/client_states.h"
#include "server/manager/local_client.h"
#include "support/report_watch.h"
#include "tests/client/support/session_fixture.h"
#include "tests/server/support/scripted_server.h"
#include "world/parts/world_client_bsp.h"

namespace {

constexpr std::uint16_t kWorldFileId = 3;

class LocalGame : public SessionFixture {
protected:
    void SetUp() override {
        SetUpSession(true);
        LetPlayersIn(server_);
    }
    void TearDown() override {
        cv::UpdateServer = 1;
        SessionFixture::TearDown();
    }

    // The server's record of its one client.
    static CServerClient* Player() {
        return g_pServerMgr && g_pServerMgr->GetClients().count == 1 ? g_pServerMgr->GetClients().First() : nullptr;
    }
    // The server sends its player the world once more.
    static void ServerSendsTheWorldAgain() {
        ASSERT_NE(Player(), nullptr);
        sm_StartClientWorldLoad(*g_pServerMgr, *Player());
    }
    // A world the server itself would never name, sent over the in-process
    // link as the server sends.
    void SendLoadWorld(const char* name) {
        ASSERT_TRUE(GetFileIDTable().SetEntry(name, kWorldFileId));
        auto* const link = static_cast<CLocalDriver*>(g_pServerMgr->FindLocalDriver());
        ASSERT_NE(link, nullptr);
        CPacketWriter writer;
        writer.WriteBits(STC_LOAD_WORLD, 8);
        writer.WriteBits64(std::bit_cast<std::uint64_t>(2.0), 64);
        writer.WriteBits(kWorldFileId, 16);
        CPacketReader packet;
        packet.FromWriter(writer);
        ASSERT_TRUE(link->SendPacket(packet, link->GetConnection(), 1));
    }
    void SendUnloadWorld() {
        auto* const link = static_cast<CLocalDriver*>(g_pServerMgr->FindLocalDriver());
        ASSERT_NE(link, nullptr);
        CPacketWriter writer;
        writer.WriteBits(STC_UNLOAD_WORLD, 8);
        CPacketReader packet;
        packet.FromWriter(writer);
        ASSERT_TRUE(link->SendPacket(packet, link->GetConnection(), 1));
    }
    // A local game in the box world, its world loaded on the client: the
    // server sends it in the first frame.
    void StartInWorld() {
        ASSERT_EQ(Start(Request(STARTGAME_LOCAL, "worlds\\box")), QV_OK);
        ASSERT_EQ(Frame(), QV_OK);
        ASSERT_NE(Session(), nullptr);
        ASSERT_TRUE(Session()->IsWorldLoaded());
    }
    // The game starts another local game whenever it leaves a world (at
    // most twice); restarts_ holds what each start gave.
    void StartAgainOnExitWorld() {
        script_.On("OnExitWorld", [this](const TestClientCall&, std::uintptr_t*) {
            if (restarts_.size() < 2) restarts_.push_back(Start(Request(STARTGAME_LOCAL, "worlds\\box")));
            return false;
        });
    }

    // The name the server knows its world by.
    static const char* ServerWorldName() { return g_pServerMgr->GetCurrentWorldFile()->GetName(); }
    // The session took the server's world over, without asking the game
    // first (it is local), and the game entered it once.
    void ExpectTheServersWorldEntered() {
        ASSERT_NE(Session(), nullptr);
        EXPECT_TRUE(Session()->IsWorldLoaded());
        CWorldClientBSP& world = world_GetClientBSP();
        EXPECT_EQ(world.IsInherited(), 1);
        EXPECT_STREQ(world.GetWorldName(), ServerWorldName());
        EXPECT_NE(cl_GetMainWorldModel(), nullptr);
        EXPECT_EQ(script_.CountOf("PreLoadWorld"), 0u);
        EXPECT_EQ(script_.CountOf("OnEnterWorld"), 1u);
    }

    ScriptedServer server_;
    std::vector<QVResult> restarts_;
};

// A local game: the server runs the named world and listens on "local",
// and the client's "local" driver is connected to it before StartShell
// returns. The connect data is the first thing the server can read.
TEST_F(LocalGame, ALocalGameIsConnectedBeforeStartShellReturns) {
    const std::vector<std::uint8_t> data = {7, 8, 9};
    StartGameRequest request = Request(STARTGAME_LOCAL, "worlds\\box");
    request.connectData = data.data();
    request.connectDataLength = 3;
    const char gameInfo[] = "game info";
    request.gameInfo = gameInfo;
    request.gameInfoLength = sizeof(gameInfo);
    PrintCapture prints;
    ASSERT_EQ(Start(request), QV_OK);
    CClientShell* const session = Session();
    ASSERT_NE(session, nullptr);
    EXPECT_NE(session->GetConnection(), nullptr);
    EXPECT_TRUE(session->IsLocal());
    EXPECT_FALSE(session->IsHost());
    EXPECT_EQ(session->GetDriver(), Net().FindDriver("local"));
    ASSERT_NE(g_pServerMgr, nullptr);
    EXPECT_EQ(session->GetLocalServer(), g_pServerMgr);
    EXPECT_TRUE(g_pServerMgr->IsWorldRunning());
    EXPECT_EQ(g_pServerMgr->GetGameInfoLength(), sizeof(gameInfo));
    EXPECT_EQ(g_pServerMgr->GetTakenDriver(), nullptr);
    EXPECT_EQ(prints.Count("Connecting locally"), 1u);
    EXPECT_EQ(prints.Count("Listening on driver: local"), 1u);

    // The server's frame takes the connection, and the data as the game's
    // connect data of its local client.
    ASSERT_EQ(Frame(), QV_OK);
    CServerClient* const player = Player();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->IsLocal());
    EXPECT_EQ(server_.CountOf("OnAddClient"), 1u);
    ASSERT_EQ(player->GetClientDataSize(), data.size());
    EXPECT_EQ(std::vector<std::uint8_t>(player->GetClientData(), player->GetClientData() + data.size()), data);

    // The server goes with its session, and with it the way back in.
    manager_->EndShell();
    EXPECT_EQ(g_pServerMgr, nullptr);
    EXPECT_EQ(Net().FindDriver("local"), nullptr);
    EXPECT_EQ(server_.CountOf("OnEndWorld"), 1u);
    script_.Clear();
    sm_PrepareLocalClientForWorldLoad();
    EXPECT_EQ(script_.CountOf("OnExitWorld"), 0u);
}

// The world reaches the session through the server's own messages in the
// frame that lets the player in: the client takes the server's world over,
// answers that it is ready, and the server puts the player in the world.
TEST_F(LocalGame, TheSessionsWorldComesFromTheServer) {
    ASSERT_EQ(Start(Request(STARTGAME_LOCAL, "worlds\\box")), QV_OK);
    ASSERT_EQ(Frame(), QV_OK);
    ExpectTheServersWorldEntered();
    CServerClient* const player = Player();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->state, kClientInWorld);
    EXPECT_NE(player->controlledObject, nullptr);
    // The client's answer arrives with the next frame.
    EXPECT_EQ(player->worldReady, 0u);
    ASSERT_EQ(Frame(), QV_OK);
    EXPECT_EQ(player->worldReady, 1u);
    EXPECT_EQ(script_.CountOf("OnEnterWorld"), 1u);
}

// A hosted game hands the selected driver, hosting the game's session, to
// the server; a remote client reaches the server through it.
TEST_F(LocalGame, AHostedGameGivesTheServerTheHostingDriver) {
    CNetDriver* const driver = AddInternetDriver(true);
    ASSERT_NE(driver, nullptr);
    StartGameRequest request = Request(STARTGAME_HOST, "worlds\\box");
    const NetHostInfo info = LoopbackHostInfo();
    ASSERT_NE(info.port, 0u);
    std::memcpy(request.hostBlock, &info, sizeof(info));
    ASSERT_EQ(Start(request), QV_OK);
    ASSERT_NE(Session(), nullptr);
    EXPECT_TRUE(Session()->IsHost());
    EXPECT_NE(Session()->GetConnection(), nullptr);
    EXPECT_EQ(g_pServerMgr->GetTakenDriver(), driver);
    EXPECT_EQ(Net().FindDriver("internet"), nullptr);
    EXPECT_EQ(Net().GetSelectedDriver(), nullptr);
    EXPECT_NE(g_pServerMgr->GetServerFlags() & kServerTrackAssetCRCs, 0u);

    // A remote player: its own net manager, taking the connection it makes.
    struct Accepting final : CNetHandler {
        bool NewConnection(CNetConn*, bool) override { return true; }
        void Disconnect(CNetConn*, std::uint32_t) override {}
        void UnknownPacket(const CPacketReader&, const std::uint8_t*, std::uint16_t) override {}
    } accepting;
    CNetMgr remote;
    remote.Init();
    remote.SetNetHandler(&accepting);
    remote.SetAppGuid(Net().GetAppGuid());
    CNetDriver* const theirs = remote.AddDriver("internet");
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(theirs->ConnectTCP(true, ("127.0.0.1:" + std::to_string(info.port)).c_str()), QV_OK);
    ASSERT_EQ(Frame(), QV_OK);
    EXPECT_EQ(g_pServerMgr->GetNetMgr().GetConnectionCount(), 2u);
    remote.Term();
    manager_->EndShell();
    EXPECT_EQ(g_pServerMgr, nullptr);
}

// "UpdateServer" 0: the server's frame stops, the client's dispatch goes on.
// The world the server names is taken over from the server's own: no file is
// read and the game is not asked before (the session is local).
TEST_F(LocalGame, WithUpdateServerOffTheQueuedWorldStillArrives) {
    ASSERT_EQ(Start(Request(STARTGAME_LOCAL, "worlds\\box")), QV_OK);
    // One server frame outside the client's: what it sends waits in the
    // client's queue.
    ASSERT_EQ(g_pServerMgr->Update(false, manager_->GetTimers().GetTime()), QV_OK);
    cv::UpdateServer = 0;
    const std::size_t serverFrames = server_.CountOf("PreUpdate");
    ASSERT_EQ(Frame(), QV_OK);
    ASSERT_EQ(Frame(), QV_OK);
    EXPECT_EQ(server_.CountOf("PreUpdate"), serverFrames);
    ExpectTheServersWorldEntered();

    cv::UpdateServer = 1;
    ASSERT_EQ(Frame(), QV_OK);
    EXPECT_EQ(server_.CountOf("PreUpdate"), serverFrames + 1);
}

// The same world counts as present only with the same local flag: a world
// taken over from the server is not what a remote load of the same name
// reuses; that one reads the file (and asks the game first).
TEST_F(LocalGame, ATakenOverWorldIsNotReusedByARemoteLoad) {
    ASSERT_EQ(Start(Request(STARTGAME_LOCAL, "worlds\\box")), QV_OK);
    ASSERT_EQ(Frame(), QV_OK);
    ASSERT_NE(Session(), nullptr);
    ASSERT_TRUE(Session()->IsWorldLoaded());
    EXPECT_EQ(world_GetClientBSP().IsInherited(), 1);

    Session()->SetLocal(false);
    ServerSendsTheWorldAgain();
    ASSERT_EQ(Frame(), QV_OK);
    ASSERT_NE(Session(), nullptr);
    ASSERT_TRUE(Session()->IsWorldLoaded());
    EXPECT_EQ(world_GetClientBSP().IsInherited(), 0);
    EXPECT_EQ(script_.CountOf("PreLoadWorld"), 1u);
}

// Without a server world there is nothing to take over: 1, "Inherit
// failed", and the session ends with its server.
TEST_F(LocalGame, NoServerWorldToTakeOverEndsTheSession) {
    ASSERT_EQ(Start(Request(STARTGAME_LOCAL)), QV_OK);
    const ReportWatch reports(1);
    SendLoadWorld(kBoxWorld);
    ASSERT_EQ(Frame(), QV_OK);
    EXPECT_EQ(Session(), nullptr);
    EXPECT_EQ(g_pServerMgr, nullptr);
    EXPECT_TRUE(reports.Prints().Contains("QV ERROR: ClientShell::DoLoadWorld returned QV_ERROR (Inherit failed)"));
    EXPECT_EQ(world_GetClientBSP().IsLoaded(), 0);
}

// The server's ways back in: a new world on the server first drops the
// client's; the client leaving the server's world drops its objects and its
// own object but keeps the world data.
TEST_F(LocalGame, TheServerReachesTheClientThroughItsTwoEntryPoints) {
    ASSERT_EQ(Start(Request(STARTGAME_LOCAL, "worlds\\box")), QV_OK);
    ASSERT_EQ(Frame(), QV_OK);
    ASSERT_TRUE(Session()->IsWorldLoaded());

    Session()->SetOwnObjectId(12);
    sm_UnloadLocalClientWorld();
    EXPECT_FALSE(Session()->IsWorldLoaded());
    EXPECT_EQ(Session()->GetOwnObjectId(), 0xFFFF);
    EXPECT_EQ(cl_GetMainWorldModel(), nullptr);
    EXPECT_EQ(world_GetClientBSP().IsLoaded(), 1);
    EXPECT_EQ(script_.CountOf("OnExitWorld"), 1u);

    ServerSendsTheWorldAgain();
    ASSERT_EQ(Frame(), QV_OK);
    ASSERT_TRUE(Session()->IsWorldLoaded());
    ASSERT_EQ(g_pServerMgr->LoadWorldFile("worlds\\box", kLoadServerPart | kRunWorld, manager_->GetTimers().GetTime()),
              QV_OK);
    EXPECT_FALSE(Session()->IsWorldLoaded());
    EXPECT_EQ(world_GetClientBSP().IsLoaded(), 0);
    EXPECT_EQ(script_.CountOf("OnExitWorld"), 2u);
    // The game let its player into the new world as it started; the client
    // follows with its next frame.
    EXPECT_EQ(Player()->state, kClientInWorld);
    ASSERT_EQ(Frame(), QV_OK);
    EXPECT_TRUE(Session()->IsWorldLoaded());
}

struct StatsLine {
    const char* line;
    bool usage;
    std::uint32_t history;
};

// The session's console programs work on the local server's connections
// while it runs. A size that is no whole number, like a missing one, gives
// the usage line: a negative one would ask for billions of samples.
TEST_F(LocalGame, TheConnectionStatisticsProgramsReachTheLocalServer) {
    ASSERT_EQ(Start(Request(STARTGAME_LOCAL)), QV_OK);
    ASSERT_EQ(Frame(), QV_OK);
    ASSERT_EQ(g_pServerMgr->GetNetMgr().GetConnectionCount(), 1u);
    CNetConn* const serverSide = g_pServerMgr->GetNetMgr().GetConnection(0);
    const StatsLine lines[] = {{"ShowConnStatsCustom 5", false, 5},
                               {"ShowConnStatsCustom", true, 5},
                               {"ShowConnStatsCustom -1", true, 5},
                               {"ShowConnStatsCustom many", true, 5},
                               {"ShowConnStatsCustom 0", false, 0}};
    for (const StatsLine& each : lines) {
        PrintCapture prints;
        con_Execute(con_GetClientConsole(), each.line);
        EXPECT_EQ(prints.Count("Usage: ShowConnStatsCustom <history size>"), each.usage ? 1u : 0u) << each.line;
        EXPECT_EQ(serverSide->GetUserHistorySize(), each.history) << each.line;
    }
    // The client's own connection was never asked.
    EXPECT_FALSE(Session()->GetConnection()->IsUserStatsOn());
}

}  // namespace

namespace {

// Ending a session (as a new start request or Term does) tells the game it
// leaves the world; a new start from there is refused, since the ending
// session still holds what a new one would take, and the end completes.
TEST_F(LocalGame, AStartFromInsideTheSessionsEndIsRefused) {
    StartInWorld();
    StartAgainOnExitWorld();
    manager_->EndShell();
    EXPECT_EQ(restarts_, (std::vector<QVResult>{QV_ERROR}));
    EXPECT_EQ(script_.CountOf("OnExitWorld"), 1u);
    EXPECT_EQ(Session(), nullptr);
    EXPECT_EQ(g_pServerMgr, nullptr);
    EXPECT_EQ(Net().GetNetHandler(), &manager_->GetDefaultNetHandler());
    // Nothing is left that keeps the next start from working.
    script_.On("OnExitWorld", [](const TestClientCall&, std::uintptr_t*) { return false; });
    EXPECT_EQ(Start(Request(STARTGAME_LOCAL, "worlds\\box")), QV_OK);
}

// The server taking its client out of the world is not the session's end: a
// game that starts another game on leaving gets it, hearing of the leaving
// once, and the old session is gone by the end of the frame.
TEST_F(LocalGame, AStartOnLeavingTheServersWorldReplacesTheSession) {
    StartInWorld();
    const CClientShell* const old = Session();
    StartAgainOnExitWorld();
    SendUnloadWorld();
    ASSERT_EQ(Frame(), QV_OK);
    EXPECT_EQ(restarts_, (std::vector<QVResult>{QV_OK}));
    EXPECT_EQ(script_.CountOf("OnExitWorld"), 1u);
    ASSERT_NE(Session(), nullptr);
    EXPECT_NE(Session(), old);
    EXPECT_NE(Session()->GetConnection(), nullptr);
    EXPECT_EQ(Session()->GetLocalServer(), g_pServerMgr);
    ASSERT_EQ(Frame(), QV_OK);
    EXPECT_NE(Session(), nullptr);
}

// A game that starts another game before a world loads (PreLoadWorld, asked
// of remote sessions) ends the session it was asked for: nothing is loaded
// for that one, and what the new session's server sends meanwhile is left
// for the new session.
TEST_F(LocalGame, AStartBeforeAWorldLoadsLeavesTheLoadToTheNewSession) {
    ASSERT_EQ(Start(Request(STARTGAME_LOCAL, "worlds\\box")), QV_OK);
    // One server frame outside the client's: the world it sends waits in
    // the client's queue.
    ASSERT_EQ(g_pServerMgr->Update(false, manager_->GetTimers().GetTime()), QV_OK);
    Session()->SetLocal(false);
    // The queued client id would make the session local again.
    Session()->SetMessageHandler(STC_CLIENT_ID, nullptr);
    script_.On("PreLoadWorld", [this](const TestClientCall&, std::uintptr_t*) {
        if (restarts_.empty()) {
            restarts_.push_back(Start(Request(STARTGAME_LOCAL, "worlds\\box")));
            // The new session's server sends its world at once.
            EXPECT_EQ(g_pServerMgr->Update(false, manager_->GetTimers().GetTime()), QV_OK);
        }
        return false;
    });
    ASSERT_EQ(Frame(), QV_OK);
    EXPECT_EQ(restarts_, (std::vector<QVResult>{QV_OK}));
    EXPECT_EQ(script_.CountOf("OnEnterWorld"), 0u);
    ASSERT_NE(Session(), nullptr);
    EXPECT_FALSE(Session()->IsWorldLoaded());
    EXPECT_EQ(world_GetClientBSP().IsLoaded(), 0);

    ASSERT_EQ(Frame(), QV_OK);
    ASSERT_NE(Session(), nullptr);
    EXPECT_TRUE(Session()->IsWorldLoaded());
    EXPECT_EQ(world_GetClientBSP().IsInherited(), 1);
    EXPECT_EQ(script_.CountOf("PreLoadWorld"), 1u);
    EXPECT_EQ(script_.CountOf("OnEnterWorld"), 1u);
}

// A session that fails ends with the game told of the error; a game that
// starts another game on hearing it keeps that one.
TEST_F(LocalGame, AGameStartedOnHearingOfTheErrorStays) {
    ASSERT_EQ(Start(Request(STARTGAME_LOCAL)), QV_OK);
    script_.On("OnEvent", [this](const TestClientCall& call, std::uintptr_t*) {
        if (call.words[0] == CLIENTSHELL_EVENT_ERROR && restarts_.empty()) {
            restarts_.push_back(Start(Request(STARTGAME_LOCAL, "worlds\\box")));
        }
        return false;
    });
    // No server world to take over: the load fails and ends the session.
    SendLoadWorld(kBoxWorld);
    ASSERT_EQ(Frame(), QV_OK);
    EXPECT_EQ(restarts_, (std::vector<QVResult>{QV_OK}));
    ASSERT_NE(Session(), nullptr);
    EXPECT_NE(Session()->GetConnection(), nullptr);
    ASSERT_NE(g_pServerMgr, nullptr);
    EXPECT_TRUE(g_pServerMgr->IsWorldRunning());
    ASSERT_EQ(Frame(), QV_OK);
    EXPECT_NE(Session(), nullptr);
}

// A manager deleted without Term (an out-of-memory exit can cut Term short)
// ends its session first: the game leaves the world, and the session's
// server goes with it.
TEST_F(LocalGame, AManagerDeletedWithoutTermEndsItsSessionFirst) {
    StartInWorld();
    DeleteClientMgr(manager_);
    manager_ = nullptr;
    EXPECT_EQ(g_pClientShell, nullptr);
    EXPECT_EQ(g_pServerMgr, nullptr);
    EXPECT_EQ(script_.CountOf("OnExitWorld"), 1u);
    EXPECT_EQ(world_GetClientBSP().IsLoaded(), 0);
}

}  // namespace

namespace {

// How the server's game takes the local player out of the world inside the
// server's frame, the server calling into the session as it does.
struct ServerTakesThePlayerOut {
    const char* name;
    void (*act)(CServerMgr& server, std::uint32_t nowMs);
};

const ServerTakesThePlayerOut kTakenOut[] = {
    {"the player leaves the world",
     [](CServerMgr& server, std::uint32_t) { server.GetClients().First()->SetState(server, kClientConnected); }},
    {"the server loads another world",
     [](CServerMgr& server, std::uint32_t nowMs) {
         EXPECT_EQ(server.LoadWorldFile("worlds\\box", kLoadServerPart | kRunWorld, nowMs), QV_OK);
     }},
};

// A game that starts another game on leaving the world, when the server
// takes it out from inside its frame: the session's server cannot go under
// its own call, so the start is refused; the game hears of the leaving
// once, the session goes on, and a later start works.
TEST_F(LocalGame, AStartFromInsideTheServersCallIsRefused) {
    for (const ServerTakesThePlayerOut& each : kTakenOut) {
        SCOPED_TRACE(each.name);
        restarts_.clear();
        script_.Clear();
        StartInWorld();
        const CClientShell* const session = Session();
        StartAgainOnExitWorld();
        bool acted = false;
        server_.On("PreUpdate", [&](const TestServerCall&, std::uintptr_t*) {
            if (!acted && Player()) {
                acted = true;
                each.act(*g_pServerMgr, manager_->GetTimers().GetTime());
            }
            return false;
        });
        ASSERT_EQ(Frame(), QV_OK);
        EXPECT_TRUE(acted);
        EXPECT_EQ(restarts_, (std::vector<QVResult>{QV_ERROR}));
        EXPECT_EQ(script_.CountOf("OnExitWorld"), 1u);
        EXPECT_EQ(Session(), session);
        ASSERT_NE(g_pServerMgr, nullptr);
        EXPECT_EQ(Session()->GetLocalServer(), g_pServerMgr);
        ASSERT_EQ(Frame(), QV_OK);
        EXPECT_EQ(Session(), session);
        server_.On("PreUpdate", [](const TestServerCall&, std::uintptr_t*) { return false; });
        script_.On("OnExitWorld", [](const TestClientCall&, std::uintptr_t*) { return false; });
        ASSERT_EQ(Start(Request(STARTGAME_LOCAL, "worlds\\box")), QV_OK);
        manager_->EndShell();
    }
}

}  // namespace
