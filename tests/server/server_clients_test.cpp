// Clients on the server: the join and its messages, the connection states,
// the client-to-server messages and their hostile forms, leaving, and what
// the end of a world sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/hash_table.h"
#include "core/console/console_state.h"
#include "core/errors/error_settings.h"
#include "core/timers/timer_node.h"
#include "files/file_tables/server_file_mgr.h"
#include "net/file_ids/file_id_table.h"
#include "net/file_ids/file_ids_message.h"
#include "net/manager/local_driver.h"
#include "net/manager/net_settings.h"
#include "net/messages/message_factory.h"
#include "net/messages/message_ids.h"
#include "net/replication/object_id_code.h"
#include "qv_game_object.h"
#include "qv_message.h"
#include "server/clients/client_dispatch.h"
#include "server/clients/client_messages.h"
#include "server/clients/client_states.h"
#include "server/clients/sounds_done.h"
#include "server/console/server_console_state.h"
#include "server/manager/server_mgr.h"
#include "server/manager/server_services.h"
#include "server/server_settings.h"
#include "support/print_capture.h"
#include "support/report_watch.h"
#include "tests/server/clients/client_fixture.h"
#include "tests/server/support/join_messages.h"
#include "tests/server/support/scripted_server.h"
#include "tests/server/support/server_harness.h"

namespace {

// --- the join ---------------------------------------------------------------

// Over the local link the client is told the protocol and its id, in that
// order and nothing else (the file ids are shared in-process); the game hears
// of it only once its data came, and lets it in through finish-connect.
TEST_F(ServerClientsTest, AJoinOverTheLocalLink) {
    const ReportWatch reports(1);
    FakeClient& fake = Connect();
    ASSERT_TRUE(fake.IsConnected());
    EXPECT_EQ(fake.ReceivedIds(), (std::vector<std::uint8_t>{STC_PROTOCOL_VERSION, STC_CLIENT_ID}));
    ProtocolVersionMessage version;
    ASSERT_TRUE(ReadProtocolVersion(fake.Received(STC_PROTOCOL_VERSION)[0], &version));
    EXPECT_EQ(version.version, 7u);
    EXPECT_EQ(version.bandwidthTarget, 256000u);
    ClientIdMessage identity;
    ASSERT_TRUE(ReadClientId(fake.Received(STC_CLIENT_ID)[0], &identity));
    EXPECT_EQ(identity.id, 0u);
    EXPECT_EQ(identity.local, 1u);
    EXPECT_TRUE(reports.Prints().Contains("New client, id 0, for a total of 1."));

    CServerClient* const client = RecordOf(fake);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->state, kClientNew);
    EXPECT_EQ(client->flags, 0x0Bu);
    EXPECT_EQ(client->GetObjectStateCount(), server->GetObjectIds().GetStateCapacity());
    EXPECT_NE(client->GetClientHash(), nullptr);
    EXPECT_STREQ(client->GetName(), "");
    EXPECT_EQ(server->GetReplicationTable()->GetClientData(client->replicationRow), client);
    EXPECT_EQ(server->GetReplicationTable()->GetClientFlag(client->replicationRow), 1u);
    EXPECT_EQ(script.CountOf("OnAddClient"), 0u);

    ASSERT_TRUE(fake.Send(ConnectDataDesc({7, 8, 9})));
    ASSERT_EQ(harness.Frame(10), QV_OK);
    ASSERT_EQ(script.CountOf("OnAddClient"), 1u);
    EXPECT_EQ(script.Calls().back().name, "PostUpdate");
    EXPECT_NE(client->flags & kClientFlagDataReceived, 0u);
    ASSERT_EQ(client->GetClientDataSize(), 3u);
    EXPECT_EQ(std::vector<std::uint8_t>(client->GetClientData(), client->GetClientData() + 3),
              (std::vector<std::uint8_t>{7, 8, 9}));

    // Finish-connect: 0 becomes 1, and nothing else moves.
    EXPECT_EQ(sm_FinishClientConnect(client), QV_OK);
    EXPECT_EQ(client->state, kClientConnected);
    EXPECT_EQ(sm_FinishClientConnect(client), QV_ERROR);
    EXPECT_EQ(client->state, kClientConnected);
    EXPECT_EQ(sm_FinishClientConnect(nullptr), QV_ERROR);
    CServerClient stranger;
    EXPECT_EQ(sm_FinishClientConnect(&stranger), QV_ERROR);
    EXPECT_EQ(stranger.state, kClientNew);
}

// Under "ForceRemote" a client on a local driver counts as remote: it is told
// so, and it is sent the file ids after its id.
TEST_F(ServerClientsTest, ForceRemoteMakesALocalDriversClientRemote) {
    const std::uint16_t worldId = GetFileIDTable().FindOrAdd("worlds\\box.World00p");
    FakeClient& fake = Connect(true);
    EXPECT_EQ(fake.ReceivedIds(), (std::vector<std::uint8_t>{STC_PROTOCOL_VERSION, STC_CLIENT_ID, STC_FILE_IDS}));
    ClientIdMessage identity;
    ASSERT_TRUE(ReadClientId(fake.Received(STC_CLIENT_ID)[0], &identity));
    EXPECT_EQ(identity.local, 0u);
    CPacketReader table = fake.Received(STC_FILE_IDS)[0];
    table.SetPosition(8);
    FileIdsMessage ids;
    ASSERT_TRUE(ReadFileIdsMessage(table, &ids));
    EXPECT_EQ(ids.entries, (std::vector<std::pair<std::uint16_t, std::string>>{{worldId, "worlds\\box.World00p"}}));

    CServerClient* const client = RecordOf(fake);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->flags, 0x09u);
    EXPECT_FALSE(client->IsLocal());
    EXPECT_EQ(server->GetReplicationTable()->GetClientFlag(client->replicationRow), 0u);
}

// With the world running, a client let in is sent every variable of the
// server's store, then the world. The local one is in it within the same
// pass; a remote one waits for its world to be ready.
TEST_F(ServerClientsTest, TheRunningWorldReachesLocalAndRemoteClients) {
    con_SetVarString(Console(), "Alpha", "1");
    con_SetVarString(Console(), "Beta", "two words");
    RunWorld();
    AcceptClients();
    const std::vector<std::string> variables = ServerVariables();
    ASSERT_GE(variables.size(), 2u);
    const std::uint16_t worldId = GetFileIDTable().FindOrAdd(server->GetCurrentWorldFile()->GetName());

    for (const bool remote : {false, true}) {
        SCOPED_TRACE(remote ? "remote" : "local");
        FakeClient& fake = Connect(remote);
        fake.ClearReceived();
        const double gameSeconds = server->GetGameTimer()->GetTotalSeconds();
        ASSERT_TRUE(fake.Send(ConnectDataDesc({1})));
        ASSERT_EQ(harness.Frame(0), QV_OK);
        CServerClient* const client = RecordOf(fake);
        ASSERT_NE(client, nullptr);

        std::vector<std::uint8_t> expected(variables.size(), STC_CONSOLE_VAR);
        expected.push_back(STC_LOAD_WORLD);
        if (!remote) expected.insert(expected.end(), {STC_GLOBAL_STATE, STC_CLIENT_OBJECT});
        EXPECT_EQ(fake.ReceivedIds(), expected);
        const std::vector<CPacketReader>& sent = fake.Received(STC_CONSOLE_VAR);
        ASSERT_EQ(sent.size(), variables.size());
        for (std::size_t i = 0; i < variables.size(); ++i) {
            ConsoleVarMessage variable;
            ASSERT_TRUE(ReadConsoleVar(sent[i], &variable));
            EXPECT_EQ(variable.name, variables[i]);
            EXPECT_STREQ(variable.value.c_str(), con_FindVar(Console(), variables[i].c_str())->value);
        }
        LoadWorldMessage load;
        ASSERT_TRUE(ReadLoadWorld(fake.Received(STC_LOAD_WORLD)[0], &load));
        EXPECT_EQ(load.fileId, worldId);
        EXPECT_DOUBLE_EQ(load.gameSeconds, gameSeconds);
        EXPECT_EQ(client->worldReady, 0u);

        if (remote) {
            EXPECT_EQ(client->state, kClientLoading);
            fake.ClearReceived();
            ASSERT_EQ(harness.Frame(10), QV_OK);
            EXPECT_EQ(client->state, kClientLoading);
            EXPECT_TRUE(fake.ReceivedIds().empty());
            ASSERT_TRUE(fake.Send(EmptyMessageDesc(ClientMessageKind::WorldReady)));
            ASSERT_EQ(harness.Frame(10), QV_OK);
            EXPECT_EQ(fake.ReceivedIds(), (std::vector<std::uint8_t>{STC_GLOBAL_STATE, STC_CLIENT_OBJECT}));
        }
        EXPECT_EQ(client->state, kClientInWorld);
        ASSERT_NE(client->controlledObject, nullptr);
        EXPECT_EQ(sm_GetServerData(*client->controlledObject)->controllingClient, client);
        std::uint16_t objectId = 0;
        ASSERT_TRUE(ReadClientObject(fake.Received(STC_CLIENT_OBJECT).at(0), &objectId));
        EXPECT_EQ(objectId, client->controlledObject->objectId);
        GlobalStateMessage sky;
        ASSERT_TRUE(ReadGlobalState(fake.Received(STC_GLOBAL_STATE).at(0), &sky));
        EXPECT_EQ(std::vector<float>(sky.rotation, sky.rotation + 4), (std::vector<float>{0, 0, 0, 1}));
        EXPECT_EQ(client->flags & kClientFlagGlobalStatePending, 0u);
    }
}

// --- the connection states ------------------------------------------------------

struct StateRow {
    const char* name;
    std::uint32_t state;
    bool worldRunning;
    bool dataReceived;
    bool worldReady;
    bool local;
    bool gameGivesObject;
    std::uint32_t next;
    // What the client is sent, its console variables left out.
    std::vector<std::uint8_t> sent;
};

void PrintTo(const StateRow& row, std::ostream* out) { *out << row.name; }

const StateRow kStateRows[] = {
    {"new: waits for the game", 0, true, true, false, true, true, 0, {}},
    {"connected without data", 1, true, false, false, true, true, 1, {}},
    {"connected, the world not running", 1, false, true, false, true, true, 1, {}},
    // The world's name is new to the table: a remote client hears of it first.
    {"connected remote: sent the world", 1, true, true, false, false, true, 2, {STC_FILE_IDS, STC_LOAD_WORLD}},
    {"connected local: in at once", 1, true, true, false, true, true, 3,
     {STC_LOAD_WORLD, STC_GLOBAL_STATE, STC_CLIENT_OBJECT}},
    {"connected local, no object from the game", 1, true, true, false, true, false, 2,
     {STC_LOAD_WORLD, STC_GLOBAL_STATE}},
    {"loading remote, not ready", 2, true, true, false, false, true, 2, {}},
    {"loading remote, ready", 2, true, true, true, false, true, 3, {STC_GLOBAL_STATE, STC_CLIENT_OBJECT}},
    {"loading local, not ready", 2, true, true, false, true, true, 3, {STC_GLOBAL_STATE, STC_CLIENT_OBJECT}},
    {"loading ready, no object from the game", 2, true, true, true, false, false, 2, {STC_GLOBAL_STATE}},
    {"in the world", 3, true, true, true, true, true, 3, {}},
};

class ServerClientStates : public ServerClientsTest, public ::testing::WithParamInterface<StateRow> {};

// One client pass over a client in each situation: where it goes next and
// what it is sent. The game's null answer keeps the client loading.
TEST_P(ServerClientStates, OnePassMovesTheClientOn) {
    const StateRow& row = GetParam();
    if (row.worldRunning) {
        RunWorld();
    } else {
        ASSERT_EQ(harness.LoadWorld(kHarnessWorld, 0), QV_OK);
    }
    if (row.gameGivesObject) {
        AnswerWithCrates();
    } else {
        script.Answer("OnClientEnterWorld", 0);
    }
    FakeClient& fake = Connect(!row.local);
    CServerClient* const client = RecordOf(fake);
    ASSERT_NE(client, nullptr);
    client->state = row.state;
    if (row.dataReceived) client->flags |= kClientFlagDataReceived;
    client->worldReady = row.worldReady ? 1 : 0;
    fake.ClearReceived();
    const std::size_t asked = script.CountOf("OnClientEnterWorld");

    PrintCapture prints;
    client->AdvanceConnect(*server);
    fake.Pump();
    EXPECT_EQ(client->state, row.next);
    std::vector<std::uint8_t> sent;
    for (const std::uint8_t id : fake.ReceivedIds()) {
        if (id != STC_CONSOLE_VAR) sent.push_back(id);
    }
    EXPECT_EQ(sent, row.sent);
    const bool asksTheGame = std::find(row.sent.begin(), row.sent.end(), STC_GLOBAL_STATE) != row.sent.end();
    EXPECT_EQ(script.CountOf("OnClientEnterWorld") - asked, asksTheGame ? 1u : 0u);
    EXPECT_EQ(prints.Count(kEnterWorldNull), asksTheGame && !row.gameGivesObject ? 1u : 0u);
    if (row.state != kClientInWorld) {
        EXPECT_EQ(client->controlledObject != nullptr, row.next == kClientInWorld);
    }
}

INSTANTIATE_TEST_SUITE_P(ServerClients, ServerClientStates, ::testing::ValuesIn(kStateRows));

// A game that has no object for the client yet is asked again at each pass;
// the client goes in once it answers.
TEST_F(ServerClientsTest, ANullObjectIsAskedForAgainAtTheNextPass) {
    RunWorld();
    std::uint32_t refusals = 2;
    script.On("OnAddClient", [](const TestServerCall& call, std::uintptr_t*) {
        sm_FinishClientConnect(call.client);
        return false;
    });
    script.On("OnClientEnterWorld", [&](const TestServerCall&, std::uintptr_t* result) {
        *result = refusals > 0 ? 0 : reinterpret_cast<std::uintptr_t>(MakeCrate());
        if (refusals > 0) --refusals;
        return true;
    });
    PrintCapture prints;
    FakeClient& fake = Join(true);
    CServerClient* const client = RecordOf(fake);
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(fake.Send(EmptyMessageDesc(ClientMessageKind::WorldReady)));
    ASSERT_EQ(harness.Frame(10), QV_OK);
    EXPECT_EQ(client->state, kClientLoading);
    ASSERT_EQ(harness.Frame(10), QV_OK);
    EXPECT_EQ(client->state, kClientLoading);
    ASSERT_EQ(harness.Frame(10), QV_OK);
    EXPECT_EQ(client->state, kClientInWorld);
    EXPECT_EQ(prints.Count(kEnterWorldNull), 2u);
    EXPECT_EQ(fake.Received(STC_GLOBAL_STATE).size(), 3u);
    EXPECT_EQ(fake.Received(STC_CLIENT_OBJECT).size(), 1u);
}

// Set directly, state 3 is reached only through the world load, and only
// when the world runs and the data is in.
TEST_F(ServerClientsTest, SetStateGoesToTheWorldOnlyThroughItsLoad) {
    AcceptClients();
    FakeClient& fake = Connect(true);
    CServerClient* const client = RecordOf(fake);
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(client->SetState(*server, kClientNew));
    EXPECT_FALSE(client->SetState(*server, kClientInWorld));
    RunWorld();
    EXPECT_FALSE(client->SetState(*server, kClientInWorld));
    EXPECT_EQ(client->state, kClientNew);
    client->flags |= kClientFlagDataReceived;
    fake.ClearReceived();
    EXPECT_TRUE(client->SetState(*server, kClientInWorld));
    EXPECT_EQ(client->state, kClientLoading);
    fake.Pump();
    EXPECT_EQ(fake.Received(STC_LOAD_WORLD).size(), 1u);

    // Leaving the world on the way to another state.
    client->worldReady = 1;
    client->AdvanceConnect(*server);
    ASSERT_EQ(client->state, kClientInWorld);
    fake.Pump();
    fake.ClearReceived();
    EXPECT_TRUE(client->SetState(*server, kClientConnected));
    fake.Pump();
    EXPECT_EQ(client->state, kClientConnected);
    EXPECT_EQ(client->controlledObject, nullptr);
    EXPECT_EQ(fake.ReceivedIds(), (std::vector<std::uint8_t>{STC_CLIENT_OBJECT, STC_UNLOAD_WORLD}));
    EXPECT_EQ(script.CountOf("OnClientExitWorld"), 1u);
}

// --- ids, leaving, the end of a world ------------------------------------------

// A client id is the lowest one free: those of clients gone are used again.
TEST_F(ServerClientsTest, ClientIdsAreReusedFromTheLowest) {
    const ReportWatch reports(1);
    FakeClient& first = Connect();
    FakeClient& second = Connect();
    FakeClient& third = Connect();
    EXPECT_EQ(RecordOf(first)->id, 0u);
    EXPECT_EQ(RecordOf(second)->id, 1u);
    EXPECT_EQ(RecordOf(third)->id, 2u);
    first.Disconnect();
    ASSERT_EQ(harness.Frame(10), QV_OK);
    EXPECT_TRUE(reports.Prints().Contains("Removing client, id 0, leaving 2."));
    FakeClient& fourth = Connect();
    EXPECT_EQ(RecordOf(fourth)->id, 0u);
    EXPECT_TRUE(reports.Prints().Contains("New client, id 0, for a total of 3."));
    second.Disconnect();
    ASSERT_EQ(harness.Frame(10), QV_OK);
    EXPECT_EQ(RecordOf(Connect())->id, 1u);
    EXPECT_EQ(sm_FindClientByID(*server, 2), RecordOf(third));
    EXPECT_EQ(sm_FindFreeClientID(*server), 3u);
}

// Leaving: the game hears of it after the client left the world, the object
// it controlled is free to go, its replication row is gone, and nothing of
// the record stays (the sanitizers see to that).
TEST_F(ServerClientsTest, ALeavingClientIsRemovedWithEverythingItHeld) {
    AcceptClients();
    RunWorld();
    FakeClient& leaving = Join();
    FakeClient& staying = Join();
    CServerClient* const client = RecordOf(leaving);
    ASSERT_NE(client, nullptr);
    ASSERT_EQ(client->state, kClientInWorld);
    CQVObject* const object = client->controlledObject;
    ASSERT_NE(object, nullptr);
    const std::uint32_t row = client->replicationRow;
    const ReportWatch reports(1);
    const std::size_t calls = script.Calls().size();

    leaving.Disconnect();
    ASSERT_EQ(harness.Frame(10), QV_OK);
    EXPECT_TRUE(reports.Prints().Contains("Removing client, id 0, leaving 1."));
    std::vector<std::string> told;
    for (std::size_t i = calls; i < script.Calls().size(); ++i) {
        const ScriptedServer::Seen& seen = script.Calls()[i];
        if (seen.client == client) told.push_back(seen.name);
    }
    EXPECT_EQ(told, (std::vector<std::string>{"OnClientExitWorld", "OnRemoveClient"}));
    EXPECT_EQ(server->GetClients().count, 1u);
    EXPECT_EQ(RecordOf(leaving), nullptr);
    EXPECT_NE(RecordOf(staying), nullptr);
    EXPECT_EQ(server->GetReplicationTable()->GetClientData(row), nullptr);
    EXPECT_EQ(sm_GetServerData(*object)->controllingClient, nullptr);
    EXPECT_EQ(server->RemoveObjectFromWorld(object), QV_OK);
}

// An object given to a client that is not in the world is let go when the
// client leaves: it does not keep naming the freed record.
TEST_F(ServerClientsTest, AnObjectOfAClientOutsideTheWorldIsLetGoWhenItLeaves) {
    RunWorld();
    FakeClient& fake = Connect();
    CServerClient* const client = RecordOf(fake);
    ASSERT_NE(client, nullptr);
    CQVObject* const object = MakeCrate()->engineObject;
    client->SetObject(*server, object);
    ASSERT_EQ(sm_GetServerData(*object)->controllingClient, client);
    fake.Disconnect();
    ASSERT_EQ(harness.Frame(10), QV_OK);
    EXPECT_EQ(server->GetClients().count, 0u);
    EXPECT_EQ(sm_GetServerData(*object)->controllingClient, nullptr);
    EXPECT_EQ(server->RemoveObjectFromWorld(object), QV_OK);
}

// One object has one controller: a second client taking it leaves the first
// without it, so neither is left naming what the other holds.
TEST_F(ServerClientsTest, AnObjectTakenByAnotherClientLeavesTheFirstWithout) {
    RunWorld();
    FakeClient& firstFake = Connect();
    FakeClient& secondFake = Connect();
    CServerClient* const first = RecordOf(firstFake);
    CServerClient* const second = RecordOf(secondFake);
    CQVObject* const object = MakeCrate()->engineObject;
    first->SetObject(*server, object);
    firstFake.Pump();
    firstFake.ClearReceived();
    second->SetObject(*server, object);
    ASSERT_EQ(harness.Frame(10), QV_OK);
    EXPECT_EQ(first->controlledObject, nullptr);
    EXPECT_EQ(second->controlledObject, object);
    EXPECT_EQ(sm_GetServerData(*object)->controllingClient, second);
    std::uint16_t id = 0;
    ASSERT_EQ(firstFake.Received(STC_CLIENT_OBJECT).size(), 1u);
    ASSERT_TRUE(ReadClientObject(firstFake.Received(STC_CLIENT_OBJECT)[0], &id));
    EXPECT_EQ(id, kNoClientObject);
    // The same object again sends nothing.
    secondFake.ClearReceived();
    second->SetObject(*server, object);
    ASSERT_EQ(harness.Frame(10), QV_OK);
    EXPECT_TRUE(secondFake.Received(STC_CLIENT_OBJECT).empty());
}

// The end of a world: those in it are told they left and lose their object;
// one that held an object outside the world loses it too.
TEST_F(ServerClientsTest, EndingTheWorldTellsTheClients) {
    AcceptClients();
    RunWorld();
    FakeClient& inWorld = Join();
    FakeClient& loading = Join(true);
    CServerClient* const player = RecordOf(inWorld);
    CServerClient* const waiting = RecordOf(loading);
    ASSERT_EQ(player->state, kClientInWorld);
    ASSERT_EQ(waiting->state, kClientLoading);
    waiting->SetObject(*server, MakeCrate()->engineObject);
    loading.Pump();
    inWorld.ClearReceived();
    loading.ClearReceived();
    const std::size_t unloads = std::count_if(harness.LocalClientCalls().begin(), harness.LocalClientCalls().end(),
                                              [](const LocalClientCall& call) { return call.name == "UnloadLocalClientWorld"; });

    server->EndWorld(false);
    inWorld.Pump();
    loading.Pump();
    EXPECT_EQ(inWorld.ReceivedIds(), (std::vector<std::uint8_t>{STC_CLIENT_OBJECT, STC_UNLOAD_WORLD}));
    EXPECT_EQ(loading.ReceivedIds(), (std::vector<std::uint8_t>{STC_CLIENT_OBJECT}));
    for (FakeClient* fake : {&inWorld, &loading}) {
        std::uint16_t id = 0;
        ASSERT_TRUE(ReadClientObject(fake->Received(STC_CLIENT_OBJECT)[0], &id));
        EXPECT_EQ(id, kNoClientObject);
    }
    EXPECT_TRUE(ReadEmptyMessage(inWorld.Received(STC_UNLOAD_WORLD)[0], STC_UNLOAD_WORLD));
    EXPECT_EQ(player->state, kClientNew);
    EXPECT_EQ(waiting->state, kClientNew);
    EXPECT_EQ(player->controlledObject, nullptr);
    EXPECT_EQ(waiting->controlledObject, nullptr);
    EXPECT_EQ(script.CountOf("OnClientExitWorld"), 1u);
    // The local player's session drops its world.
    EXPECT_EQ(std::count_if(harness.LocalClientCalls().begin(), harness.LocalClientCalls().end(),
                            [](const LocalClientCall& call) { return call.name == "UnloadLocalClientWorld"; }),
              static_cast<long>(unloads) + 1);
}

// The object a restored game kept for a player stops waiting when a client
// takes it; the other records go with the world.
TEST_F(ServerClientsTest, TakingAWaitingObjectDropsItsSavedClient) {
    RunWorld();
    CGameObject* const kept = MakeCrate();
    CGameObject* const other = MakeCrate();
    kept->engineObject->internalFlags |= kServerAwaitsClient;
    ASSERT_TRUE(server->AddSavedClient(kClientFlagLocal, kept->engineObject->objectId, "Player"));
    ASSERT_TRUE(server->AddSavedClient(0, other->engineObject->objectId, "Other"));
    script.On("OnAddClient", [](const TestServerCall& call, std::uintptr_t*) {
        sm_FinishClientConnect(call.client);
        return false;
    });
    script.Answer("OnClientEnterWorld", reinterpret_cast<std::uintptr_t>(kept));
    FakeClient& fake = Join();
    ASSERT_EQ(RecordOf(fake)->controlledObject, kept->engineObject);
    EXPECT_EQ(kept->engineObject->internalFlags & kServerAwaitsClient, 0u);
    ASSERT_EQ(server->GetSavedClients().count, 1u);
    EXPECT_STREQ(server->GetSavedClients().First()->name, "Other");
    server->EndWorld(false);
    EXPECT_EQ(server->GetSavedClients().count, 0u);
}

}  // namespace
