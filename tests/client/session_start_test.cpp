// Starting sessions: every way a start request fails (with no session,
// server or hook left behind), requests the engine refuses before anything
// ends, a start from inside the game's own frame, and a session error that
// ends the frame at once.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/session/local_server.h"
#include "net/manager/local_driver.h"
#include "net/packets/packet_writer.h"
#include "net/transfer/client_content_mgr.h"
#include "render/render_bridge.h"
#include "server/manager/local_client.h"
#include "support/report_watch.h"
#include "tests/client/support/session_fixture.h"
#include "tests/server/support/scripted_server.h"

namespace {

struct StartFailure {
    const char* name;
    bool serverModule;
    // Readies the client; the request it gives is started.
    std::function<StartGameRequest(SessionFixture&)> prepare;
    QVResult code;
    // The report line, or its start.
    const char* report;
};

void PrintTo(const StartFailure& failure, std::ostream* out) { *out << failure.name; }

class LocalStart : public SessionFixture {
public:
    using SessionFixture::AddInternetDriver;
    using SessionFixture::Net;

    // A server of somebody else's, there before the request.
    QVOwned<CServerMgr> otherServer;
    NetSession session;
    std::vector<std::uint8_t> connectData = std::vector<std::uint8_t>(65536, 0x5A);

protected:
    void TearDown() override {
        SessionFixture::TearDown();
        otherServer.reset();
    }
    void ExpectNothingLeft() {
        EXPECT_EQ(Session(), nullptr);
        EXPECT_EQ(g_pClientShell, nullptr);
        EXPECT_EQ(Net().GetNetHandler(), &manager_->GetDefaultNetHandler());
        EXPECT_EQ(GetClientContentMgr().GetHost(), nullptr);
        EXPECT_EQ(g_pServerMgr, otherServer.get());
        EXPECT_EQ(Net().FindDriver("local"), nullptr);
    }

    ScriptedServer server_;
};

class StartFailures : public LocalStart, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(StartFailures, LeaveNoSessionServerOrHook) {
    const StartFailure& failure = GetParam();
    SetUpSession(failure.serverModule);
    const StartGameRequest request = failure.prepare(*this);
    // Argument checks report from "DebugLevel" 2.
    const ReportWatch reports(2);
    EXPECT_EQ(Start(request), failure.code);
    ExpectNothingLeft();
    if (failure.report[0]) {
        bool reported = false;
        for (const std::string& line : reports.Reports()) reported = reported || line.rfind(failure.report, 0) == 0;
        EXPECT_TRUE(reported) << failure.report;
    }
    // Nothing was half made: the next local game starts.
    if (failure.serverModule && !otherServer) {
        EXPECT_EQ(Start(Request(STARTGAME_LOCAL)), QV_OK);
        EXPECT_NE(Session(), nullptr);
    }
}

StartGameRequest Plain(std::uint32_t type, SessionFixture&) { return Request(type); }

const StartFailure kStartFailures[] = {
    {"JoinWithoutASelectedDriver", false,
     [](SessionFixture& fixture) {
         StartGameRequest request = Plain(STARTGAME_JOIN, fixture);
         request.session = &static_cast<LocalStart&>(fixture).session;
         return request;
     },
     QV_NOTINITIALIZED, "QV ERROR: StartGame returned QV_NOTINITIALIZED"},
    {"JoinWithoutASession", false,
     [](SessionFixture& fixture) {
         static_cast<LocalStart&>(fixture).AddInternetDriver(true);
         return Plain(STARTGAME_JOIN, fixture);
     },
     QV_INVALIDPARAMS, "QV ERROR: StartGame returned QV_INVALIDPARAMS (Missing m_pNetSession)"},
    {"ConnectWithoutTheInternetDriver", false,
     [](SessionFixture& fixture) {
         StartGameRequest request = Plain(STARTGAME_CONNECT, fixture);
         std::strcpy(request.address, "127.0.0.1:27888");
         return request;
     },
     QV_NOTINITIALIZED, "QV ERROR: StartGame returned QV_NOTINITIALIZED"},
    {"HostWithoutASelectedDriver", true, [](SessionFixture& fixture) { return Plain(STARTGAME_HOST, fixture); },
     QV_NOTINITIALIZED, "QV ERROR: StartGame returned QV_NOTINITIALIZED"},
    {"ConnectDataPastSixteenBits", true,
     [](SessionFixture& fixture) {
         StartGameRequest request = Plain(STARTGAME_LOCAL, fixture);
         request.connectData = static_cast<LocalStart&>(fixture).connectData.data();
         request.connectDataLength = 65536;
         return request;
     },
     QV_INVALIDPARAMS, "QV ERROR: StartGame returned QV_INVALIDPARAMS (Connect data too long)"},
    {"ConnectDataMissing", true,
     [](SessionFixture& fixture) {
         StartGameRequest request = Plain(STARTGAME_LOCAL, fixture);
         request.connectDataLength = 4;
         return request;
     },
     QV_INVALIDPARAMS, "QV ERROR: StartGame returned QV_INVALIDPARAMS (Missing connect data)"},
    {"AnUnknownStartType", true, [](SessionFixture& fixture) { return Plain(4, fixture); }, QV_INVALIDPARAMS,
     "QV ERROR: StartGame returned QV_INVALIDPARAMS (Unknown start type)"},
    {"AServerAlreadyThere", true,
     [](SessionFixture& fixture) {
         auto& start = static_cast<LocalStart&>(fixture);
         EXPECT_EQ(cl_CreateServerMgr(false, nullptr, &start.otherServer), QV_OK);
         return Plain(STARTGAME_LOCAL, fixture);
     },
     QV_ERROR, ""},
    {"NoServerModule", false, [](SessionFixture& fixture) { return Plain(STARTGAME_LOCAL, fixture); },
     QV_SERVERERROR, "QV ERROR: CClientShell::StartupLocal returned QV_SERVERERROR (Unable to"},
    {"TheLocalWorldMissing", true,
     [](SessionFixture&) { return Request(STARTGAME_LOCAL, "worlds\\none"); }, QV_ERROR,
     "QV ERROR: CClientMgr::StartShell returned QV_ERROR (dResult)"},
};

INSTANTIATE_TEST_SUITE_P(Session, StartFailures, ::testing::ValuesIn(kStartFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// The server's reason for a world that did not load is the client's error
// text.
TEST_F(LocalStart, TheServersReasonIsTheClientsErrorText) {
    SetUpSession(true);
    EXPECT_EQ(Start(Request(STARTGAME_LOCAL, "worlds\\none")), QV_ERROR);
    const std::u16string text = manager_->GetErrorText();
    EXPECT_NE(text.find(u"The server reported an error"), std::u16string::npos);
    EXPECT_NE(text.find(u"none.World00p"), std::u16string::npos);
}

// A request the engine cannot read is refused before the running session
// ends; the game keeps playing.
TEST_F(LocalStart, ARefusedRequestLeavesTheRunningSession) {
    SetUpSession(true);
    ASSERT_EQ(Start(Request(STARTGAME_LOCAL)), QV_OK);
    CClientShell* const running = Session();
    StartGameRequest tooLong = Request(STARTGAME_LOCAL);
    tooLong.connectData = connectData.data();
    tooLong.connectDataLength = 65536;
    EXPECT_EQ(Start(tooLong), QV_INVALIDPARAMS);
    EXPECT_EQ(cl_StartGame(nullptr), QV_INVALIDPARAMS);
    EXPECT_EQ(Session(), running);
    EXPECT_FALSE(running->IsShutDown());
    EXPECT_NE(g_pServerMgr, nullptr);
}

// The game's names need no terminator: 100 characters of world name are read
// as their first 99.
TEST_F(LocalStart, AWorldNameWithoutTerminatorIsReadTo99Characters) {
    SetUpSession(true);
    StartGameRequest request = Request(STARTGAME_LOCAL);
    std::memset(request.worldName, 'w', sizeof(request.worldName));
    const ReportWatch reports(1);
    EXPECT_EQ(Start(request), QV_ERROR);
    const std::string expected = "Error: Unable to open up world file '" + std::string(99, 'w') + ".World00p'";
    EXPECT_EQ(reports.Prints().Count(expected), 1u);
}

// A new request ends the old session and its server before it builds its
// own: the second local server could not exist beside the first.
TEST_F(LocalStart, ANewRequestEndsTheOldSessionFirst) {
    SetUpSession(true);
    ASSERT_EQ(Start(Request(STARTGAME_LOCAL, "worlds\\box")), QV_OK);
    ASSERT_EQ(Start(Request(STARTGAME_LOCAL, "worlds\\box")), QV_OK);
    EXPECT_NE(Session(), nullptr);
    EXPECT_EQ(g_pClientShell, Session());
    EXPECT_EQ(server_.CountOf("OnServerInitialized"), 2u);
    EXPECT_EQ(server_.CountOf("OnEndWorld"), 1u);
}

// Started from inside the game's Update: the running session is shut down
// at once (its server with it) and deleted when the frame is done; the new
// one runs from the next frame. Twice in one update, the second request
// ends the first new session at once, which never ran.
TEST_F(LocalStart, AStartFromInsideTheFrameEndsTheRunningSessionAfterItsUpdate) {
    SetUpSession(true);
    ASSERT_EQ(Start(Request(STARTGAME_LOCAL)), QV_OK);
    CClientShell* const running = Session();
    int starts = 2;
    bool runningShutDown = false;
    const StartGameRequest local = Request(STARTGAME_LOCAL);
    script_.On("Update", [&](const TestClientCall&, std::uintptr_t*) {
        if (starts == 0) return false;
        while (starts > 0) {
            --starts;
            EXPECT_EQ(cl_StartGame(&local), QV_OK);
            EXPECT_NE(g_pServerMgr, nullptr);
        }
        // Still allocated: its update is what called the game.
        runningShutDown = running->IsShutDown();
        return false;
    });
    EXPECT_EQ(Frame(), QV_OK);
    EXPECT_TRUE(runningShutDown);
    ASSERT_NE(Session(), nullptr);
    EXPECT_NE(Session(), running);
    EXPECT_EQ(server_.CountOf("OnServerInitialized"), 3u);
    script_.Clear();
    EXPECT_EQ(Frame(), QV_OK);
    EXPECT_EQ(script_.CountOf("Update"), 1u);
    EXPECT_NE(Session()->GetConnection(), nullptr);
}

std::uint32_t g_videoUpdates = 0;
void CountVideoUpdate(std::uint32_t) { ++g_videoUpdates; }

QVResult FailingHandler(CClientShell&, CPacketReader&) { return QV_ERROR; }

// A session error goes through ProcessError and ends the frame there: the
// video textures, like physics, sound and the hold, wait for the next.
TEST_F(LocalStart, ASessionErrorEndsTheFrameAtOnce) {
    SetUpSession(true);
    ASSERT_EQ(Start(Request(STARTGAME_LOCAL)), QV_OK);
    Session()->SetMessageHandler(200, FailingHandler);
    auto* const serverLink = static_cast<CLocalDriver*>(g_pServerMgr->FindLocalDriver());
    CPacketWriter writer;
    writer.WriteBits(200, 8);
    CPacketReader packet;
    packet.FromWriter(writer);
    ASSERT_TRUE(serverLink->SendPacket(packet, serverLink->GetConnection(), 1));
    g_videoUpdates = 0;
    g_RenderBridge.UpdateVideoTextures = CountVideoUpdate;
    script_.Clear();
    EXPECT_EQ(Frame(), QV_OK);
    EXPECT_EQ(g_videoUpdates, 0u);
    EXPECT_EQ(Session(), nullptr);
    EXPECT_EQ(g_pServerMgr, nullptr);
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {{CLIENTSHELL_EVENT_ERROR, QV_ERROR}};
    EXPECT_EQ(Events(), expected);
    EXPECT_EQ(script_.CountOf("Update"), 0u);
    EXPECT_EQ(Frame(), QV_OK);
    EXPECT_EQ(g_videoUpdates, 1u);
    g_RenderBridge.UpdateVideoTextures = nullptr;
}

}  // namespace
