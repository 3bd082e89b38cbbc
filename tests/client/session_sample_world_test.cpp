// A local game of the sample world started through the session: what the
// join copies to the client (file ids, client id, the server's console
// values) is there once the world is loaded.
#include <gtest/gtest.h>

#include "core/console/client_console.h"
#include "core/console/console_state.h"
#include "files/file_tables/server_file_mgr.h"
#include "net/file_ids/file_id_table.h"
#include "server/console/server_console_state.h"
#include "server/manager/server_services.h"
#include "tests/client/support/session_fixture.h"

namespace {

class SampleWorldSession : public SessionFixture {
protected:
    void SetUp() override {
        SetUpSession(true, true);
        LetPlayersIn(server_);
        // The game sets a console value before its first client joins.
        server_.On("OnAddClient", [](const TestServerCall& call, std::uintptr_t*) {
            con_SetVarString(sm_GetServerConsole()->GetConsoleState(), "SampleRules", "capture the lift");
            EXPECT_EQ(sm_FinishClientConnect(call.client), QV_OK);
            return false;
        });
    }
    static CServerClient* Player() {
        return g_pServerMgr && g_pServerMgr->GetClients().count == 1 ? g_pServerMgr->GetClients().First() : nullptr;
    }

    ScriptedServer server_;
};

TEST_F(SampleWorldSession, TheJoinsValuesAreCopiedOnceTheWorldIsLoaded) {
    ASSERT_EQ(Start(Request(STARTGAME_LOCAL, "worlds\\sample")), QV_OK);
    for (int i = 0; i < 3 && !(Session() && Session()->IsWorldLoaded()); ++i) ASSERT_EQ(Frame(), QV_OK);
    ASSERT_NE(Session(), nullptr);
    ASSERT_TRUE(Session()->IsWorldLoaded());
    EXPECT_STREQ(g_pServerMgr->GetCurrentWorldFile()->GetName(), "worlds\\sample.World00p");

    // The world the client loaded has its name under the id the server gave.
    const std::uint16_t worldId = GetFileIDTable().FindOrAdd("worlds\\sample.World00p");
    EXPECT_STREQ(GetFileIDTable().GetName(worldId), "worlds\\sample.World00p");

    CServerClient* const player = Player();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(Session()->GetClientId(), player->id);
    EXPECT_TRUE(Session()->IsLocal());

    ConsoleVar* const copied = con_FindVar(&manager_->GetServerConsole(), "SampleRules");
    ASSERT_NE(copied, nullptr);
    EXPECT_STREQ(copied->value, "capture the lift");
    EXPECT_EQ(con_FindVar(con_GetClientConsole(), "SampleRules"), nullptr) << "never the client's own console";
}

}  // namespace
