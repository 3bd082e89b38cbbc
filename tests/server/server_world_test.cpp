// The server's worlds through the harness: loaded, run, ended and loaded
// again the way the client session drives them, and every way a load can
// fail, with nothing of the failed world left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/os/os_time.h"
#include "files/file_tables/server_file_mgr.h"
#include "files/resources/resource_mgr.h"
#include "objects/models/model.h"
#include "objects/models/model_db.h"
#include "platform/physics/phys_kit.h"
#include "qv_game_object.h"
#include "server/manager/server_mgr.h"
#include "server/objects/server_world_file.h"
#include "support/print_capture.h"
#include "tests/server/support/scripted_server.h"
#include "tests/server/support/server_harness.h"
#include "world/bsp/world_model_object.h"
#include "world/file/world_shared_bsp.h"
#include "world/parts/world_server_bsp.h"
#include "world/physics/physics_system.h"
#include "world/physics/physics_world.h"
#include "tools/world/box_world.h"
#include "tools/world/server_world_writer.h"
#include "tools/world/world_writer.h"

namespace {

constexpr const char* kBoxServerPart = "worlds\\box.WorldServer00p";
constexpr const char* kSampleServerPart = "worlds\\sample.WorldServer00p";

// The shell and game-object calls of the script, as "name" or "label.name".
std::vector<std::string> CallNames(const ScriptedServer& script, std::size_t from = 0) {
    std::vector<std::string> names;
    for (std::size_t i = from; i < script.Calls().size(); ++i) {
        const ScriptedServer::Seen& seen = script.Calls()[i];
        names.push_back(seen.label.empty() ? seen.name : seen.label + "." + seen.name);
    }
    return names;
}

CWorldServerBSP& ServerWorld() { return world_GetServerBSP(); }

class ServerWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(harness.MountSampleContent());
        ASSERT_TRUE(harness.MountModule(test_modules::kRecording));
        ASSERT_TRUE(harness.MountArchive({{kBoxServerPart, ServerHarness::EmptyServerWorld()},
                                          {kSampleServerPart, ServerHarness::EmptyServerWorld()}}));
        ASSERT_EQ(harness.StartLocal(), QV_OK);
        server = harness.Server();
    }

    // Nothing of a world is left: no objects, ids, world data or record.
    void ExpectNoWorld() {
        EXPECT_FALSE(server->IsWorldLoaded());
        EXPECT_FALSE(server->IsWorldRunning());
        EXPECT_EQ(server->GetCurrentWorldFile(), nullptr);
        EXPECT_EQ(server->GetObjectList().count, 0u);
        EXPECT_EQ(server->GetObjectIds().GetUsedCount(), 0u);
        EXPECT_EQ(server->GetMainWorldObject(), nullptr);
        EXPECT_EQ(ServerWorld().IsLoaded(), 0);
        EXPECT_FALSE(world_GetSharedBSP().IsInUse(WorldSide::kServer));
        EXPECT_EQ(world_GetSharedBSP().GetNumBsps(), 0u);
    }

    ServerHarness harness;
    ScriptedServer script;
    CServerMgr* server = nullptr;
};

TEST_F(ServerWorldTest, OneWorldCycleTellsTheShellInOrder) {
    // An object the game makes as the world starts runs its first update
    // with the world's, in object-list order (newest first).
    script.On("PreStartWorld", [](const TestServerCall&, std::uintptr_t*) {
        ObjectCreateInfo info;
        EXPECT_NE(g_pServerMgr->CreateObject(g_pServerMgr->GetClassMgr().FindClass("Crate"), info), nullptr);
        return false;
    });
    const std::size_t start = script.Calls().size();
    const auto seed = static_cast<std::uint32_t>(os_GetTimeSeconds());
    ASSERT_EQ(harness.LoadWorld("worlds\\box"), QV_OK);
    EXPECT_EQ(CallNames(script, start),
              (std::vector<std::string>{"SRand", "PreLoadWorld", "MainWorld.construct", "MainWorld.OnPreCreate",
                                        "MainWorld.OnActivated", "MainWorld.OnCreated", "MainWorld.OnFirstUpdate",
                                        "PreStartWorld", "Crate.construct", "Crate.OnPreCreate", "Crate.OnActivated",
                                        "Crate.OnCreated", "Crate.OnFirstUpdate", "PostStartWorld",
                                        "Crate.OnFirstUpdate", "MainWorld.OnFirstUpdate"}));
    EXPECT_EQ(script.Calls()[start].number, seed);
    EXPECT_EQ(script.Calls()[start + 1].number, 0.0);
    EXPECT_TRUE(server->IsWorldRunning());
    ASSERT_EQ(harness.LocalClientCalls().size(), 1u);
    EXPECT_EQ(harness.LocalClientCalls()[0].name, "PrepareLocalClientForWorldLoad");

    // The next load ends the running world first.
    script.On("PreStartWorld", [](const TestServerCall&, std::uintptr_t*) { return false; });
    const std::size_t second = script.Calls().size();
    ASSERT_EQ(harness.LoadWorld("worlds\\box", kRunWorld | kLoadServerPart), QV_OK);
    const std::vector<std::string> again = CallNames(script, second);
    ASSERT_GE(again.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(again.begin(), again.begin() + 4),
              (std::vector<std::string>{"SRand", "PreLoadWorld", "Crate.destruct", "MainWorld.destruct"}));
    EXPECT_EQ(script.Calls()[second + 1].number, 1.0);

    const std::size_t last = script.Calls().size();
    harness.Stop();
    EXPECT_EQ(CallNames(script, last), (std::vector<std::string>{"MainWorld.destruct", "OnEndWorld"}));
    EXPECT_EQ(g_pServerMgr, nullptr);
}

TEST_F(ServerWorldTest, TheSampleWorldRunsEndsAndComesBackReused) {
    PrintCapture prints;
    ASSERT_EQ(harness.LoadWorld("worlds\\sample"), QV_OK);
    EXPECT_TRUE(prints.Contains("Loading world: worlds\\sample"));
    EXPECT_TRUE(prints.Contains("World loaded."));
    EXPECT_TRUE(server->IsWorldRunning());
    EXPECT_TRUE(world_GetSharedBSP().IsInUse(WorldSide::kServer));
    ASSERT_NE(server->GetCurrentWorldFile(), nullptr);
    EXPECT_STREQ(server->GetCurrentWorldFile()->GetName(), kSampleWorld);

    auto* const level = static_cast<CWorldModelObject*>(server->GetMainWorldObject());
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->GetType(), OBJTYPE_WORLDMODEL);
    EXPECT_EQ(level->flags, kMainWorldFlags);
    EXPECT_EQ(level->bsp, world_GetSharedBSP().GetBspByName(kMainWorldModel));
    EXPECT_TRUE(level->worldTreeLink.IsLinked());
    EXPECT_EQ(server->FindObject(level->objectId), level);
    EXPECT_NE(server->GetObjectNames(), nullptr);

    server->EndWorld(true);
    EXPECT_FALSE(server->IsWorldRunning());
    EXPECT_EQ(server->GetMainWorldObject(), nullptr);
    EXPECT_TRUE(world_GetSharedBSP().IsInUse(WorldSide::kServer));
    ASSERT_EQ(harness.LoadWorld("WORLDS\\Sample", kSessionWorldFlags | kReuseSameWorld), QV_OK);
    EXPECT_TRUE(server->IsWorldRunning());
    ASSERT_NE(server->GetMainWorldObject(), nullptr);

    server->EndWorld(false);
    EXPECT_FALSE(world_GetSharedBSP().IsInUse(WorldSide::kServer));
    EXPECT_EQ(ServerWorld().IsLoaded(), 0);
}

// Counts the substeps of the world it is set on.
struct SubstepCounter final : IKitStepHooks {
    void OnSubstepEnd(KitWorld&) override { ++substeps; }
    int substeps = 0;
};

// The same world again, named in another letter case: only the physics
// world is made anew; the world data is not read again and unused models
// stay.
TEST_F(ServerWorldTest, ReusingTheSameWorldRebuildsOnlyItsPhysicsWorld) {
    ASSERT_EQ(harness.LoadWorld("worlds\\sample"), QV_OK);
    CModel* const model = CModelDB::Instance().LoadModel("models\\sample.Model00p");
    ASSERT_NE(model, nullptr);
    model->DropRef();
    SubstepCounter oldWorldSteps;
    ServerWorld().GetPhysicsWorld()->SetStepHooks(&oldWorldSteps);
    // What is on disk now would not load.
    ASSERT_TRUE(harness.MountArchive({{kSampleWorld, {'W', 'L', 'D', 'P', 1, 2, 3}}}));

    ASSERT_EQ(harness.LoadWorld("WORLDS\\SAMPLE", kSessionWorldFlags | kReuseSameWorld), QV_OK);
    EXPECT_EQ(harness.LocalClientCalls().size(), 1u);
    EXPECT_NE(CModelDB::Instance().FindLoaded("models\\sample.Model00p"), nullptr);
    EXPECT_NE(server->GetMainWorldObject(), nullptr);
    CPhysicsWorld* const rebuilt = ServerWorld().GetPhysicsWorld();
    ASSERT_NE(rebuilt, nullptr);
    rebuilt->Step(PhysicsFixedStep(45), PhysicsFixedStep(45), 1);
    EXPECT_EQ(oldWorldSteps.substeps, 0);

    // Without reuse the file is read, and the world ends with its models.
    EXPECT_EQ(harness.LoadWorld("worlds\\sample"), QV_INVALIDWORLDFILE);
    EXPECT_EQ(CModelDB::Instance().FindLoaded("models\\sample.Model00p"), nullptr);
    ExpectNoWorld();
}

// A world loaded but never run is ended by the next load like a running
// one: its objects go before the world data they are bound to.
TEST_F(ServerWorldTest, AWorldLoadedButNotRunIsEndedByTheNextLoad) {
    ASSERT_EQ(harness.LoadWorld("worlds\\box", kLoadServerPart), QV_OK);
    EXPECT_FALSE(server->IsWorldRunning());
    ASSERT_EQ(server->GetObjectList().count, 1u);
    const std::size_t start = script.Calls().size();
    ASSERT_EQ(harness.LoadWorld("worlds\\sample"), QV_OK);
    const std::vector<std::string> calls = CallNames(script, start);
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[1], "PreLoadWorld");
    EXPECT_EQ(script.Calls()[start + 1].number, 0.0);
    EXPECT_EQ(calls[2], "MainWorld.destruct");
    EXPECT_EQ(server->GetObjectList().count, 1u);
    EXPECT_EQ(server->GetObjectIds().GetUsedCount(), 1u);
}

struct LoadFailure {
    const char* name;
    const char* world;
    // Members of an archive mounted for the case.
    std::vector<ArchiveMember> members;
    std::uint32_t flags;
    QVResult code;
    const char* message;
    const char16_t* errorText;
    // Whether the client was told to drop its world before the failure.
    bool clientPrepared;
};

void PrintTo(const LoadFailure& failure, std::ostream* out) { *out << failure.name; }

// A whole object, then one whose name lies outside its data block.
ServerWorldDesc DamagedAfterAnObject() {
    ServerPropDesc outside = ServerPropDesc::Int("Count", 1);
    outside.damage = ServerPropDamage::kNameOutside;
    ServerWorldDesc part;
    part.objects = {{"Crate", {}, {}, {}}, {"Crate", {outside}, {}, {}}};
    return part;
}

std::vector<std::uint8_t> Garbage() { return {'W', 'L', 'D', 'P', 112, 0, 0, 0, 9, 9}; }

const LoadFailure kLoadFailures[] = {
    {"no world file", "worlds\\nothing", {}, 3, QV_ERROR,
     "Error: Unable to open up world file 'worlds\\nothing.World00p'",
     u"Unable to find the world file worlds\\nothing.World00p.", false},
    {"a name that climbs out of its folder", "..\\..\\worlds\\box", {}, 3, QV_ERROR,
     "Error: Unable to open up world file '..\\..\\worlds\\box.World00p'",
     u"Unable to find the world file ..\\..\\worlds\\box.World00p.", false},
    {"a damaged world file", "worlds\\bad", {{"worlds\\bad.World00p", Garbage()}}, 3, QV_INVALIDWORLDFILE,
     "Error: Unable to load world 'worlds\\bad.World00p'. Try repacking the level",
     u"The world file worlds\\bad.World00p is damaged or of another version.", true},
    {"no server part", "worlds\\alone", {{"worlds\\alone.World00p", {}}}, 3, QV_ERROR,
     "Error: Unable to open up server world file 'worlds\\alone.WorldServer00p'",
     u"Unable to find the world file worlds\\alone.WorldServer00p.", true},
    {"a server part of another tag", "worlds\\box",
     {{kBoxServerPart, ServerHarness::ServerWorldHeader(0x58444C57, kServerWorldVersion, 0)}}, 3, QV_ERROR,
     "Error: Unable load in server world file 'worlds\\box.WorldServer00p'",
     u"The world file worlds\\box.WorldServer00p is damaged or of another version.", true},
    {"a server part of another version", "worlds\\box",
     {{kBoxServerPart, ServerHarness::ServerWorldHeader(kServerWorldTag, 112, 0)}}, 3, QV_ERROR,
     "Error: Unable load in server world file 'worlds\\box.WorldServer00p'",
     u"The world file worlds\\box.WorldServer00p is damaged or of another version.", true},
    {"a server part damaged after an object", "worlds\\box",
     {{kBoxServerPart, WriteServerWorldFile(DamagedAfterAnObject())}}, 3, QV_ERROR,
     "Error: Unable load in server world file 'worlds\\box.WorldServer00p'",
     u"The world file worlds\\box.WorldServer00p is damaged or of another version.", true},
    {"a server part whose objects are cut", "worlds\\box",
     {{kBoxServerPart, ServerHarness::ServerWorldHeader(kServerWorldTag, kServerWorldVersion, 1)}}, 3, QV_ERROR,
     "Error: Unable load in server world file 'worlds\\box.WorldServer00p'",
     u"The world file worlds\\box.WorldServer00p is damaged or of another version.", true},
};

class ServerWorldLoadFailure : public ServerWorldTest, public ::testing::WithParamInterface<LoadFailure> {};

TEST_P(ServerWorldLoadFailure, PrintsStoresAndLeavesNoWorld) {
    const LoadFailure& failure = GetParam();
    std::vector<ArchiveMember> members = failure.members;
    // The world file of "no server part" is a copy of the box world.
    for (ArchiveMember& member : members) {
        if (member.name == "worlds\\alone.World00p") member.bytes = WriteWorldFile(MakeBoxWorld(1));
    }
    if (!members.empty()) {
        ASSERT_TRUE(harness.MountArchive(members));
    }
    ASSERT_TRUE(harness.StartBackgroundLoader());
    // A world runs before: the failed load ends it too.
    ASSERT_EQ(harness.LoadWorld("worlds\\sample"), QV_OK);
    const std::size_t calls = harness.LocalClientCalls().size();
    PrintCapture prints;

    EXPECT_EQ(harness.LoadWorld(failure.world, failure.flags), failure.code);
    EXPECT_TRUE(prints.Contains(failure.message)) << failure.message;
    EXPECT_EQ(harness.ErrorText(), failure.errorText);
    EXPECT_FALSE(prints.Contains("World loaded."));
    ExpectNoWorld();
    EXPECT_FALSE(GetResourceMgr().IsLoaderPaused());
    const std::vector<LocalClientCall>& told = harness.LocalClientCalls();
    ASSERT_EQ(told.size(), calls + (failure.clientPrepared ? 1 : 0));
    if (failure.clientPrepared) {
        EXPECT_TRUE(told.back().loaderPaused);
    }

    // The server goes on: the next world loads.
    EXPECT_EQ(harness.LoadWorld("worlds\\sample"), QV_OK);
    EXPECT_TRUE(server->IsWorldRunning());
}

INSTANTIATE_TEST_SUITE_P(ServerWorld, ServerWorldLoadFailure, ::testing::ValuesIn(kLoadFailures));

// A server part cut anywhere is refused, and the objects read before the
// cut go with the world.
TEST_F(ServerWorldTest, AServerPartCutAtAnyByteIsRefused) {
    ServerWorldDesc part;
    part.objects = {{"Crate", {ServerPropDesc::Text("Name", "crate"), ServerPropDesc::Vector("Pos", {1, 2, 3})}, {}, {}},
                    {"Base", {ServerPropDesc::Int("Count", 2)}, {}, {}}};
    const std::vector<std::uint8_t> whole = WriteServerWorldFile(part);
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        ASSERT_TRUE(harness.MountArchive(
            {{kBoxServerPart, std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut))}}));
        EXPECT_EQ(harness.LoadWorld("worlds\\box"), QV_ERROR);
        ExpectNoWorld();
    }
    ASSERT_TRUE(harness.MountArchive({{kBoxServerPart, whole}}));
    EXPECT_EQ(harness.LoadWorld("worlds\\box"), QV_OK);
}

// The same world cannot be reused when its physics world cannot be made
// again: it ends.
TEST_F(ServerWorldTest, AReusedWorldWhosePhysicsCannotBeRebuiltEnds) {
    ASSERT_EQ(harness.LoadWorld("worlds\\box"), QV_OK);
    // The kit stops with its last user.
    ASSERT_TRUE(CPhysicsSystem::Instance().Term());
    EXPECT_EQ(harness.LoadWorld("worlds\\box", kSessionWorldFlags | kReuseSameWorld), QV_ERROR);
    ExpectNoWorld();
    ASSERT_TRUE(CPhysicsSystem::Instance().Init());
}

// World names are cut to 259 characters before their extension is set.
TEST_F(ServerWorldTest, ALongWorldNameIsCutAndNotFound) {
    PrintCapture prints;
    const std::string name(400, 'w');
    EXPECT_EQ(harness.LoadWorld(name.c_str()), QV_ERROR);
    ASSERT_TRUE(prints.Contains("Error: Unable to open up world file '" + name.substr(0, 259)));
    EXPECT_FALSE(prints.Contains(name.substr(0, 260)));
    EXPECT_EQ(harness.LoadWorld(nullptr), QV_ERROR);
    ExpectNoWorld();
}

TEST_F(ServerWorldTest, RunningWithoutAWorldIsRefused) {
    EXPECT_EQ(server->DoRunWorld(), QV_NOTINWORLD);
    EXPECT_FALSE(server->IsWorldRunning());
    EXPECT_EQ(script.CountOf("PreStartWorld"), 0u);
}

// Ending a world lets every client go of the object it controls, so that
// nothing stops its objects from being removed.
TEST_F(ServerWorldTest, EndingTheWorldFreesTheObjectsClientsControl) {
    ASSERT_EQ(harness.LoadWorld("worlds\\box"), QV_OK);
    CQVObject* const level = server->GetMainWorldObject();
    ASSERT_NE(level, nullptr);
    auto* const client = new CServerClient();
    client->state = kClientInWorld;
    client->controlledObject = level;
    sm_GetServerData(*level)->controllingClient = client;
    server->GetClients().PushBack(client->link);
    server->EndWorld(false);
    EXPECT_EQ(client->controlledObject, nullptr);
    EXPECT_EQ(client->state, kClientNew);
    EXPECT_EQ(server->GetObjectList().count, 0u);
}

}  // namespace
