// The sample world's server part, loaded from the sample content archive the
// way the client session loads a world: its five objects, the door and the
// lift on their world models, a box that lands on the lift and rides it, and
// players who join the world and leave it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "net/file_ids/file_id_table.h"
#include "net/file_ids/file_ids_message.h"
#include "net/manager/net_settings.h"
#include "net/messages/message_ids.h"
#include "objects/instances/model_instance.h"
#include "objects/models/model.h"
#include "qv_game_object.h"
#include "server/clients/client_states.h"
#include "server/manager/server_mgr.h"
#include "tests/server/support/join_messages.h"
#include "tests/server/support/scripted_server.h"
#include "tests/server/support/server_harness.h"
#include "world/bsp/world_model_object.h"
#include "world/file/world_shared_bsp.h"
#include "world/move/move_flags.h"

namespace {

class SampleWorldPartTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(harness.MountSampleContent());
        // The test module's classes stand in for the sample game's.
        ASSERT_TRUE(harness.MountModule(test_modules::kRecording));
        ASSERT_EQ(harness.StartLocal(), QV_OK);
        script.On("OnCreated", [this](const TestServerCall& call, std::uintptr_t*) {
            if (call.number == kCreatedFromWorldFile) {
                created[call.label] = call.object;
                const auto* const props = static_cast<const ObjectPropList*>(call.pointer);
                radius = props->GetReal("LightRadius", radius);
                colour = props->GetVector("LightColor", colour);
            }
            return false;
        });
        ASSERT_EQ(harness.LoadWorld("worlds\\sample"), QV_OK);
        server = harness.Server();
    }
    CWorldModelObject* WorldModel(const char* name) const {
        return dynamic_cast<CWorldModelObject*>(ServerHarness::FindNamed(*server, name));
    }
    CQVObject* OfLabel(const std::string& label) const {
        for (const ScriptedServer::Seen& seen : script.Calls()) {
            if (seen.name == "OnFirstUpdate" && seen.label == label) {
                return static_cast<CGameObject*>(seen.object)->engineObject;
            }
        }
        return nullptr;
    }

    ServerHarness harness;
    ScriptedServer script;
    CServerMgr* server = nullptr;
    std::map<std::string, const void*> created;
    float radius = 0.0f;
    QVVector colour;
};

TEST_F(SampleWorldPartTest, MakesItsFiveObjects) {
    EXPECT_EQ(created.size(), 5u);
    for (const char* label : {"Light", "Door", "Lift", "PlayerStart", "Pickup"}) {
        EXPECT_EQ(created.count(label), 1u) << label;
    }
    // And the world's main model object.
    EXPECT_EQ(server->GetObjectList().count, 6u);

    // Each at the point its world model is kept around.
    const struct {
        const char* name;
        QVVector origin;
    } models[] = {{"Door", {0, 64, 208}}, {"Lift", {350, 4, 50}}};
    for (const auto& m : models) {
        const CWorldModelObject* const model = WorldModel(m.name);
        ASSERT_NE(model, nullptr) << m.name;
        EXPECT_EQ(model->bsp, world_GetSharedBSP().GetBspByName(m.name)) << m.name;
        EXPECT_EQ(model->pos, m.origin) << m.name;
    }
    EXPECT_EQ(WorldModel("Lift")->boxMax.y, 8.0f);
    const CQVObject* const light = OfLabel("Light");
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->type, OBJTYPE_LIGHT);
    EXPECT_EQ(light->pos, QVVector(-400, 140, -470));
    EXPECT_EQ(radius, 1000.0f);
    EXPECT_EQ(colour, QVVector(1.0f, 0.9f, 0.8f));

    const auto* const pickup = dynamic_cast<const CModelInstance*>(OfLabel("Pickup"));
    ASSERT_NE(pickup, nullptr);
    ASSERT_NE(pickup->GetModel(), nullptr);
    EXPECT_STREQ(pickup->GetModel()->name, "models\\sample.Model00p");
    EXPECT_EQ(OfLabel("PlayerStart")->pos, QVVector(-300, 0, -200));
}

// Dropped on the lift, a box comes to stand on it; the lift rising by its
// velocity carries the box along.
TEST_F(SampleWorldPartTest, ABoxDroppedOnTheLiftStandsOnItAndRidesIt) {
    CWorldModelObject* const lift = WorldModel("Lift");
    ASSERT_NE(lift, nullptr);
    const float liftTop = lift->boxMax.y;
    ObjectCreateInfo info;
    info.pos = {350, liftTop + 40, 50};
    info.flags = kFlagSolid | kFlagGravity;
    CGameObject* const game = server->CreateObject(server->GetClassMgr().FindClass("Crate"), info);
    ASSERT_NE(game, nullptr);
    CQVObject* const box = game->engineObject;
    box->SetDims({10, 10, 10});
    for (int frame = 0; frame < 20 && box->standingOn != lift; ++frame) ASSERT_EQ(harness.Frame(50), QV_OK);
    ASSERT_EQ(box->standingOn, lift);
    EXPECT_NEAR(box->pos.y, liftTop + 10, 0.5f);

    // As the game sets them: a blocking priority above the box's, and a
    // velocity (with the flag the physics interface's SetVelocity sets).
    lift->movementByte = 3;
    lift->velocity = {0, 100, 0};
    lift->internalFlags |= kServerMovesByVelocity;
    for (int frame = 0; frame < 3; ++frame) ASSERT_EQ(harness.Frame(100), QV_OK);
    EXPECT_NEAR(lift->boxMax.y, liftTop + 30, 0.5f);
    EXPECT_NEAR(box->pos.y, lift->boxMax.y + 10, 0.5f);
    EXPECT_EQ(box->standingOn, lift);
}

// Players join the running sample world, the local one at once and one
// counted remote under "ForceRemote" once its world is loaded; the game puts
// each at the start as an object of its own; then they leave again.
TEST_F(SampleWorldPartTest, PlayersJoinTheSampleWorldAndLeaveIt) {
    const CQVObject* const start = OfLabel("PlayerStart");
    ASSERT_NE(start, nullptr);
    ClassData* const crate = server->GetClassMgr().FindClass("Crate");
    script.On("OnAddClient", [](const TestServerCall& call, std::uintptr_t*) {
        EXPECT_EQ(sm_FinishClientConnect(call.client), QV_OK);
        return false;
    });
    script.On("OnClientEnterWorld", [&](const TestServerCall&, std::uintptr_t* result) {
        ObjectCreateInfo info;
        info.pos = start->pos;
        *result = reinterpret_cast<std::uintptr_t>(server->CreateObject(crate, info));
        return true;
    });
    FakeClient& local = harness.AddClient();
    ASSERT_EQ(harness.Frame(10), QV_OK);
    // The server takes a connection as its frame runs.
    cv::ForceRemote = 1;
    FakeClient& remote = harness.AddClient();
    ASSERT_EQ(harness.Frame(10), QV_OK);
    cv::ForceRemote = 0;
    ASSERT_EQ(server->GetClients().count, 2u);
    for (FakeClient* fake : {&local, &remote}) ASSERT_TRUE(fake->Send(ConnectDataDesc({1})));
    ASSERT_EQ(harness.Frame(10), QV_OK);
    ASSERT_TRUE(remote.Send(EmptyMessageDesc(ClientMessageKind::WorldReady)));
    ASSERT_EQ(harness.Frame(10), QV_OK);

    // The remote one learnt the world's name from the file ids; the local
    // one shares the table.
    // The whole table came first; each name added later came in a message
    // of its own.
    FileIdsMessage names;
    for (CPacketReader message : remote.Received(STC_FILE_IDS)) {
        message.SetPosition(8);
        FileIdsMessage part;
        ASSERT_TRUE(ReadFileIdsMessage(message, &part));
        names.entries.insert(names.entries.end(), part.entries.begin(), part.entries.end());
    }
    std::vector<CServerClient*> players;
    for (FakeClient* fake : {&local, &remote}) {
        LoadWorldMessage load;
        ASSERT_EQ(fake->Received(STC_LOAD_WORLD).size(), 1u);
        ASSERT_TRUE(ReadLoadWorld(fake->Received(STC_LOAD_WORLD)[0], &load));
        EXPECT_STREQ(GetFileIDTable().GetName(load.fileId), "worlds\\sample.World00p");
        if (fake == &remote) {
            EXPECT_NE(std::find(names.entries.begin(), names.entries.end(),
                                std::pair<std::uint16_t, std::string>{load.fileId, "worlds\\sample.World00p"}),
                      names.entries.end());
        }
        std::uint16_t objectId = 0;
        ASSERT_EQ(fake->Received(STC_CLIENT_OBJECT).size(), 1u);
        ASSERT_TRUE(ReadClientObject(fake->Received(STC_CLIENT_OBJECT)[0], &objectId));
        CQVObject* const player = server->FindObject(objectId);
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->pos, start->pos);
        CServerClient* const client = sm_GetServerData(*player)->controllingClient;
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(client->state, kClientInWorld);
        EXPECT_EQ(client->IsLocal(), fake == &local);
        players.push_back(client);
    }
    EXPECT_NE(players[0]->id, players[1]->id);

    std::vector<CQVObject*> objects = {players[0]->controlledObject, players[1]->controlledObject};
    local.Disconnect();
    remote.Disconnect();
    ASSERT_EQ(harness.Frame(10), QV_OK);
    EXPECT_EQ(server->GetClients().count, 0u);
    EXPECT_EQ(script.CountOf("OnRemoveClient"), 2u);
    for (CQVObject* const object : objects) EXPECT_EQ(server->RemoveObjectFromWorld(object), QV_OK);
}

}  // namespace
