// The sample world running with its local client and remote ones under
// "ForceRemote": what each hears of an object moving by velocity and of
// the frame's sounds, decoded as the client reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "net/messages/message_hooks.h"
#include "net/messages/message_ids.h"
#include "net/packets/packet_reader.h"
#include "net/manager/net_settings.h"
#include "objects/base/qv_object.h"
#include "qv_game_object.h"
#include "qv_sound_info.h"
#include "server/clients/client_states.h"
#include "server/manager/server_mgr.h"
#include "server/objects/server_obj_data.h"
#include "server/replication/replication_bits.h"
#include "server/sounds/play_sound.h"
#include "tests/server/support/scripted_server.h"
#include "tests/server/support/server_harness.h"
#include "tools/net/client_messages_writer.h"
#include "tools/net/replication_records.h"

namespace {

// Drives one server with a local client and two remote ones and checks what a moving object and
// two started sounds turn into on the wire. The fixture connects the clients one by one, brings
// them into the world, decodes the updates that greet them into per-client views and empties the
// fake clients, so a test sees only what its own frames send. Views and clients share an index: 0
// is the local client, then come the remotes in joining order. Each step then runs a frame,
// decodes, compares with the server's object and forgets the messages.
constexpr std::uint32_t kFrameMs = 50;
constexpr int kRemoteClients = 2;
// About 47.2 units a second; a 50 ms frame moves the object by (2, 0, 1.25), well above
// kPackingCell, so a position one frame old would not pass for the new one.
const QVVector kVelocity(40.0f, 0.0f, 25.0f);
// The farthest a packed position lies from the one it packs, in the
// sample world's extents.
constexpr float kPackingCell = 0.1f;

class SampleWorldUpdatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(harness.MountSampleContent());
        ASSERT_TRUE(harness.MountModule(test_modules::kRecording));
        ASSERT_EQ(harness.StartLocal(), QV_OK);
        ASSERT_EQ(harness.LoadWorld("worlds\\sample"), QV_OK);
        server = harness.Server();
        crate = server->GetClassMgr().FindClass("Crate");
        ASSERT_NE(crate, nullptr);
        script.On("OnAddClient", [](const TestServerCall& call, std::uintptr_t*) {
            EXPECT_EQ(sm_FinishClientConnect(call.client), QV_OK);
            return false;
        });
        script.On("OnClientEnterWorld", [this](const TestServerCall&, std::uintptr_t* result) {
            ObjectCreateInfo info;
            *result = reinterpret_cast<std::uintptr_t>(server->CreateObject(crate, info));
            return true;
        });
        local = &harness.AddClient();
        ASSERT_EQ(harness.Frame(10), QV_OK);
        // Switched on only after the local client's frame and kept on while a frame takes each
        // remote connection, so the first client stays local and the later ones count as remote.
        cv::ForceRemote = 1;
        for (int i = 0; i < kRemoteClients; ++i) {
            remotes.push_back(&harness.AddClient());
            ASSERT_EQ(harness.Frame(10), QV_OK);
        }
        cv::ForceRemote = 0;
        for (FakeClient* fake : Everyone()) ASSERT_TRUE(fake->Send(ConnectDataDesc({1})));
        ASSERT_EQ(harness.Frame(10), QV_OK);
        for (FakeClient* fake : remotes) ASSERT_TRUE(fake->Send(EmptyMessageDesc(ClientMessageKind::WorldReady)));
        for (int i = 0; i < 3; ++i) ASSERT_EQ(harness.Frame(10), QV_OK);
        std::uint32_t inWorld = 0;
        for (RingLink<CServerClient>* link = server->GetClients().head.next; link != &server->GetClients().head;
             link = link->next) {
            inWorld += link->item->state == kClientInWorld ? 1 : 0;
        }
        ASSERT_EQ(inWorld, 1u + kRemoteClients);
        views.resize(1 + kRemoteClients);
        views[0].local = true;
        // What they heard of the world so far.
        for (std::size_t i = 0; i < views.size(); ++i) Decode(i);
        ForgetReceived();
    }
    // SetUp can return early from a failed assertion while ForceRemote is still 1; gtest runs
    // TearDown even then, so the setting does not leak into the next test.
    void TearDown() override { cv::ForceRemote = 0; }

    std::vector<FakeClient*> Everyone() const {
        std::vector<FakeClient*> all{local};
        all.insert(all.end(), remotes.begin(), remotes.end());
        return all;
    }
    // The guaranteed updates the client received, decoded in its view.
    std::vector<reprec::UpdateMessage> Decode(std::size_t client) {
        FakeClient& fake = *Everyone()[client];
        std::vector<reprec::UpdateMessage> out;
        for (CPacketReader packet : fake.Received(STC_UPDATE)) {
            reprec::UpdateMessage message;
            EXPECT_TRUE(reprec::DecodeUpdateMessage(packet, views[client], message));
            out.push_back(message);
        }
        return out;
    }
    std::vector<reprec::UnguaranteedMessage> DecodeUnguaranteed(std::size_t client) {
        FakeClient& fake = *Everyone()[client];
        std::vector<reprec::UnguaranteedMessage> out;
        for (CPacketReader packet : fake.Received(STC_UNGUARANTEED_UPDATE)) {
            reprec::UnguaranteedMessage message;
            EXPECT_TRUE(reprec::DecodeUnguaranteedMessage(packet, views[client].local, message));
            out.push_back(message);
        }
        return out;
    }
    void ForgetReceived() {
        for (FakeClient* fake : Everyone()) fake->ClearReceived();
    }

    ServerHarness harness;
    ScriptedServer script;
    CServerMgr* server = nullptr;
    ClassData* crate = nullptr;
    FakeClient* local = nullptr;
    std::vector<FakeClient*> remotes;
    std::vector<reprec::ClientView> views;
};

QVVector Unpacked(const std::uint16_t (&packed)[3]) {
    const MessageWorldHooks& world = msg_GetWorldHooks(MessageFamily::Server);
    QVCompressedPosition wire;
    wire.x = packed[0];
    wire.y = packed[1];
    wire.z = packed[2];
    QVVector position;
    world.unpack(world.context, wire, position);
    return position;
}

// Gives the position a client ends up with for `position`: pack rounds it to three 16-bit values
// and Unpacked turns them back. Going through the server's own hooks gives the same rounding as a
// sent position, which lets the test compare with exact equality.
QVVector PackedAndBack(const QVVector& position) {
    const MessageWorldHooks& world = msg_GetWorldHooks(MessageFamily::Server);
    QVCompressedPosition wire;
    world.pack(world.context, position, wire);
    const std::uint16_t packed[3] = {wire.x, wire.y, wire.z};
    return Unpacked(packed);
}

// The object flies on by its velocity, physics running; every frame each
// remote client gets its position packed exactly as the server packs where
// it is, and the local client the floats, guaranteed. The sounds started
// in the frame the object appeared come in that frame's guaranteed update.
TEST_F(SampleWorldUpdatesTest, AnObjectMovingByVelocityAndTheFramesSoundsReachEveryClient) {
    const CQVObject* const start = ServerHarness::FindNamed(*server, "Lift");
    ASSERT_NE(start, nullptr);
    ObjectCreateInfo info;
    info.objectType = OBJTYPE_LIGHT;
    info.flags = kObjVisible;
    // The lift stands at (350, 4, 50), so the object starts at about (149.7, 64.7, 50.45).
    info.pos = start->pos + QVVector(-200.3f, 60.7f, 0.45f);
    CGameObject* const game = server->CreateObject(crate, info);
    ASSERT_NE(game, nullptr);
    CQVObject* const mover = game->engineObject;
    mover->SetDims({8, 8, 8});
    mover->velocity = kVelocity;
    // The velocity field is written directly, so the flag that makes the server move the object by
    // it has to be set by hand.
    mover->internalFlags |= kServerMovesByVelocity;
    // Moves the position into the unguaranteed updates for the remote clients; the local client
    // still gets it in the guaranteed one, as the two halves of the loop below check.
    sm_GetServerData(*mover)->netFlags = kNetPosUnguaranteed;
    for (const std::uint32_t flags : {std::uint32_t{PLAYSOUND_3D}, std::uint32_t{PLAYSOUND_3D | PLAYSOUND_LOOP}}) {
        PlaySoundInfo sound;
        std::snprintf(sound.fileName, sizeof(sound.fileName), "%s", kSampleWorld);
        sound.flags = flags;
        sound.position = start->pos;
        sound.outerRadius = 5000.0f;
        sound.innerRadius = 100.0f;
        ASSERT_EQ(sm_PlaySound(*server, &sound, nullptr), QV_OK);
    }
    ASSERT_EQ(harness.Frame(kFrameMs), QV_OK);
    for (std::size_t client = 0; client < views.size(); ++client) {
        SCOPED_TRACE(client);
        const std::vector<reprec::UpdateMessage> updates = Decode(client);
        ASSERT_EQ(updates.size(), 1u);
        const reprec::UpdateMessage& update = updates[0];
        EXPECT_TRUE(update.hasTimeHeader);
        EXPECT_EQ(update.sounds.size(), 1u) << "the one-shot sound";
        const auto count = [&](std::uint32_t kind) {
            return std::count_if(update.additions.begin(), update.additions.end(),
                                 [&](const reprec::UpdateElement& e) { return e.kind == kind; });
        };
        EXPECT_EQ(count(1), 1) << "the tracker";
        EXPECT_EQ(count(0), 1) << "the mover";
    }
    ForgetReceived();

    // Taken after the frame that announced the object, so whatever that frame moved it is left out
    // and the distance at the end covers exactly the ten frames below.
    const QVVector from = mover->pos;
    for (int frame = 0; frame < 10; ++frame) {
        SCOPED_TRACE(frame);
        ASSERT_EQ(harness.Frame(kFrameMs), QV_OK);
        const QVVector at = mover->pos;
        for (std::size_t client = 1; client < views.size(); ++client) {
            SCOPED_TRACE(client);
            const std::vector<reprec::UnguaranteedMessage> messages = DecodeUnguaranteed(client);
            ASSERT_EQ(messages.size(), 1u);
            const auto found = std::find_if(messages[0].records.begin(), messages[0].records.end(),
                                            [&](const reprec::UnguaranteedRecord& r) { return r.objectId == mover->objectId; });
            ASSERT_NE(found, messages[0].records.end());
            ASSERT_NE(found->sections & 0x04u, 0u);
            const QVVector heard = Unpacked(found->position.packed);
            // Equality alone would hold however coarse the packing is, since both sides go through
            // the same rounding; the bound on the next line is what ties the heard position to the
            // true one.
            EXPECT_EQ(heard, PackedAndBack(at));
            EXPECT_LE((heard - at).Mag(), kPackingCell);
        }
        QVVector guaranteed;
        bool moved = false;
        for (const reprec::UpdateMessage& message : Decode(0)) {
            for (const reprec::UpdateElement& e : message.changes) {
                // Changes in a guaranteed update name the object by its replication index, whereas
                // the unguaranteed records above carry its object id. Without the position bit the
                // value is not to be read.
                if (e.kind == 0 && e.id == static_cast<std::uint32_t>(sm_GetServerData(*mover)->replicationIndex) &&
                    (e.objectChange.bits & kRepPosition)) {
                    guaranteed = e.objectChange.position.value;
                    moved = true;
                }
            }
        }
        ASSERT_TRUE(moved) << "the local client hears every move";
        EXPECT_EQ(guaranteed, at);
        // Without this the next frame would find two unguaranteed messages for each remote client
        // and fail the count of one.
        ForgetReceived();
    }
    // 10 frames of 50 ms are 0.5 s, so the expected way is (20, 0, 12.5), about 23.6 units long.
    const float seconds = 10.0f * kFrameMs * 0.001f;
    EXPECT_NEAR((mover->pos - from).Mag(), (kVelocity * seconds).Mag(), 1.0f) << "it flew by its velocity";
}

}  // namespace
