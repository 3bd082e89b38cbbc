// The fixture of the tests of clients on the server: a local server of the
// recording test module, fake clients that connect and join, remote under
// "ForceRemote", and a game that lets them in when asked.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/hash_table.h"
#include "core/console/console_state.h"
#include "net/file_ids/file_id_table.h"
#include "net/manager/local_driver.h"
#include "net/manager/net_settings.h"
#include "qv_game_object.h"
#include "server/clients/client_dispatch.h"
#include "server/clients/client_states.h"
#include "server/console/server_console_state.h"
#include "server/manager/server_mgr.h"
#include "server/manager/server_services.h"
#include "server/server_settings.h"
#include "tests/server/support/scripted_server.h"
#include "tests/server/support/server_harness.h"

inline constexpr const char* kEnterWorldNull = "Error: ServerShell::OnClientEnterWorld returned NULL!";

class ServerClientsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The table is the process's: what tests before this one named
        // would reach the clients as file ids.
        GetFileIDTable().Clear();
        ASSERT_TRUE(harness.MountModule(test_modules::kRecording));
        ASSERT_EQ(harness.StartLocal(), QV_OK);
        server = harness.Server();
        crate = server->GetClassMgr().FindClass("Crate");
        ASSERT_NE(crate, nullptr);
    }
    void TearDown() override {
        cv::ForceRemote = 0;
        cv::BandwidthTargetServer = 256000;
    }
    void RunWorld() { ASSERT_EQ(harness.LoadWorld(kHarnessWorld, kRunWorld), QV_OK); }
    ConsoleState* Console() const { return sm_GetServerConsole()->GetConsoleState(); }

    // The game lets each client in once its data arrived and gives each one
    // a crate of its own in the world.
    void AcceptClients() {
        script.On("OnAddClient", [](const TestServerCall& call, std::uintptr_t*) {
            EXPECT_EQ(sm_FinishClientConnect(call.client), QV_OK);
            return false;
        });
        AnswerWithCrates();
    }
    void AnswerWithCrates() {
        script.On("OnClientEnterWorld", [this](const TestServerCall&, std::uintptr_t* result) {
            *result = reinterpret_cast<std::uintptr_t>(MakeCrate());
            return true;
        });
    }
    CGameObject* MakeCrate() {
        ObjectCreateInfo info;
        return server->CreateObject(crate, info);
    }
    // A client whose connection the server took, remote under "ForceRemote".
    FakeClient& Connect(bool remote = false) {
        cv::ForceRemote = remote ? 1 : 0;
        FakeClient& fake = harness.AddClient();
        EXPECT_EQ(harness.Frame(10), QV_OK);
        cv::ForceRemote = 0;
        return fake;
    }
    // Connected, then its connect data handled.
    FakeClient& Join(bool remote = false, std::vector<std::uint8_t> data = {1, 2, 3}) {
        FakeClient& fake = Connect(remote);
        EXPECT_TRUE(fake.Send(ConnectDataDesc(std::move(data))));
        EXPECT_EQ(harness.Frame(10), QV_OK);
        return fake;
    }
    CServerClient* RecordOf(const FakeClient& fake) const {
        auto* const peer = static_cast<CLocalDriver*>(fake.Driver()->GetPeer());
        return peer ? sm_FindClientByConnection(*server, peer->GetConnection()) : nullptr;
    }
    // The ids received since the last call (or the start).
    static std::vector<std::uint8_t> NewIds(FakeClient& fake) {
        std::vector<std::uint8_t> ids = fake.ReceivedIds();
        fake.ClearReceived();
        return ids;
    }
    // The names of the server console's variables, in the order the store
    // keeps them.
    std::vector<std::string> ServerVariables() const {
        std::vector<std::string> names;
        for (HashPos pos = ht_GetFirst(Console()->varTable); pos;) {
            names.push_back(static_cast<const ConsoleVar*>(ht_GetData(ht_GetNext(&pos)))->name);
        }
        return names;
    }

    ServerHarness harness;
    ScriptedServer script;
    CServerMgr* server = nullptr;
    ClassData* crate = nullptr;
};
