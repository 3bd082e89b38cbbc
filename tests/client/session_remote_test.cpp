// Sessions with a remote server: a UDP host on 127.0.0.1 that the client
// connects to by address or joins as a session, the first message it hears,
// one connection only, how a lost connection reaches the game, and what the
// end of the session sends and takes down; and a hosted server of this
// process whose world a remote session reaches through the server's own
// messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/session/local_server.h"
#include "core/console/console_state.h"
#include "net/manager/local_driver.h"
#include "core/os/sys_system.h"
#include "files/resources/extension_registry.h"
#include "net/file_ids/file_id_table.h"
#include "net/messages/message_ids.h"
#include "net/transfer/client_content_mgr.h"
#include "net/udp/udp_frame.h"
#include "world/parts/world_client_bsp.h"
#include "net/udp/udp_conn.h"
#include "tests/client/support/hosted_server_session.h"
#include "tests/client/support/remote_session.h"

namespace {

// Until the peer's disconnect notice has reached the connection, read by
// the listen thread while this side runs no frame: the moment at which the
// messages ahead of it must still be held.
bool WaitForPeerNotice(CNetConn* connection) {
    auto* const udp = static_cast<CUDPConn*>(connection);
    for (int waited = 0; waited < 10000 && !udp->IsPeerDisconnected(); ++waited) sys_Sleep(1);
    return udp->IsPeerDisconnected();
}

// The game's messages the session handed on, and whether its connection
// was still up then.
struct ShellMessage {
    std::uint32_t value;
    bool connected;
    bool operator==(const ShellMessage&) const = default;
};
std::vector<ShellMessage> g_shellMessages;

QVResult RecordShellMessage(CClientShell& session, CPacketReader& message) {
    g_shellMessages.push_back({message.ReadBits(16), session.GetConnection() != nullptr});
    return QV_OK;
}

class RemoteKinds : public RemoteSession, public ::testing::WithParamInterface<Remote> {};

// Connected before StartShell returns, through the driver that made the
// connection; the server's first message from the client is the game's
// connect data, whole.
TEST_P(RemoteKinds, TheSessionIsConnectedAndItsConnectDataArrivesFirst) {
    const std::vector<std::uint8_t> data = {0x11, 0x22, 0x33, 0x44, 0x55};
    StartGameRequest request = HostAndRequest(GetParam(), 0xFFFFFFFFu);
    request.connectData = data.data();
    request.connectDataLength = static_cast<std::uint32_t>(data.size());
    ASSERT_EQ(Start(request), QV_OK);
    ASSERT_NE(Session(), nullptr);
    EXPECT_NE(Session()->GetConnection(), nullptr);
    EXPECT_EQ(Session()->GetDriver(), Net().FindDriver("internet"));
    EXPECT_EQ(Session()->GetStartType(), request.type);
    EXPECT_EQ(g_pServerMgr, nullptr);
    EXPECT_EQ(Net().GetNetHandler(), Session());
    // Only a game connected by address keeps the asset CRC total.
    const std::vector<CAssetCRC*>& listeners = GetExtensionRegistry().GetListeners();
    const bool listening = std::find(listeners.begin(), listeners.end(), &Session()->GetAssetCRC()) != listeners.end();
    EXPECT_EQ(listening, GetParam() == Remote::kConnect);

    ASSERT_TRUE(PumpUntil([&] { return !host_->ReceivedMessages().empty(); }));
    UdpTestHost::Received first = host_->ReceivedMessages()[0];
    EXPECT_EQ(first.id, CTS_CONNECT_DATA);
    ASSERT_EQ(first.body.ReadBits(16), data.size());
    for (const std::uint8_t byte : data) EXPECT_EQ(first.body.ReadBits(8), byte);
    // Frames keep the session: it holds its connection.
    Frame();
    EXPECT_NE(Session(), nullptr);
    manager_->EndShell();
    EXPECT_TRUE(GetExtensionRegistry().GetListeners().empty());
}

INSTANTIATE_TEST_SUITE_P(Session, RemoteKinds, ::testing::Values(Remote::kConnect, Remote::kJoin),
                         [](const auto& info) { return info.param == Remote::kConnect ? "Connect" : "Join"; });

// A connection offered while the session holds one is refused and
// withdrawn; the session keeps its server.
TEST_F(RemoteSession, ASecondConnectionIsRefused) {
    CNetConn* const toClient = StartAndAccept(HostAndRequest(Remote::kConnect));
    ASSERT_NE(toClient, nullptr);
    CNetConn* const toServer = Session()->GetConnection();

    CNetMgr other;
    other.Init();
    CNetDriver* const theirs = other.AddDriver("local");
    CNetDriver* const ours = Net().AddDriver("local");
    ASSERT_NE(ours, nullptr);
    ours->ConnectTo(theirs);
    Frame();
    EXPECT_EQ(static_cast<CLocalDriver*>(ours)->GetConnection(), nullptr);
    EXPECT_EQ(Session()->GetConnection(), toServer);
    EXPECT_EQ(Net().GetConnectionCount(), 1u);
    EXPECT_TRUE(Events().empty());
    other.Term();
}

struct DropCase {
    const char* name;
    std::uint32_t reason;
    std::uint32_t eventValue;
};

void PrintTo(const DropCase& drop, std::ostream* out) { *out << drop.name; }

class RemoteDrops : public RemoteSession, public ::testing::WithParamInterface<DropCase> {};

// The server's reason reaches the game once: kicked (6) as QV_REJECTED,
// anything else as 0. The frame that hears of it ends the session quietly.
// What the server sent just ahead of it (a kick's reason) reaches the game
// first.
TEST_P(RemoteDrops, TheLossReachesTheGameAndTheFrameEndsTheSession) {
    CNetConn* const toClient = StartAndAccept(HostAndRequest(Remote::kConnect));
    ASSERT_NE(toClient, nullptr);
    script_.Clear();
    g_shellMessages.clear();
    Session()->SetMessageHandler(STC_SHELL_MESSAGE, RecordShellMessage);
    ASSERT_TRUE(host_->Send(toClient, STC_SHELL_MESSAGE, [](CPacketWriter& body) { body.WriteBits(0xBEEF, 16); }));
    host_->Drop(toClient, GetParam().reason);
    ASSERT_TRUE(WaitForPeerNotice(Session()->GetConnection()));
    PrintCapture prints;
    ASSERT_TRUE(PumpUntil([&] { return Session() == nullptr; }));
    EXPECT_EQ(g_shellMessages, (std::vector<ShellMessage>{{0xBEEF, true}}));
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {{CLIENTSHELL_EVENT_ERROR, GetParam().eventValue}};
    EXPECT_EQ(Events(), expected);
    EXPECT_EQ(prints.Count("Disconnected from server"), 1u);
    EXPECT_EQ(g_pClientShell, nullptr);
    EXPECT_EQ(Net().GetNetHandler(), &manager_->GetDefaultNetHandler());
    // The session's driver went with it.
    EXPECT_EQ(Net().FindDriver("internet"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Session, RemoteDrops,
                         ::testing::Values(DropCase{"Kicked", kDisconnectRefused, QV_REJECTED},
                                           DropCase{"Left", kDisconnectClientLeft, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The session is the content transfer's host while it runs; its end tells
// the server and lets go of everything it held.
TEST_F(RemoteSession, TheEndSendsDisconnectAndLetsGoOfTheHooks) {
    EXPECT_EQ(GetClientContentMgr().GetHost(), nullptr);
    const StartGameRequest request = HostAndRequest(Remote::kJoin);
    CNetConn* const toClient = StartAndAccept(request);
    ASSERT_NE(toClient, nullptr);
    CClientShell* const session = Session();
    EXPECT_EQ(GetClientContentMgr().GetHost(), session);
    EXPECT_EQ(GetClientContentMgr().GetHost()->GetServerConnection(), session->GetConnection());
    EXPECT_EQ(g_pClientShell, session);

    // What the server told this session goes with it.
    ASSERT_TRUE(GetFileIDTable().SetEntry("worlds\\box.World00p", 4));
    ConsoleState& serverConsole = manager_->GetServerConsole();
    con_SetVarString(&serverConsole, "GravityScale", "2");
    ASSERT_NE(con_FindVar(&serverConsole, "GravityScale"), nullptr);

    script_.Clear();
    manager_->EndShell();
    EXPECT_EQ(GetFileIDTable().GetEntryCount(), 0u);
    EXPECT_EQ(con_FindVar(&serverConsole, "GravityScale"), nullptr);
    EXPECT_EQ(Session(), nullptr);
    EXPECT_EQ(g_pClientShell, nullptr);
    EXPECT_EQ(GetClientContentMgr().GetHost(), nullptr);
    EXPECT_EQ(Net().GetNetHandler(), &manager_->GetDefaultNetHandler());
    // The game asked for the end: it is not told of a lost connection.
    EXPECT_TRUE(Events().empty());
    // The server hears the goodbye and then that the client left.
    ASSERT_TRUE(WaitForPeerNotice(toClient));
    ASSERT_TRUE(host_->PumpUntil([&] { return !host_->LeftConnections().empty(); }, {}));
    ASSERT_FALSE(host_->ReceivedIds().empty());
    EXPECT_EQ(host_->ReceivedIds().front(), CTS_CONNECT_DATA);
    EXPECT_EQ(host_->ReceivedIds().back(), CTS_DISCONNECT);
    EXPECT_EQ(host_->LeftConnections()[0].connection, toClient);
    EXPECT_EQ(host_->LeftConnections()[0].reason, 0u);
}

// "serv" sends the server a command line as CTS_SERVER_COMMAND.
TEST_F(RemoteSession, AServerCommandReachesTheServer) {
    CNetConn* const toClient = StartAndAccept(HostAndRequest(Remote::kConnect));
    ASSERT_NE(toClient, nullptr);
    Session()->SendServerCommand("\"kick\" \"Moss\" ");
    ASSERT_TRUE(PumpUntil([&] { return host_->ReceivedIds().size() >= 2; }));
    UdpTestHost::Received command = host_->ReceivedMessages()[1];
    EXPECT_EQ(command.id, CTS_SERVER_COMMAND);
    char text[64] = {};
    command.body.ReadString(text, sizeof(text));
    EXPECT_STREQ(text, "\"kick\" \"Moss\" ");
}

TEST_F(HostedServerSession, ARemoteSessionReachesTheServersWorld) {
    AddInternetDriver(false);
    StartGameRequest request = Request(STARTGAME_CONNECT);
    const std::string address = "127.0.0.1:" + std::to_string(info_.port);
    std::strncpy(request.address, address.c_str(), sizeof(request.address) - 1);
    const std::uint8_t data[] = {4, 5};
    request.connectData = data;
    request.connectDataLength = sizeof(data);
    ASSERT_EQ(Start(request), QV_OK);
    ASSERT_NE(Session(), nullptr);
    EXPECT_FALSE(Session()->IsLocal());

    ASSERT_TRUE(RunUntil([&] { return Player() && Player()->state == kClientInWorld; }));
    CServerClient* const player = Player();
    EXPECT_FALSE(player->IsLocal());
    ASSERT_EQ(player->GetClientDataSize(), 2u);
    EXPECT_EQ(player->GetClientData()[1], 5u);
    EXPECT_EQ(player->worldReady, 1u);
    EXPECT_NE(player->controlledObject, nullptr);
    ASSERT_TRUE(Session()->IsWorldLoaded());
    EXPECT_EQ(world_GetClientBSP().IsInherited(), 0);
    EXPECT_NE(cl_GetMainWorldModel(), nullptr);
    EXPECT_EQ(script_.CountOf("PreLoadWorld"), 1u);
    EXPECT_EQ(script_.CountOf("OnEnterWorld"), 1u);
    EXPECT_EQ(game_.CountOf("OnAddClient"), 1u);
}

}  // namespace
