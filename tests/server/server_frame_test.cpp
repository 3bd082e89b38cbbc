// The server's frame: bandwidth shared among the clients, the physics step,
// held frames, failing client packets, kicked clients, and the pass over the
// active objects with their countdowns, movement and carries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/timers/timer_node.h"
#include "net/manager/net_settings.h"
#include "net/packets/packet_writer.h"
#include "platform/physics/phys_kit.h"
#include "qv_game_object.h"
#include "server/manager/bandwidth_share.h"
#include "server/manager/server_mgr.h"
#include "server/objects/interlinks.h"
#include "server/server_settings.h"
#include "support/print_capture.h"
#include "tests/server/support/scripted_server.h"
#include "tests/server/support/server_harness.h"
#include "world/move/move_flags.h"
#include "world/parts/world_server_bsp.h"
#include "world/physics/physics_world.h"

namespace {

// --- bandwidth sharing -----------------------------------------------------

struct ShareCase {
    const char* name;
    std::uint32_t target;
    // Requests, a local one marked by a negative value (its magnitude).
    std::vector<std::int64_t> requests;
    // The rates given, in the order of the requests as they came in.
    std::vector<std::uint32_t> given;
    // The order the claims are in afterwards, by their index as they came.
    std::vector<int> order;
};

void PrintTo(const ShareCase& c, std::ostream* out) { *out << c.name; }

const ShareCase kShares[] = {
    {"what is asked below a share, the rest to the other", 256000, {8000, 999999}, {8000, 248000}, {0, 1}},
    {"the smaller request goes first", 256000, {999999, 8000}, {248000, 8000}, {1, 0}},
    {"a request of 0 takes its equal share", 256000, {0, 999999}, {128000, 128000}, {0, 1}},
    {"a request of 0 shares what the smaller ones left", 256000, {300000, 0, 20000}, {150667, 85333, 20000}, {1, 2, 0}},
    {"the local client takes no share", 256000, {999999, -5000}, {256000, 0}, {1, 0}},
    {"shares are cut by unsigned division", 100, {0, 0, 0}, {33, 33, 34}, {0, 1, 2}},
    {"equal requests keep their order", 90, {50, 10, 50}, {40, 10, 40}, {1, 0, 2}},
    {"nobody", 256000, {}, {}, {}},
};

class BandwidthShareTable : public ::testing::TestWithParam<ShareCase> {};

TEST_P(BandwidthShareTable, GivesEachClientItsRate) {
    const ShareCase& c = GetParam();
    std::vector<BandwidthClaim> claims;
    std::vector<int> indices(c.requests.size());
    for (std::size_t i = 0; i < c.requests.size(); ++i) {
        indices[i] = static_cast<int>(i);
        const std::int64_t request = c.requests[i];
        claims.push_back({static_cast<std::uint32_t>(request < 0 ? -request : request), request < 0, 77, &indices[i]});
    }
    sm_ShareBandwidth(c.target, claims.data(), static_cast<std::uint32_t>(claims.size()));
    std::vector<std::uint32_t> given(claims.size());
    std::vector<int> order;
    for (const BandwidthClaim& claim : claims) {
        const int index = *static_cast<int*>(claim.owner);
        given[static_cast<std::size_t>(index)] = claim.given;
        order.push_back(index);
    }
    EXPECT_EQ(given, c.given);
    EXPECT_EQ(order, c.order);
}

INSTANTIATE_TEST_SUITE_P(ServerFrame, BandwidthShareTable, ::testing::ValuesIn(kShares));

// --- the frame through the harness -------------------------------------------

class ServerFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(harness.MountModule(test_modules::kRecording));
        ASSERT_EQ(harness.StartLocal(), QV_OK);
        server = harness.Server();
        crate = server->GetClassMgr().FindClass("Crate");
        ASSERT_NE(crate, nullptr);
    }
    void TearDown() override {
        cv::BandwidthTargetServer = 256000;
        cv::PausePhysics = 0;
        cv::PhysicsServerUpdateRate = 45;
        cv::PhysicsMaxSteps = 2;
        cv::ShowGameTime = 0;
    }
    void RunWorld() { ASSERT_EQ(harness.LoadWorld(kHarnessWorld, kRunWorld), QV_OK); }

    // A plain object at the position, moved by nothing but its velocity.
    CQVObject* MakeObject(const QVVector& pos = {0, 100, 0}, float countdown = 0.0f, std::uint32_t flags = 0) {
        ObjectCreateInfo info;
        info.pos = pos;
        info.nextUpdate = countdown;
        info.flags = flags;
        CGameObject* const game = server->CreateObject(crate, info);
        return game ? game->engineObject : nullptr;
    }
    // A client record as the client records will make them.
    CServerClient& AddRecord(std::uint32_t requested, std::uint32_t flags = 0, CNetConn* connection = nullptr) {
        auto* const client = new CServerClient();
        client->requestedBandwidth = requested;
        client->flags = flags;
        client->connection = connection;
        server->GetClients().PushBack(client->link);
        return *client;
    }
    std::vector<std::string> ShellCalls() const {
        std::vector<std::string> names;
        for (const ScriptedServer::Seen& seen : script.Calls()) {
            if (seen.label.empty()) names.push_back(seen.name);
        }
        return names;
    }
    std::size_t UpdatesOf(const CQVObject* object) const {
        std::size_t count = 0;
        const CServerObjData* const data = object ? sm_GetServerData(*object) : nullptr;
        for (const ScriptedServer::Seen& seen : script.Calls()) {
            if (seen.name == "OnUpdate" && data && seen.object == data->gameObject) ++count;
        }
        return count;
    }

    ServerHarness harness;
    ScriptedServer script;
    CServerMgr* server = nullptr;
    ClassData* crate = nullptr;
};

// Counts the physics world's substeps while it lives.
class SubstepCounter final : public IKitStepHooks {
public:
    explicit SubstepCounter(CPhysicsWorld* world) : world_(world) {
        if (world_) world_->SetStepHooks(this);
    }
    ~SubstepCounter() {
        if (world_) world_->SetStepHooks(nullptr);
    }
    void OnSubstepEnd(KitWorld&) override { ++substeps; }
    int substeps = 0;

private:
    CPhysicsWorld* world_;
};

CPhysicsWorld* ServerPhysics() { return world_GetServerBSP().GetPhysicsWorld(); }

TEST_F(ServerFrameTest, TheClientsShareTheTargetAgainOnceItChanges) {
    CServerClient& slow = AddRecord(8000);
    CServerClient& fast = AddRecord(999999);
    CServerClient& local = AddRecord(1000, kClientFlagLocal);
    ASSERT_EQ(harness.Frame(10), QV_OK);
    EXPECT_EQ(slow.bandwidth, 8000u);
    EXPECT_EQ(fast.bandwidth, 248000u);
    EXPECT_EQ(local.bandwidth, 0u);
    EXPECT_FALSE(server->GetBandwidthRebalance());
    // The list follows the requests.
    EXPECT_EQ(server->GetClients().First(), &local);
    EXPECT_EQ(server->GetClients().Last(), &fast);

    cv::BandwidthTargetServer = 100000;
    ASSERT_EQ(harness.Frame(10), QV_OK);
    EXPECT_EQ(slow.bandwidth, 8000u);
    EXPECT_EQ(fast.bandwidth, 92000u);
    EXPECT_EQ(server->GetLastBandwidthTarget(), 100000u);

    // Unchanged, nothing is shared again.
    fast.bandwidth = 1;
    ASSERT_EQ(harness.Frame(10), QV_OK);
    EXPECT_EQ(fast.bandwidth, 1u);
    server->RequestBandwidthRebalance();
    ASSERT_EQ(harness.Frame(10), QV_OK);
    EXPECT_EQ(fast.bandwidth, 92000u);
}

// The step target follows "PhysicsServerUpdateRate" clamped to 1..60: a
// 200 ms frame is one step at rate 0 (1 s), 9 at 45 and 12 at 100 (1/60 s).
TEST_F(ServerFrameTest, PhysicsStepsAtTheRateClampedToOneToSixty) {
    RunWorld();
    ASSERT_NE(ServerPhysics(), nullptr);
    cv::PhysicsMaxSteps = 20;
    const struct {
        std::int32_t rate;
        int substeps;
    } cases[] = {{0, 1}, {-5, 1}, {45, 9}, {100, 12}};
    for (const auto& c : cases) {
        cv::PhysicsServerUpdateRate = c.rate;
        SubstepCounter counter(ServerPhysics());
        ASSERT_EQ(harness.Frame(200), QV_OK);
        EXPECT_EQ(counter.substeps, c.substeps) << "rate " << c.rate;
    }
    // At most "PhysicsMaxSteps".
    cv::PhysicsMaxSteps = 2;
    SubstepCounter limited(ServerPhysics());
    ASSERT_EQ(harness.Frame(200), QV_OK);
    EXPECT_EQ(limited.substeps, 2);
}

TEST_F(ServerFrameTest, PhysicsDoesNotStepWhenPausedOrWhenNoTimePassed) {
    RunWorld();
    {
        cv::PausePhysics = 1;
        SubstepCounter counter(ServerPhysics());
        ASSERT_EQ(harness.Frame(100), QV_OK);
        EXPECT_EQ(counter.substeps, 0);
        cv::PausePhysics = 0;
    }
    SubstepCounter counter(ServerPhysics());
    ASSERT_EQ(harness.Frame(0), QV_OK);
    EXPECT_EQ(counter.substeps, 0);
    ASSERT_EQ(harness.Frame(20), QV_OK);
    EXPECT_EQ(counter.substeps, 1);
}

// Held, the frame runs the clients' passes and the shell's Update with 0;
// no game time passes, objects and physics stand still, and the next frame
// takes only its own time.
TEST_F(ServerFrameTest, AHeldFrameKeepsTheGameStillAndStillKicks) {
    RunWorld();
    FakeClient& fake = harness.AddClient();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(harness.Frame(10), QV_OK);
    ASSERT_EQ(server->GetClients().count, 1u);
    server->GetClients().First()->flags |= kClientFlagKick;
    CQVObject* const object = MakeObject({0, 100, 0}, 0.05f);
    ASSERT_NE(object, nullptr);
    object->velocity = {100, 0, 0};
    CTimerNode* const gameTimer = server->GetGameTimer();
    const std::uint32_t gameTime = gameTimer->GetTotalMS();
    const std::size_t calls = script.Calls().size();
    SubstepCounter counter(ServerPhysics());
    // The net manager says why it disconnects.
    cv::TransportDebug = 1;
    cv::LocalDebug = 1;
    PrintCapture prints;

    ASSERT_EQ(harness.Frame(100, true), QV_OK);
    cv::TransportDebug = 0;
    cv::LocalDebug = 0;
    EXPECT_EQ(gameTimer->GetTotalMS(), gameTime);
    EXPECT_EQ(object->pos, QVVector(0, 100, 0));
    EXPECT_EQ(UpdatesOf(object), 0u);
    EXPECT_EQ(counter.substeps, 0);
    std::vector<double> updates;
    for (std::size_t i = calls; i < script.Calls().size(); ++i) {
        if (script.Calls()[i].name == "Update") updates.push_back(script.Calls()[i].number);
    }
    EXPECT_EQ(updates, std::vector<double>{0.0});
    // The kicked client is gone, for reason 6.
    EXPECT_TRUE(prints.Contains("CNetMgr::Disconnect called, (reason 6)."));
    EXPECT_EQ(server->GetClients().count, 0u);
    EXPECT_FALSE(fake.IsConnected());

    ASSERT_EQ(harness.Frame(30), QV_OK);
    EXPECT_EQ(gameTimer->GetFrameMS(), 30u);
    EXPECT_EQ(gameTimer->GetTotalMS(), gameTime + 30);
    EXPECT_EQ(UpdatesOf(object), 0u);
    ASSERT_EQ(harness.Frame(30), QV_OK);
    EXPECT_EQ(UpdatesOf(object), 1u);
}

std::int32_t FailingHandler(CServerMgr&, CPacketReader&, CServerClient*) { return 3; }

// A failing packet ends the frame: PostUpdate, and no update of the shell,
// the objects, physics or the clients.
TEST_F(ServerFrameTest, AFailingClientPacketEndsTheFrameAfterPostUpdate) {
    RunWorld();
    FakeClient& fake = harness.AddClient();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(harness.Frame(10), QV_OK);
    ASSERT_EQ(server->GetClients().count, 1u);
    server->GetClients().First()->flags |= kClientFlagKick;
    CQVObject* const object = MakeObject({0, 100, 0}, 0.01f);
    ASSERT_NE(object, nullptr);
    object->velocity = {100, 0, 0};
    server->SetMessageHandler(200, FailingHandler);
    CPacketWriter writer;
    writer.WriteBits(200, 8);
    ASSERT_TRUE(fake.Send(writer));
    const std::size_t shellCalls = ShellCalls().size();
    SubstepCounter counter(ServerPhysics());

    EXPECT_EQ(harness.Frame(50), QV_ERROR);
    const std::vector<std::string> calls = ShellCalls();
    EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<long>(shellCalls), calls.end()),
              (std::vector<std::string>{"PreUpdate", "PostUpdate"}));
    EXPECT_EQ(object->pos, QVVector(0, 100, 0));
    EXPECT_EQ(UpdatesOf(object), 0u);
    EXPECT_EQ(counter.substeps, 0);
    // The client pass did not run: the client marked for kicking is still there.
    EXPECT_EQ(server->GetClients().count, 1u);
    EXPECT_TRUE(fake.IsConnected());

    // Handled, the next frame goes on.
    server->SetMessageHandler(200, nullptr);
    ASSERT_EQ(harness.Frame(50), QV_OK);
    EXPECT_EQ(UpdatesOf(object), 1u);
    EXPECT_EQ(server->GetClients().count, 0u);
    EXPECT_FALSE(fake.IsConnected());
}

TEST_F(ServerFrameTest, GameTimeIsShownWhenAsked) {
    RunWorld();
    cv::ShowGameTime = 1;
    PrintCapture prints;
    ASSERT_EQ(harness.Frame(250), QV_OK);
    ASSERT_EQ(harness.Frame(250), QV_OK);
    EXPECT_TRUE(prints.Contains("Game time: 0.25"));
    EXPECT_TRUE(prints.Contains("Game time: 0.50"));
}

// The pass ends at the first deactivated object: whatever lies behind it is
// not looked at.
TEST_F(ServerFrameTest, ThePassStopsAtTheFirstDeactivatedObject) {
    RunWorld();
    CQVObject* const behind = MakeObject({0, 100, 0}, 0.01f);
    CQVObject* const stopper = MakeObject({0, 100, 0}, 0.01f);
    CQVObject* const front = MakeObject({0, 100, 0}, 0.01f);
    ASSERT_TRUE(behind && stopper && front);
    // In place, as a list whose order had gone wrong would have it.
    stopper->internalFlags |= 0x08;
    ASSERT_EQ(harness.Frame(50), QV_OK);
    EXPECT_EQ(UpdatesOf(front), 1u);
    EXPECT_EQ(UpdatesOf(stopper), 0u);
    EXPECT_EQ(UpdatesOf(behind), 0u);
}

TEST_F(ServerFrameTest, ACountdownRunsTheUpdateOnceAndOneOfZeroNever) {
    RunWorld();
    CQVObject* const never = MakeObject({0, 100, 0}, 0.0f);
    CQVObject* const once = MakeObject({0, 100, 0}, 0.15f);
    ASSERT_TRUE(never && once);
    const std::size_t expected[] = {0, 1, 1, 1};
    for (const std::size_t updates : expected) {
        ASSERT_EQ(harness.Frame(100), QV_OK);
        EXPECT_EQ(UpdatesOf(once), updates);
        EXPECT_EQ(UpdatesOf(never), 0u);
    }
    // The game sets a new countdown.
    sm_GetServerData(*never)->nextUpdate = 0.05f;
    ASSERT_EQ(harness.Frame(100), QV_OK);
    EXPECT_EQ(UpdatesOf(never), 1u);
}

TEST_F(ServerFrameTest, AnObjectMovesByItsVelocityAndGravity) {
    RunWorld();
    CQVObject* const drifting = MakeObject({0, 100, 0});
    CQVObject* const falling = MakeObject({200, 100, 0}, 0.0f, kFlagGravity);
    ASSERT_TRUE(drifting && falling);
    drifting->velocity = {100, 0, 0};
    ASSERT_EQ(harness.Frame(100), QV_OK);
    EXPECT_NEAR(drifting->pos.x, 10.0f, 1e-3f);
    // Half of 980 times a tenth of a second squared, and the speed it gained.
    EXPECT_NEAR(falling->pos.y, 100.0f - 4.9f, 1e-3f);
    EXPECT_NEAR(falling->velocity.y, -98.0f, 1e-3f);
    EXPECT_EQ(falling->acceleration, QVVector());
}

// A linked object never has its working copies written back, carried or
// not: a small velocity that the step treats as none stays with the
// object, while an unlinked one loses it.
TEST_F(ServerFrameTest, ALinkedObjectKeepsItsVelocityFrameAfterFrame) {
    RunWorld();
    CQVObject* const linked = MakeObject({0, 100, 0});
    CQVObject* const other = MakeObject({100, 100, 0});
    CQVObject* const alone = MakeObject({200, 100, 0});
    ASSERT_TRUE(linked && other && alone);
    ASSERT_EQ(sm_CreateLink(*other, linked, kLinkContact), QV_OK);
    const QVVector slow{0.2f, 0.0f, 0.0f};
    linked->velocity = slow;
    alone->velocity = slow;
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(harness.Frame(100), QV_OK);
        EXPECT_EQ(linked->velocity, slow);
        EXPECT_EQ(alone->velocity, QVVector());
    }
    EXPECT_EQ(script.CountOf("OnCarry"), 0u);
}

// A contact object (flags 0x800) carries what touches it: its game object
// adds to the acceleration the step uses, and the carried object's
// movement runs again even when the step found it at rest.
TEST_F(ServerFrameTest, AContactObjectsCarryReachesTheAccelerationAndRunsTheMovementAgain) {
    RunWorld();
    CQVObject* const support = MakeObject({0, 50, 0}, 0.0f, kFlagContact);
    CQVObject* const carried = MakeObject({0, 100, 0}, 0.0f, kFlagNoCollision);
    ASSERT_TRUE(support && carried);
    server->GetMoveCallbacks().OnContact(*carried, *support);
    ASSERT_TRUE(sm_HasLink(*support, carried, kLinkContact));
    QVVector push{0.0f, 0.1f, 0.0f};
    QVVector seen;
    script.On("OnCarry", [&](const TestServerCall& call, std::uintptr_t*) {
        auto* const acceleration = static_cast<QVVector*>(call.pointer);
        seen = *acceleration;
        *acceleration += push;
        return false;
    });
    // Too small to move: the step clears the movement flag, the carry sets it again.
    ASSERT_EQ(harness.Frame(100), QV_OK);
    EXPECT_EQ(script.CountOf("OnCarry"), 1u);
    EXPECT_EQ(carried->pos, QVVector(0, 100, 0));
    EXPECT_NE(carried->internalFlags & kServerMovesByVelocity, 0);

    // The game's own acceleration is there, and the carry moves it.
    carried->acceleration = {10, 0, 0};
    push = {0, 1000, 0};
    ASSERT_EQ(harness.Frame(100), QV_OK);
    EXPECT_EQ(seen, QVVector(10, 0, 0));
    EXPECT_NEAR(carried->pos.x, 0.05f, 1e-4f);
    EXPECT_NEAR(carried->pos.y, 105.0f, 1e-3f);
    EXPECT_EQ(carried->acceleration, QVVector());
}

}  // namespace
