// What a server sets up when it starts and takes down again when it ends:
// its console store with "s_autoexec.cfg", its timers, its used files, and
// the hooks shared code reaches the server through.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <vector>

#include "core/console/engine_var_table.h"
#include "core/errors/error_report.h"
#include "files/file_tables/server_file_mgr.h"
#include "files/resources/extension_registry.h"
#include "files/resources/resource_mgr.h"
#include "objects/models/model_resource_handler.h"
#include "world/physics/physics_system.h"
#include "net/messages/message_hooks.h"
#include "net/messages/message_ids.h"
#include "objects/base/object_ref.h"
#include "qv_find_obj.h"
#include "qv_timer.h"
#include "server/console/server_console_state.h"
#include "server/manager/server_mgr.h"
#include "server/server_settings.h"
#include "support/byte_in_stream.h"
#include "support/byte_out_stream.h"
#include "tests/server/support/server_harness.h"

namespace {

// The registry's view of what the server registers.
struct ServerRegistry {
    // Members initialise in declaration order, so the pointers are set to null before the holders
    // below are built. Declared after the holders, a pointer that a holder had already filled
    // would be reset to null.
    IServerConsoleState* console = nullptr;
    IServerFileMgr* files = nullptr;
    IQVTimer* timers = nullptr;
    IFindObj* finder = nullptr;
    // Each holder is given the address of a pointer in this same object, and the pointer is filled
    // when an implementation registers under that name and version. A copied or moved
    // ServerRegistry would still have its holders writing into the first one.
    CInterfaceHolderFor<IServerConsoleState> consoleHolder{kServerConsoleStateName, kServerConsoleStateVersion,
                                                           &console};
    CInterfaceHolderFor<IServerFileMgr> filesHolder{kServerFileMgrName, kServerFileMgrVersion, &files};
    CInterfaceHolderFor<IQVTimer> timersHolder{kTimerServerName, kTimerVersion, &timers};
    CInterfaceHolderFor<IFindObj> finderHolder{"IFindObj.Default", 0, &finder};
};

TEST(ServerStartup, TheConsoleStoreRunsTheServersAutoexecOverTheEngineVariables) {
    ServerHarness harness;
    ServerRegistry registry;
    {
        // The file must be complete before CreateServer, because the store runs it during
        // creation. The inner scope ends the stream's life, which flushes and closes the file in
        // time.
        std::ofstream autoexec(harness.Folder().Disk(kServerAutoexecFile));
        autoexec << "BandwidthTargetServer 128000\nServerTestValue 5\n";
    }
    ASSERT_EQ(harness.CreateServer(), QV_OK);
    ASSERT_NE(registry.console, nullptr);
    EXPECT_STREQ(registry.console->GetClassName(), "CServerConsoleState");
    ConsoleState* const state = registry.console->GetConsoleState();
    // The state works on the engine's own declaration table, not a private one. That is why the
    // BandwidthTargetServer line of the file shows up in cv::BandwidthTargetServer below.
    EXPECT_EQ(state->varDecls, con_GetEngineVarTable());
    EXPECT_EQ(state->varDeclCount, kEngineVarCount);
    EXPECT_EQ(state->print, &sys_DebugPrint);
    // The file spells the name ServerTestValue and the lookup uses lower case, so this also checks
    // that names match without regard to case.
    ConsoleVar* const value = con_FindVar(state, "servertestvalue");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value->value, "5");
    // A set on the server writes the engine's setting.
    EXPECT_EQ(cv::BandwidthTargetServer, 128000);

    // The state pointer taken before Stop is read again after it. The ConsoleState must therefore
    // outlive the server, and only the variables in it go away.
    harness.Stop();
    EXPECT_EQ(con_FindVar(state, "ServerTestValue"), nullptr);
}

TEST(ServerStartup, AMissingAutoexecIsNoError) {
    ServerHarness harness;
    ServerRegistry registry;
    // No autoexec file was written to the harness folder here. Creation still has to return QV_OK
    // and register the store, just without the test variable.
    ASSERT_EQ(harness.CreateServer(), QV_OK);
    ASSERT_NE(registry.console, nullptr);
    EXPECT_EQ(con_FindVar(registry.console->GetConsoleState(), "ServerTestValue"), nullptr);
}

// The game timer works through "IQVTimer.Server" while the server lives;
// the used files, the id lookup, references and the position packing of
// server and saved-game messages too. All of them are gone with it.
TEST(ServerStartup, WhatTheServerInstallsLivesAsLongAsIt) {
    ServerHarness harness;
    ServerRegistry registry;
    ASSERT_TRUE(harness.MountModule(test_modules::kRecording));
    ASSERT_EQ(harness.StartLocal(), QV_OK);
    ASSERT_EQ(harness.LoadWorld(kHarnessWorld, kRunWorld), QV_OK);
    CServerMgr* const server = harness.Server();
    // The pointers are filled by registration, so all three are checked together before the first
    // one is dereferenced.
    ASSERT_TRUE(registry.timers && registry.files && registry.finder);
    ASSERT_NE(server->GetGameTimer(), nullptr);
    EXPECT_EQ(registry.timers->GetGameTimer(), server->GetGameTimer());
    EXPECT_EQ(registry.files->GetUsedFileCount(), 1u);
    CQVObject* const level = server->GetMainWorldObject();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(registry.finder->FindServerObject(level->objectId), level);
    for (const MessageFamily family : {MessageFamily::Server, MessageFamily::Saved}) {
        EXPECT_NE(msg_GetWorldHooks(family).pack, nullptr);
        EXPECT_NE(msg_GetWorldHooks(family).unpack, nullptr);
    }
    // The client family stays empty: the server fills the hooks of its own two families and leaves
    // the client's alone.
    EXPECT_EQ(msg_GetWorldHooks(MessageFamily::Client).pack, nullptr);

    // A stand-in for a server object, to see whether the server's side
    // links references.
    CQVObject standIn(OBJTYPE_OBJECT);
    // Only the address of this int matters: it makes serverData non-null. Nothing may read it as a
    // real server record.
    int record = 0;
    standIn.serverData = &record;
    CObjectRef ref;
    ref.SetObject(&standIn);
    EXPECT_EQ(ref.GetObject(), &standIn);
    // The reference is emptied while the server still lives, so it holds no link during the
    // shutdown and the SetObject after Stop starts from an empty reference.
    ref.Clear();

    // The id is copied out first because the level object belongs to the running world and must
    // not be read after Stop.
    const std::uint16_t id = level->objectId;
    harness.Stop();
    EXPECT_EQ(g_pServerMgr, nullptr);
    // The registered interfaces themselves outlive the server. The same pointers still answer
    // after Stop, but with null, so callers have to check the result and not just the pointer.
    EXPECT_EQ(registry.timers->GetGameTimer(), nullptr);
    EXPECT_EQ(registry.files->GetTable(), nullptr);
    EXPECT_EQ(registry.finder->FindServerObject(id), nullptr);
    for (const MessageFamily family : {MessageFamily::Server, MessageFamily::Saved}) {
        EXPECT_EQ(msg_GetWorldHooks(family).pack, nullptr);
    }
    // standIn is unchanged and still has serverData set, yet the reference stays empty. Linking
    // thus depends on what the server installed, not on the object alone.
    ref.SetObject(&standIn);
    EXPECT_EQ(ref.GetObject(), nullptr);
    // Clears the pointer to the local int so that standIn is destroyed without any server data
    // attached.
    standIn.serverData = nullptr;
}

TEST(ServerStartup, TheStateStartsAsTheServerNeedsIt) {
    ServerHarness harness;
    ASSERT_EQ(harness.CreateServer(), QV_OK);
    CServerMgr* const server = harness.Server();
    EXPECT_EQ(server->GetMoveState().globalForce, QVVector(0.0f, -980.0f, 0.0f));
    // The direction is the unit vector of the force: (0, -980, 0) divided by its length 980 gives
    // y = -1. The tolerance allows for rounding in the normalisation.
    EXPECT_NEAR(server->GetMoveState().forceDirection.y, -1.0f, 1e-6f);
    const ServerGlobalState& sky = server->GetGlobalState();
    EXPECT_EQ(std::vector<float>(sky.position, sky.position + 3), std::vector<float>(3, 0.0f));
    // The rotation is a quaternion with w last, so 0, 0, 0, 1 means no rotation.
    EXPECT_EQ(std::vector<float>(sky.rotation, sky.rotation + 4), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(server->GetObjectIds().GetStateCapacity(), kInitialObjectStateCapacity);
    EXPECT_EQ(server->GetStringPool().GetMinChunkSize(), kStringPoolChunk);
    EXPECT_NE(server->GetReplicationTable(), nullptr);
    EXPECT_TRUE(server->GetBandwidthRebalance());
    EXPECT_FALSE(server->IsWorldLoaded());
    // The client-to-server messages have their handlers, no other id has one.
    const std::set<std::uint32_t> handled = {CTS_CONNECT_DATA, CTS_DISCONNECT,    CTS_BANDWIDTH,      CTS_SOUNDS_DONE,
                                             CTS_WORLD_READY,  CTS_SERVER_COMMAND, CTS_SHELL_MESSAGE, CTS_CONTENT_TRANSFER};
    // Comparing "has a handler" with "is in the set" catches both a missing handler and an
    // unexpected one. The failing id is printed, as the two booleans would not tell which it was.
    for (std::uint32_t id = 0; id < kClientMessageIds; ++id) {
        EXPECT_EQ(server->GetMessageHandler(static_cast<std::uint8_t>(id)) != nullptr, handled.count(id) == 1) << id;
    }
    EXPECT_TRUE(server->GetMoveCallbacks().IsServer());
    EXPECT_EQ(server->GetMoveCallbacks().GetFrameMilliseconds(), 0u);
}

TEST(ServerStartup, TheGameInfoIsACopy) {
    ServerHarness harness;
    ASSERT_EQ(harness.CreateServer(), QV_OK);
    CServerMgr* const server = harness.Server();
    std::vector<std::uint8_t> info = {1, 2, 3};
    server->SetGameInfo(info.data(), 3);
    // Changes the caller's buffer after the call. The stored first byte must stay 1, and becomes 9
    // only when SetGameInfo is called again.
    info[0] = 9;
    ASSERT_EQ(server->GetGameInfoLength(), 3u);
    EXPECT_EQ(static_cast<const std::uint8_t*>(server->GetGameInfo())[0], 1);
    server->SetGameInfo(info.data(), 2);
    EXPECT_EQ(static_cast<const std::uint8_t*>(server->GetGameInfo())[0], 9);
    // A null pointer clears the info whatever length comes with it: the 5 is dropped and the
    // length reads 0.
    server->SetGameInfo(nullptr, 5);
    EXPECT_EQ(server->GetGameInfo(), nullptr);
    EXPECT_EQ(server->GetGameInfoLength(), 0u);
}

// The saved timers come back in place of the running ones; a damaged block
// changes nothing.
TEST(ServerStartup, TimersAreSavedAndRestored) {
    ServerHarness harness;
    ASSERT_EQ(harness.CreateServer(), QV_OK);
    CServerMgr* const server = harness.Server();
    // AdvanceTo takes an absolute time, so the step is added to the current one. The game timer
    // reads 250 when saved and 350 after the next step, which tells a restored timer from a
    // running one.
    server->GetTimers().AdvanceTo(server->GetTimers().GetTime() + 250);
    ASSERT_EQ(server->GetGameTimer()->GetTotalMS(), 250u);
    ByteOutStream saved;
    ASSERT_TRUE(server->SaveTimers(saved));
    server->GetTimers().AdvanceTo(server->GetTimers().GetTime() + 100);

    std::vector<std::uint8_t> cut = saved.Bytes();
    // One missing byte at the end is enough to refuse the block. The restore has to read it
    // through before it replaces anything, or the running timer would already be lost.
    cut.pop_back();
    ByteInStream damaged(cut);
    CTimerNode* const running = server->GetGameTimer();
    EXPECT_FALSE(server->RestoreTimers(damaged));
    // The same node is expected, not just an equal time, so a failed restore may not swap the
    // timers for copies.
    EXPECT_EQ(server->GetGameTimer(), running);
    EXPECT_EQ(running->GetTotalMS(), 350u);

    ByteInStream whole(saved.Bytes());
    ASSERT_TRUE(server->RestoreTimers(whole));
    EXPECT_EQ(server->GetGameTimer()->GetTotalMS(), 250u);
    // The game timer must still be usable after this call, so releasing the restored timers may
    // not take the one now in use.
    server->ReleaseRestoredTimers();
    EXPECT_EQ(server->GetGameTimer()->GetTotalMS(), 250u);
}

// The local server shares the client's physics kit, resource manager and
// model handler; a server on its own starts them and stops what it started.
TEST(ServerStartup, OnlyAServerOfItsOwnStartsAndStopsTheSharedServices) {
    ServerHarness harness;
    CPhysicsSystem& physics = CPhysicsSystem::Instance();
    // Users are counted relative to this start value, since the physics system is a single shared
    // instance that others may already hold.
    const std::uint32_t users = physics.GetUserCount();
    ASSERT_EQ(harness.CreateServer(), QV_OK);
    EXPECT_EQ(physics.GetUserCount(), users);
    EXPECT_FALSE(GetResourceMgr().IsInitialised());
    harness.Stop();
    EXPECT_EQ(physics.GetUserCount(), users);

    QVOwned<CServerMgr> alone = qv_MakeOwned<CServerMgr>();
    // This server is made without the harness, so the test sets the global itself. TermWorld
    // clears the global, while alone keeps owning the object until the test ends.
    g_pServerMgr = alone.get();
    ASSERT_TRUE(alone->Init(false, false));
    EXPECT_EQ(alone->GetServerFlags(), 0u);
    EXPECT_EQ(physics.GetUserCount(), users + 1);
    EXPECT_TRUE(GetResourceMgr().IsInitialised());
    EXPECT_EQ(GetExtensionRegistry().Find(kModelAssetType), &CModelResourceHandler::Instance());
    // TermWorld has to undo each start made by Init: the user count drops from users + 1 to users,
    // the resource manager closes and the model handler leaves the registry.
    alone->TermWorld();
    EXPECT_EQ(g_pServerMgr, nullptr);
    EXPECT_EQ(physics.GetUserCount(), users);
    EXPECT_FALSE(GetResourceMgr().IsInitialised());
    EXPECT_EQ(GetExtensionRegistry().Find(kModelAssetType), nullptr);
}

// A hosted server's asset CRC record follows the used files from its first
// world on, once, until the server ends.
TEST(ServerStartup, AHostedServerListensForAssetCRCsOnce) {
    ServerHarness harness;
    ASSERT_TRUE(harness.MountModule(test_modules::kRecording));
    ASSERT_EQ(harness.StartLocal(true), QV_OK);
    // Counted after the start but before any world, so the one extra listener below comes from the
    // world loads. Two loads still add one, not two.
    const std::size_t before = GetExtensionRegistry().GetListeners().size();
    ASSERT_EQ(harness.LoadWorld(kHarnessWorld, kRunWorld), QV_OK);
    ASSERT_EQ(harness.LoadWorld(kHarnessWorld, kRunWorld), QV_OK);
    EXPECT_EQ(GetExtensionRegistry().GetListeners().size(), before + 1);
    harness.Stop();
    EXPECT_EQ(GetExtensionRegistry().GetListeners().size(), before);

    // A local game's server does not.
    ASSERT_EQ(harness.StartLocal(false), QV_OK);
    // The same harness is started again after Stop, this time not hosted. The earlier count is
    // still the right base, because Stop brought the listeners back to it.
    ASSERT_EQ(harness.LoadWorld(kHarnessWorld, kRunWorld), QV_OK);
    EXPECT_EQ(GetExtensionRegistry().GetListeners().size(), before);
}

}  // namespace
