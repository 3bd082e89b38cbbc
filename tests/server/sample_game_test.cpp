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

#include "objects/base/object_types.h"
#include "net/file_ids/file_id_table.h"
#include "net/messages/message_ids.h"
#include "objects/instances/model_instance.h"
#include "qv_game_object.h"
#include "server/clients/client_states.h"
#include "server/manager/server_mgr.h"
#include "server/objects/server_moves.h"
#include "server/objects/server_obj_data.h"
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
        for (CPacketReader packet : local->Received(STC_UPDATE)) {
            reprec::UpdateMessage message;
            EXPECT_TRUE(reprec::DecodeUpdateMessage(packet, view, message));
            for (const reprec::SoundRecord& sound : message.sounds) {
                const char* const name = GetFileIDTable().GetName(sound.fileId);
                names.push_back(name ? name : "?");
            }
        }
        local->ClearReceived();
        return names;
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
    EXPECT_EQ(SoundsHeard(), std::vector<std::string>{"sounds\\pickup.wav"}) << "one one-shot sound";
    // Walking back over where it was takes nothing more.
    Hold(Input(-127, 0, 0.0f), 20);
    EXPECT_TRUE(local->Received(STC_SHELL_MESSAGE).empty());
    EXPECT_TRUE(SoundsHeard().empty());
}

}  // namespace
