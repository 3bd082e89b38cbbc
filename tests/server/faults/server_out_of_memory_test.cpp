// The server where memory runs out: the engine heap is the fault memory
// module (QV_MEMORY_MODULE), told by each test which allocation or pool
// take to refuse. Every refusal is an error the caller sees, with nothing
// made or changed.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "client/manager/client_mgr.h"
#include "client/session/client_shell.h"
#include "core/console/client_console.h"
#include "core/memory/mem.h"
#include "core/memory/node_pool.h"
#include "core/timers/timer_node.h"
#include "qv_game_object.h"
#include "qv_start_game.h"
#include "server/manager/server_mgr.h"
#include "server/objects/game_objects.h"
#include "tests/server/faults/module/fault_plan.h"
#include "tests/server/support/server_harness.h"

namespace {

FaultPlan& Plan() {
    const char* const path = std::getenv("QV_MEMORY_MODULE");
    void* const module = path ? dlopen(path, RTLD_NOW | RTLD_NOLOAD) : nullptr;
    auto get = module ? reinterpret_cast<GetFaultPlanFn>(dlsym(module, kFaultPlanExport)) : nullptr;
    if (!get) {
        ADD_FAILURE() << "the fault memory module is not the engine heap";
        std::abort();
    }
    return *get();
}

void FailTakes(std::uint32_t size, std::uint32_t perBlock, int times) {
    Plan().takeSize = size;
    Plan().takePerBlock = perBlock;
    Plan().takeFailures = times;
}

void FailAllocs(std::size_t size, int skips, int times) {
    Plan().allocSize = size;
    Plan().allocSkips = skips;
    Plan().allocFailures = times;
}

class ServerOutOfMemory : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mem_EnsureInterface());
        ASSERT_STREQ(mem_GetInterface()->GetClassName(), "FaultMemory");
    }
    void TearDown() override {
        FailTakes(0, 0, 0);
        FailAllocs(0, 0, 0);
    }

    ServerHarness harness;
};

// A server without its game timer is not made: the session reports 50.
TEST_F(ServerOutOfMemory, AServerWithoutItsGameTimerIsNotMade) {
    // The timer pool's first take is the server's game timer.
    FailTakes(sizeof(CTimerNode), 0, 1);
    EXPECT_EQ(harness.CreateServer(), QV_CANTCREATESERVER);
    EXPECT_EQ(harness.Server(), nullptr);
    EXPECT_EQ(g_pServerMgr, nullptr);
    EXPECT_EQ(Plan().takeFailures.load(), 0);
    // With memory back the next server starts.
    EXPECT_EQ(harness.CreateServer(), QV_OK);
    EXPECT_NE(harness.Server()->GetGameTimer(), nullptr);
}

// No record for an object's server data is out of memory, not a refused
// client object; the object is not made and its game object goes back.
TEST_F(ServerOutOfMemory, NoServerDataIsOutOfMemory) {
    ASSERT_TRUE(harness.MountModule(test_modules::kRecording));
    ASSERT_EQ(harness.StartLocal(), QV_OK);
    ASSERT_EQ(harness.LoadWorld(kHarnessWorld, kRunWorld), QV_OK);
    CServerMgr* const server = harness.Server();
    ClassData* const crate = server->GetClassMgr().FindClass("Crate");
    ASSERT_NE(crate, nullptr);
    CGameObject* const game = sm_AllocGameObject(crate);
    ASSERT_NE(game, nullptr);
    const std::uint32_t objects = server->GetObjectList().count;
    const std::uint32_t ids = server->GetObjectIds().GetIdsCreated();

    FailTakes(sizeof(CServerObjData), kServerObjDataPerBlock, 1);
    ObjectCreateInfo info;
    CQVObject* out = nullptr;
    EXPECT_EQ(server->AddObjectToWorld(game, crate, info, kAnyObjectId, kCreatedAtRunTime, &out), QV_OUTOFMEMORY);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(game->engineObject, nullptr);
    EXPECT_EQ(server->GetObjectList().count, objects);
    EXPECT_EQ(server->GetObjectIds().GetIdsCreated(), ids);
    sm_FreeGameObject(crate, game);

    // Through CreateObject: nothing, and the game object back in its pool.
    FailTakes(sizeof(CServerObjData), kServerObjDataPerBlock, 1);
    const std::uint32_t inUse = PoolGetNumTotal(&crate->pool) - PoolGetNumFree(&crate->pool);
    EXPECT_EQ(server->CreateObject(crate, info), nullptr);
    EXPECT_EQ(PoolGetNumTotal(&crate->pool) - PoolGetNumFree(&crate->pool), inUse);
    EXPECT_NE(server->CreateObject(crate, info), nullptr);
}

// When one client's object states cannot grow, none does and the id stays
// free; with memory back the same id is handed out and every client grows.
TEST_F(ServerOutOfMemory, AnIdIsNotHandedOutWhenAClientCannotFollow) {
    ASSERT_EQ(harness.CreateServer(), QV_OK);
    CServerMgr* const server = harness.Server();
    CServerClient* clients[2] = {new CServerClient(), new CServerClient()};
    const ServerObjectState* before[2] = {};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(clients[i]->InitObjectStates(kInitialObjectStateCapacity));
        clients[i]->GetObjectStates()[7].lastSentMs = 70u + i;
        before[i] = clients[i]->GetObjectStates();
        server->GetClients().PushBack(clients[i]->link);
    }
    ObjectIdRecord* record = nullptr;
    const std::size_t grown = sizeof(ServerObjectState) * (kInitialObjectStateCapacity + 1 + kObjectStateGrowthMargin);
    FailAllocs(grown, 1, 1);
    EXPECT_EQ(server->AllocateID(&record, 200), QV_OUTOFMEMORY);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(Plan().allocFailures.load(), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(clients[i]->GetObjectStates(), before[i]);
        EXPECT_EQ(clients[i]->GetObjectStateCount(), kInitialObjectStateCapacity);
    }
    EXPECT_EQ(server->GetObjectIds().GetStateCapacity(), kInitialObjectStateCapacity);
    EXPECT_EQ(server->GetObjectIds().FreeList().First()->Id(), 200);

    ASSERT_EQ(server->AllocateID(&record, kAnyObjectId), QV_OK);
    EXPECT_EQ(record->Id(), 200);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(clients[i]->GetObjectStateCount(), kInitialObjectStateCapacity + 1 + kObjectStateGrowthMargin);
        EXPECT_EQ(clients[i]->GetObjectStates()[7].lastSentMs, 70u + i);
        EXPECT_EQ(clients[i]->GetObjectStates()[240].lastSentMs, 0u);
    }
}

// A local game whose server cannot start: the session reports 50 and goes,
// and nothing of it (session, server, net handler, hooks) stays.
TEST_F(ServerOutOfMemory, ASessionWhoseServerCannotStartIsNotKept) {
    ASSERT_TRUE(harness.MountModule(test_modules::kRecording));
    ASSERT_TRUE(con_InitClientConsole());
    CClientMgr* const client = CreateClientMgr();
    ASSERT_NE(client, nullptr);
    FailTakes(sizeof(CTimerNode), 0, 1);
    StartGameRequest request;
    request.type = STARTGAME_LOCAL;
    EXPECT_EQ(client->StartShell(&request), QV_CANTCREATESERVER);
    EXPECT_EQ(Plan().takeFailures.load(), 0);
    EXPECT_EQ(client->GetShell(), nullptr);
    EXPECT_EQ(g_pClientShell, nullptr);
    EXPECT_EQ(g_pServerMgr, nullptr);
    EXPECT_EQ(client->GetNetMgr().GetNetHandler(), &client->GetDefaultNetHandler());
    EXPECT_EQ(client->GetNetMgr().GetDriverCount(), 0u);
    // With memory back the local game starts.
    EXPECT_EQ(client->StartShell(&request), QV_OK);
    EXPECT_NE(g_pServerMgr, nullptr);
    client->EndShell();
    EXPECT_EQ(g_pServerMgr, nullptr);
    DeleteClientMgr(client);
    con_TermClientConsole();
}

}  // namespace
