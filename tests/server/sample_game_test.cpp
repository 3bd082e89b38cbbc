// The sample game's own server module playing the sample world with a
// local client: the player it makes at the start, walked by the input its
// client sends through the engine's movement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "net/manager/net_settings.h"
#include "net/messages/message_hooks.h"
#include "objects/base/object_types.h"
#include "net/file_ids/file_id_table.h"
#include "net/messages/message_ids.h"
#include "objects/instances/model_instance.h"
#include "qv_game_object.h"
#include "server/clients/client_states.h"
#include "server/manager/server_mgr.h"
#include "server/objects/server_moves.h"
#include "server/objects/server_obj_data.h"
#include "server/replication/replication_bits.h"
#include "server/sounds/server_sounds.h"
#include "server/sounds/sound_tracker.h"
#include "tests/support/print_capture.h"
#include "tests/server/support/server_harness.h"
#include "tools/net/client_messages_writer.h"
#include "tools/net/replication_records.h"
#include "world/move/move_flags.h"

namespace {

constexpr std::uint32_t kFrameMs = 50;
// The sample world's player start, and the player's half height.
const QVVector kStart(-300.0f, 0.0f, -200.0f);
constexpr float kHalfHeight = 24.0f;

// One input command as the client writes it.
std::vector<std::uint8_t> Input(int forward, int strafe, float yawDegrees, std::uint8_t buttons = 0) {
    const auto yaw = static_cast<std::uint16_t>(std::lround(yawDegrees / 360.0f * 65536.0f) & 0xFFFF);
    return {1, static_cast<std::uint8_t>(static_cast<std::int8_t>(forward)),
            static_cast<std::uint8_t>(static_cast<std::int8_t>(strafe)), static_cast<std::uint8_t>(yaw & 0xFF),
            static_cast<std::uint8_t>(yaw >> 8), buttons};
}

// A position as the server packs it in the sample world.
QVVector Unpacked(const reprec::WirePosition& at) {
    const MessageWorldHooks& world = msg_GetWorldHooks(MessageFamily::Server);
    QVCompressedPosition wire;
    wire.x = at.packed[0];
    wire.y = at.packed[1];
    wire.z = at.packed[2];
    QVVector position;
    world.unpack(world.context, wire, position);
    return position;
}

class SampleGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No test module: the sample archive's own "GameServer.dll" plays.
        ASSERT_TRUE(harness.MountSampleContent());
        ASSERT_EQ(harness.StartLocal(), QV_OK);
        ASSERT_EQ(harness.LoadWorld("worlds\\sample"), QV_OK);
        server = harness.Server();
        local = &harness.AddClient();
        ASSERT_EQ(harness.Frame(10), QV_OK);
        ASSERT_TRUE(local->Send(ConnectDataDesc({1})));
        for (int i = 0; i < 3; ++i) ASSERT_EQ(harness.Frame(10), QV_OK);
        ASSERT_EQ(server->GetClients().count, 1u);
        client = server->GetClients().First();
        ASSERT_EQ(client->state, kClientInWorld);
        player = client->controlledObject;
        ASSERT_NE(player, nullptr);
    }
    void Run(int frames, std::uint32_t frameMs = kFrameMs) {
        for (int i = 0; i < frames; ++i) ASSERT_EQ(harness.Frame(frameMs), QV_OK);
    }
    void Hold(const std::vector<std::uint8_t>& input, int frames) {
        ASSERT_TRUE(local->Send(ShellMessageDesc(input)));
        Run(frames);
    }
    void Place(const QVVector& pos) {
        sm_MoveObject(*player, pos, kMoveTeleport | kMoveLeaveGround);
        player->velocity = QVVector();
    }
    // The objects of the class, made by the game.
    std::vector<CQVObject*> OfClass(const char* name) const {
        std::vector<CQVObject*> found;
        const CountedRing<CServerObjData>& objects = server->GetObjectList();
        for (const RingLink<CServerObjData>* link = objects.head.next; link != &objects.head; link = link->next) {
            const CServerObjData& data = *link->item;
            if (data.cls && std::string(data.cls->def->name) == name) found.push_back(data.engineObject);
        }
        return found;
    }
    CQVObject* Named(const char* name) const { return ServerHarness::FindNamed(*server, name); }
    // The one-shot sounds of every update the client received since it
    // last looked, decoded in its view (which needs every update in turn);
    // what it received is forgotten.
    std::vector<std::string> SoundsHeard() {
        std::vector<std::string> names;
        for (const reprec::SoundRecord& sound : OneShotsHeard()) names.push_back(FileName(sound.fileId));
        return names;
    }
    std::vector<reprec::SoundRecord> OneShotsHeard() {
        std::vector<reprec::SoundRecord> sounds;
        for (const reprec::UpdateMessage& message : Updates()) {
            sounds.insert(sounds.end(), message.sounds.begin(), message.sounds.end());
        }
        return sounds;
    }
    // Every guaranteed update the client received since it last looked,
    // decoded in its view; what it received is forgotten.
    std::vector<reprec::UpdateMessage> Updates() {
        std::vector<reprec::UpdateMessage> messages;
        for (CPacketReader packet : local->Received(STC_UPDATE)) {
            reprec::UpdateMessage message;
            EXPECT_TRUE(reprec::DecodeUpdateMessage(packet, view, message));
            messages.push_back(message);
        }
        local->ClearReceived();
        return messages;
    }
    static std::string FileName(std::uint16_t fileId) {
        const char* const name = GetFileIDTable().GetName(fileId);
        return name ? name : "?";
    }

    ServerHarness harness;
    CServerMgr* server = nullptr;
    FakeClient* local = nullptr;
    CServerClient* client = nullptr;
    CQVObject* player = nullptr;
    reprec::ClientView view{true, {}};
};

TEST_F(SampleGameTest, TheEnteringClientGetsAPlayerStandingAtTheStart) {
    EXPECT_NE(server->GetClassMgr().FindClass("MainWorld"), nullptr);
    ASSERT_EQ(OfClass("Light").size(), 1u);
    EXPECT_EQ(OfClass("Light")[0]->type, OBJTYPE_LIGHT);
    ASSERT_EQ(player->type, OBJTYPE_MODEL);
    EXPECT_STREQ(sm_GetServerData(*player)->cls->def->name, "Player");
    EXPECT_NE(player->flags & 0x1, 0u) << "replicated";
    EXPECT_EQ(player->dims, QVVector(16.0f, kHalfHeight, 16.0f));
    EXPECT_NEAR(player->pos.y, kHalfHeight, 0.5f);
    // Left alone it stays on the floor.
    Run(10);
    EXPECT_NEAR(player->pos.y, kHalfHeight, 0.5f);
    EXPECT_NE(player->standingOn, nullptr);
    EXPECT_NEAR(player->pos.x, kStart.x, 0.01f);
    EXPECT_NEAR(player->pos.z, kStart.z, 0.01f);
}

// Held input walks the player along its facing on the floor: on walkable
// ground the engine's friction (5 per second) takes the walking acceleration
// of 1000 to 200 units a second, so from rest it covers
// 200 t - 40 (1 - e^(-5 t)).
TEST_F(SampleGameTest, HeldInputWalksThePlayerAlongItsFacing) {
    struct Case {
        const char* what;
        int forward;
        int strafe;
        float yaw;
        QVVector direction;
    };
    const Case cases[] = {
        {"ahead facing +z", 127, 0, 0.0f, {0, 0, 1}},
        {"ahead turned a quarter", 127, 0, 90.0f, {1, 0, 0}},
        {"back", -127, 0, 0.0f, {0, 0, -1}},
        {"strafing right", 0, 127, 0.0f, {1, 0, 0}},
        {"strafing left turned a half", 0, -127, 180.0f, {1, 0, 0}},
    };
    constexpr int kFrames = 20;
    const float seconds = kFrames * kFrameMs / 1000.0f;
    const float expected = 200.0f * seconds - 40.0f * (1.0f - std::exp(-5.0f * seconds));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Hold(Input(0, 0, 0.0f), 40);
        Place(kStart + QVVector(0, kHalfHeight, 0));
        Run(5);
        const QVVector from = player->pos;
        Hold(Input(c.forward, c.strafe, c.yaw), kFrames);
        const QVVector moved = player->pos - from;
        EXPECT_NEAR(moved.x, c.direction.x * expected, 1.0f);
        EXPECT_NEAR(moved.z, c.direction.z * expected, 1.0f);
        EXPECT_NEAR(player->pos.y, kHalfHeight, 0.5f);
        // Turned to its facing.
        const float half = c.yaw * std::numbers::pi_v<float> / 360.0f;
        EXPECT_NEAR(std::fabs(player->rotation.y), std::fabs(std::sin(half)), 0.001f);
        EXPECT_NEAR(std::fabs(player->rotation.w), std::fabs(std::cos(half)), 0.001f);
    }
    // Let go, friction stops it.
    Hold(Input(0, 0, 0.0f), 40);
    const QVVector rest = player->pos;
    Run(5);
    EXPECT_NEAR((player->pos - rest).Mag(), 0.0f, 0.01f);
}

// The engine's movement does the rest: the player climbs the flight of
// 18-unit steps to the top one (72 high), slides along a wall it walks into
// at a slant, and jumps 300 up to a height of 300^2 / (2 * 980).
TEST_F(SampleGameTest, ThePlayerClimbsTheStepsSlidesAlongWallsAndJumps) {
    constexpr float kSkin = 0.1f;
    // Climbing along +x from before the first step, in 3 s at most, however
    // long the frames: each step's nosing, under the player's feet once it
    // has stepped up, takes none of its speed.
    for (const std::uint32_t frameMs : {16u, 20u, 33u, 50u}) {
        SCOPED_TRACE(frameMs);
        Hold(Input(0, 0, 90.0f), 40);
        Place({-470.0f, kHalfHeight + kSkin, -430.0f});
        Run(2, frameMs);
        ASSERT_TRUE(local->Send(ShellMessageDesc(Input(127, 0, 90.0f))));
        const int frames = static_cast<int>(3000 / frameMs);
        for (int i = 0; i < frames && player->pos.x < -345.0f; ++i) Run(1, frameMs);
        EXPECT_GE(player->pos.x, -345.0f);
        EXPECT_NEAR(player->pos.y, 72.0f + kHalfHeight, 0.5f) << "on the top step";
        EXPECT_NEAR(player->pos.z, -430.0f, 0.5f);
    }

    // Into the outer wall at x -512, heading -x and +z alike.
    Hold(Input(0, 0, 0.0f), 40);
    Place({-480.0f, kHalfHeight + kSkin, -100.0f});
    Run(2);
    Hold(Input(127, 0, -45.0f), 20);
    EXPECT_NEAR(player->pos.x, -512.0f + 16.0f, 0.5f) << "held by the wall";
    EXPECT_GT(player->pos.z, -100.0f + 50.0f) << "sliding along it";
    EXPECT_NEAR(player->pos.y, kHalfHeight, 0.5f);

    // Standing still, a jump.
    Hold(Input(0, 0, 0.0f), 40);
    const float ground = player->pos.y;
    Hold(Input(0, 0, 0.0f, 0x1), 1);
    ASSERT_TRUE(local->Send(ShellMessageDesc(Input(0, 0, 0.0f))));
    float peak = ground;
    for (int i = 0; i < 30; ++i) {
        Run(1);
        peak = std::max(peak, player->pos.y);
    }
    EXPECT_GT(peak, ground + 40.0f);
    EXPECT_LE(peak, ground + 300.0f * 300.0f / (2 * 980.0f) + 0.1f);
    EXPECT_NEAR(player->pos.y, ground, 0.5f) << "landed again";
    EXPECT_NE(player->standingOn, nullptr);
}

// What a client sends is read with care: a command that is cut, too long,
// unknown or out of range changes nothing, however it would walk.
TEST_F(SampleGameTest, ABadCommandIsDroppedWhole) {
    std::vector<std::uint8_t> cut = Input(127, 0, 0.0f);
    cut.pop_back();
    std::vector<std::uint8_t> tooLong = Input(127, 0, 0.0f);
    tooLong.push_back(0);
    std::vector<std::uint8_t> unknown = Input(127, 0, 0.0f);
    unknown[0] = 2;
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"cut", cut},
        {"too long", tooLong},
        {"an unknown command", unknown},
        {"forward out of range", Input(-128, 0, 0.0f)},
        {"strafe out of range", Input(127, -128, 0.0f)},
        {"an unknown button", Input(127, 0, 0.0f, 0x4)},
        {"empty", {}},
    };
    Run(5);
    const QVVector still = player->pos;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Hold(c.bytes, 10);
        EXPECT_EQ(player->pos, still);
        EXPECT_EQ(player->rotation, QVRotation());
    }
    // A good one after them is still heard.
    Hold(Input(127, 0, 0.0f), 10);
    EXPECT_GT(player->pos.z, still.z + 10.0f);
}

// Used within reach, the door slides up by its full travel of 128 and stays
// open, and the player walks through the doorway; used from afar, it stays.
TEST_F(SampleGameTest, TheDoorOpensWhenUsedWithinReachAndLetsThePlayerThrough) {
    CQVObject* const door = Named("Door");
    ASSERT_NE(door, nullptr);
    const QVVector closed(0.0f, 64.0f, 208.0f);
    ASSERT_EQ(door->pos, closed);
    constexpr std::uint8_t kUse = 0x2;

    // From the start, far beyond reach.
    Hold(Input(0, 0, 0.0f, kUse), 1);
    Hold(Input(0, 0, 0.0f), 30);
    EXPECT_EQ(door->pos, closed);

    // In front of it, facing it: 70 from its centre.
    Place({0.0f, kHalfHeight + 0.1f, 150.0f});
    Run(2);
    Hold(Input(0, 0, 0.0f, kUse), 1);
    Hold(Input(0, 0, 0.0f), 30);
    EXPECT_EQ(door->pos, closed + QVVector(0.0f, 128.0f, 0.0f));

    Hold(Input(127, 0, 0.0f), 30);
    EXPECT_GT(player->pos.z, 216.0f + 16.0f) << "through the doorway";
    EXPECT_NEAR(player->pos.x, 0.0f, 0.5f);
    EXPECT_NEAR(player->pos.y, kHalfHeight, 0.5f);
    EXPECT_EQ(door->pos, closed + QVVector(0.0f, 128.0f, 0.0f)) << "it stays open";
}

// Stood on, the lift rises by 128 and carries the player to the top; left,
// it comes back down.
TEST_F(SampleGameTest, TheLiftRisesWhileThePlayerStandsOnItAndCarriesThem) {
    CQVObject* const lift = Named("Lift");
    ASSERT_NE(lift, nullptr);
    const QVVector bottom(350.0f, 4.0f, 50.0f);
    ASSERT_EQ(lift->pos, bottom);
    // Dropped onto its top (8 high).
    Place({350.0f, 8.0f + kHalfHeight + 4.0f, 50.0f});
    Run(60);
    EXPECT_EQ(lift->pos, bottom + QVVector(0.0f, 128.0f, 0.0f));
    EXPECT_EQ(player->standingOn, lift);
    EXPECT_NEAR(player->pos.y, 136.0f + kHalfHeight, 0.5f);
    EXPECT_NEAR(player->pos.x, 350.0f, 0.5f);
    EXPECT_NEAR(player->pos.z, 50.0f, 0.5f);

    Place(kStart + QVVector(0.0f, kHalfHeight, 0.0f));
    Run(60);
    EXPECT_EQ(lift->pos, bottom);
}

// Walked into, the pickup goes, and the player's client hears its count of
// 1 in a guaranteed shell message.
TEST_F(SampleGameTest, ThePickupGoesWhenThePlayerTouchesItAndRaisesTheCount) {
    ASSERT_EQ(OfClass("Pickup").size(), 1u);
    Place({0.0f, kHalfHeight + 0.1f, 300.0f});
    Run(2);
    EXPECT_TRUE(SoundsHeard().empty());
    Hold(Input(127, 0, 0.0f), 20);
    EXPECT_TRUE(OfClass("Pickup").empty());
    const std::vector<CPacketReader> messages = local->Received(STC_SHELL_MESSAGE);
    ASSERT_EQ(messages.size(), 1u);
    CPacketReader message = messages[0];
    EXPECT_EQ(message.ReadBits(8), STC_SHELL_MESSAGE);
    EXPECT_EQ(message.ReadBits(8), 1u) << "the count";
    EXPECT_EQ(message.ReadBits(8), 1u);
    const std::vector<reprec::SoundRecord> chimes = OneShotsHeard();
    ASSERT_EQ(chimes.size(), 1u) << "one one-shot sound";
    EXPECT_EQ(FileName(chimes[0].fileId), "sounds\\pickup.wav");
    EXPECT_GE(chimes[0].pitch, 0.95f);
    EXPECT_LE(chimes[0].pitch, 1.05f);
    // Walking back over where it was takes nothing more.
    Hold(Input(-127, 0, 0.0f), 20);
    EXPECT_TRUE(local->Received(STC_SHELL_MESSAGE).empty());
    EXPECT_TRUE(SoundsHeard().empty());
}

// The world's hum is a looping ambient tracker on its own object, which the
// client is told of as it enters, and it goes when the object does.
TEST_F(SampleGameTest, TheAmbientHumPlaysFromItsObjectAndGoesWithIt) {
    const std::vector<CQVObject*> hums = OfClass("AmbientSound");
    ASSERT_EQ(hums.size(), 1u);
    const CountedRing<CSoundTracker>& trackers = server->GetSounds().trackers;
    ASSERT_EQ(trackers.count, 1u);
    const CSoundTracker& tracker = *trackers.head.next->item;
    EXPECT_EQ(tracker.GetParent(), hums[0]);
    EXPECT_EQ(tracker.flags & (PLAYSOUND_AMBIENT | PLAYSOUND_LOOP), PLAYSOUND_AMBIENT | PLAYSOUND_LOOP);
    EXPECT_FLOAT_EQ(tracker.outerRadius, 900.0f);
    EXPECT_EQ(tracker.volume, 80u);

    std::vector<reprec::TrackerCreationRecord> made;
    for (const reprec::UpdateMessage& message : Updates()) {
        for (const reprec::UpdateElement& e : message.additions) {
            if (e.kind == kReplicationSound) made.push_back(e.trackerCreation);
        }
    }
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(FileName(made[0].sound.fileId), "sounds\\ambient.wav");
    EXPECT_TRUE(made[0].sound.flags & PLAYSOUND_LOOP);
    ASSERT_TRUE(made[0].sound.hasPosition);
    const QVVector heardAt = Unpacked(made[0].sound.position);
    EXPECT_LT((heardAt - QVVector(0.0f, 64.0f, -300.0f)).Mag(), 0.2f);

    ASSERT_EQ(server->RemoveObjectFromWorld(hums[0]), QV_OK);
    Run(2);
    EXPECT_EQ(trackers.count, 0u);
    std::uint32_t removed = 0;
    for (const reprec::UpdateMessage& message : Updates()) {
        for (const reprec::UpdateElement& e : message.removals) removed += e.kind == kReplicationSound ? 1 : 0;
    }
    EXPECT_EQ(removed, 1u);
}

// The movers travel unguaranteed; once the door rests open, a remote client
// gets its last position in a guaranteed update, so a lost unguaranteed one
// cannot leave that client's door half open. The local player's own records
// must not take that settle. Players travel guaranteed: their clients do not
// predict them.
TEST_F(SampleGameTest, ARestingDoorsLastPositionGoesGuaranteedToARemoteClient) {
    constexpr std::uint16_t kMoves = kNetPosUnguaranteed | kNetRotUnguaranteed;
    CQVObject* const door = Named("Door");
    for (const char* name : {"Door", "Lift"}) {
        EXPECT_EQ(sm_GetServerData(*Named(name))->netFlags & kMoves, kMoves) << name;
    }
    EXPECT_EQ(sm_GetServerData(*player)->netFlags & kMoves, 0u);
    // In front of the door, out of the way of the remote client's own player.
    Place({0.0f, kHalfHeight + 0.1f, 150.0f});
    Run(2);
    cv::ForceRemote = 1;
    FakeClient& remote = harness.AddClient();
    ASSERT_EQ(harness.Frame(10), QV_OK);
    cv::ForceRemote = 0;
    ASSERT_TRUE(remote.Send(ConnectDataDesc({1})));
    ASSERT_EQ(harness.Frame(10), QV_OK);
    // A remote client is let in once it has the server's archives.
    ASSERT_TRUE(remote.Send(EmptyMessageDesc(ClientMessageKind::ContentTransfer)));
    ASSERT_EQ(harness.Frame(10), QV_OK);
    ASSERT_TRUE(remote.Send(EmptyMessageDesc(ClientMessageKind::WorldReady)));
    for (int i = 0; i < 3; ++i) ASSERT_EQ(harness.Frame(10), QV_OK);
    const auto id = static_cast<std::uint32_t>(sm_GetServerData(*door)->replicationIndex);
    reprec::ClientView remoteView;
    const auto guaranteedPositions = [&] {
        std::vector<QVVector> positions;
        for (CPacketReader packet : remote.Received(STC_UPDATE)) {
            reprec::UpdateMessage message;
            EXPECT_TRUE(reprec::DecodeUpdateMessage(packet, remoteView, message));
            for (const reprec::UpdateElement& e : message.changes) {
                if (e.kind == kReplicationObject && e.id == id && (e.objectChange.bits & kRepPosition)) {
                    positions.push_back(Unpacked(e.objectChange.position));
                }
            }
        }
        remote.ClearReceived();
        return positions;
    };
    guaranteedPositions();

    constexpr std::uint8_t kUse = 0x2;
    Hold(Input(0, 0, 0.0f, kUse), 1);
    Hold(Input(0, 0, 0.0f), 5);
    EXPECT_TRUE(guaranteedPositions().empty()) << "opening goes unguaranteed";
    Hold(Input(0, 0, 0.0f), 30);
    const QVVector open(0.0f, 64.0f + 128.0f, 208.0f);
    ASSERT_EQ(door->pos, open);
    const std::vector<QVVector> settled = guaranteedPositions();
    ASSERT_FALSE(settled.empty());
    EXPECT_LT((settled.back() - open).Mag(), 0.2f) << "where it rests";
}

// Let go, the player comes to rest exactly instead of creeping on for seconds.
TEST_F(SampleGameTest, ALetGoPlayerComesToRest) {
    Place({-300.0f, kHalfHeight + 0.1f, 0.0f});
    Hold(Input(127, 0, 0.0f), 10);
    Hold(Input(0, 0, 0.0f), 20);
    const QVVector rest = player->pos;
    Run(1);
    EXPECT_EQ(player->pos, rest) << "one second after it was let go";
}

// A world without the objects the game plays with still plays: the player
// stands on the origin and the console names what was missing.
TEST(SampleGameBareWorld, LoadsWithThePlayerAtTheOriginAndSaysWhatItLacks) {
    PrintCapture prints;
    ServerHarness harness;
    // The sample content for the player's model; the harness's box world.
    ASSERT_TRUE(harness.MountSampleContent());
    ASSERT_TRUE(harness.MountModule(test_modules::kSampleGame));
    ASSERT_EQ(harness.StartLocal(), QV_OK);
    ASSERT_EQ(harness.LoadWorld(kHarnessWorld, kRunWorld), QV_OK);
    EXPECT_TRUE(prints.Contains("The world lacks PlayerStart, Light, Door, Lift, Pickup, AmbientSound; players "
                                "start at the origin"));
    FakeClient& local = harness.AddClient();
    ASSERT_EQ(harness.Frame(10), QV_OK);
    ASSERT_TRUE(local.Send(ConnectDataDesc({1})));
    for (int i = 0; i < 3; ++i) ASSERT_EQ(harness.Frame(10), QV_OK);
    CServerMgr& server = *harness.Server();
    ASSERT_EQ(server.GetClients().count, 1u);
    const CQVObject* const own = server.GetClients().First()->controlledObject;
    ASSERT_NE(own, nullptr);
    EXPECT_NEAR(own->pos.x, 0.0f, 0.01f);
    EXPECT_NEAR(own->pos.z, 0.0f, 0.01f);
}

}  // namespace
