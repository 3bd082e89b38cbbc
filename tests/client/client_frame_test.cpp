// The client frame on an injected clock: the frame-rate window, the
// "MaxFPS" hold, the bandwidth report, the keys, the game's three slots,
// the animation keys and the physics step.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/client_settings.h"
#include "client/manager/client_mgr.h"
#include "core/base/strings.h"
#include "core/os/os_time.h"
#include "core/os/stepped_clock.h"
#include "core/startup/client_globals.h"
#include "client/manager/client_callbacks.h"
#include "net/manager/local_driver.h"
#include "net/manager/net_conn.h"
#include "net/manager/net_handler.h"
#include "net/manager/net_settings.h"
#include "net/messages/message_ids.h"
#include "net/messages/message_factory.h"
#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
#include "objects/base/client_obj_data.h"
#include "objects/instances/model_instance.h"
#include "server/server_settings.h"
#include "support/byte_in_stream.h"
#include "support/recording_client_shell.h"
#include "tests/client/support/accepting_handler.h"
#include "tests/client/support/client_fixture.h"
#include "tests/server/support/fake_client.h"
#include "tools/world/box_world.h"
#include "tools/world/world_writer.h"
#include "world/file/world_shared_bsp.h"
#include "world/parts/world_client_bsp.h"
#include "world/physics/physics_system.h"
#include "world/physics/physics_world.h"

namespace {

// A clock that moves a fixed step at every reading, so a loop that waits on
// it ends however the test runs.
class SteppingClock {
public:
    explicit SteppingClock(std::uint64_t stepNs) {
        Nanos() = 1'000'000'000ull;
        Step() = stepNs;
        Reads() = 0;
        os_SetClockSource(&Read);
        os_InitTimer();
    }
    ~SteppingClock() {
        os_SetClockSource(nullptr);
        os_InitTimer();
    }
    SteppingClock(const SteppingClock&) = delete;
    SteppingClock& operator=(const SteppingClock&) = delete;

    static void Jump(std::uint64_t ns) { Nanos() += ns; }
    static std::uint64_t Now() { return Nanos(); }
    static std::uint64_t ReadCount() { return Reads(); }

private:
    static std::atomic<std::uint64_t>& Nanos() {
        static std::atomic<std::uint64_t> nanos{0};
        return nanos;
    }
    static std::atomic<std::uint64_t>& Step() {
        static std::atomic<std::uint64_t> step{0};
        return step;
    }
    static std::atomic<std::uint64_t>& Reads() {
        static std::atomic<std::uint64_t> reads{0};
        return reads;
    }
    static std::uint64_t Read() {
        ++Reads();
        // A hold that never ends on its own is cut short after many reads.
        if (Reads() > 10000) Nanos() += 1ull << 62;
        return Nanos() += Step();
    }
};

class ClientFrame : public ::testing::Test {
protected:
    void SetUp() override {
        sys_ClearClientGlobals();
        manager_ = CreateClientMgr();
        ASSERT_NE(manager_, nullptr);
    }
    void TearDown() override {
        DeleteClientMgr(manager_);
        sys_ClearClientGlobals();
    }
    CClientMgr* manager_ = nullptr;
};

TEST_F(ClientFrame, AZeroFrameLeavesTheWindowAlone) {
    manager_->CountFrame(0);
    EXPECT_EQ(manager_->GetFrameRateWindow().count, 0.0f);
    EXPECT_FLOAT_EQ(manager_->GetFrameRateWindow().elapsed, 0.0001f);
}

// Steady 20 ms frames: the hundredth passes the two-second window, which
// keeps the rate and shrinks to a tenth of a second.
TEST_F(ClientFrame, TheWindowShrinksOnceItPassesTwoSeconds) {
    for (int frame = 0; frame < 99; ++frame) manager_->CountFrame(20);
    EXPECT_FLOAT_EQ(manager_->GetFrameRateWindow().count, 99.0f);
    EXPECT_NEAR(manager_->GetFrameRateWindow().elapsed, 1.9801f, 1e-4f);
    manager_->CountFrame(20);
    EXPECT_FLOAT_EQ(manager_->GetFrameRateWindow().elapsed, 0.1f);
    EXPECT_NEAR(manager_->GetFrameRateWindow().count, 100.0f / 2.0001f * 0.1f, 1e-4f);
    manager_->CountFrame(0);
    EXPECT_FLOAT_EQ(manager_->GetFrameRateWindow().elapsed, 0.1f);
}

struct HoldCase {
    float maxFps;
    double frameSeconds;
    std::uint32_t minMs;  // of the hold, on the injected clock
    std::uint32_t maxMs;
};

// The hold counts 1 ms sleeps on the clock: it waits out the rest of the
// frame's share and never waits when there is no limit or no rest.
TEST_F(ClientFrame, TheFrameRateHoldWaitsOutTheFramesShare) {
    const HoldCase cases[] = {
        {30.0f, 0.010, 23, 25}, {30.0f, 0.040, 0, 0}, {0.0f, 0.0, 0, 0}, {-5.0f, 0.0, 0, 0}, {100.0f, 0.0, 10, 11},
    };
    const float saved = cv::MaxFPS;
    for (const HoldCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.maxFps) + " fps, frame " + std::to_string(c.frameSeconds));
        SteppingClock clock(250'000);  // a quarter of a millisecond per reading
        cv::MaxFPS = c.maxFps;
        const std::uint32_t before = os_GetTimeMS();
        const std::uint64_t reads = SteppingClock::ReadCount();
        manager_->LimitFrameRate(c.frameSeconds);
        const std::uint32_t held = os_GetTimeMS() - before;
        EXPECT_GE(held, c.minMs);
        EXPECT_LE(held, c.maxMs + 1);
        if (c.maxMs == 0) {
            EXPECT_LE(SteppingClock::ReadCount() - reads, 1u);
        }
    }
    cv::MaxFPS = saved;
}

// On the stepped clock no time passes within a frame: the hold does not wait.
TEST_F(ClientFrame, TheFrameRateHoldDoesNotWaitOnTheSteppedClock) {
    const float saved = cv::MaxFPS;
    cv::MaxFPS = 30.0f;
    os_StartSteppedClock(10);
    const std::uint32_t before = os_GetTimeMS();
    manager_->LimitFrameRate(0.010);
    EXPECT_EQ(os_GetTimeMS(), before);
    os_StopSteppedClock();
    os_InitTimer();
    cv::MaxFPS = saved;
}

// The millisecond clock wraps every 49.7 days; a hold across the wrap ends
// after its share like any other.
TEST_F(ClientFrame, AHoldAcrossTheClocksWrapStillEnds) {
    SteppingClock clock(1'000'000);
    SteppingClock::Jump((0xFFFFFFFFull - 5) * 1'000'000ull);
    const float saved = cv::MaxFPS;
    cv::MaxFPS = 30.0f;
    const std::uint64_t reads = SteppingClock::ReadCount();
    manager_->LimitFrameRate(0.0);
    EXPECT_LT(SteppingClock::ReadCount() - reads, 100u);
    cv::MaxFPS = saved;
}

struct RateCase {
    std::int32_t bitsPerSecond;
    std::uint16_t units;
};

TEST(BandwidthUnits, AreTheTargetOver8000WithinSixteenBits) {
    const RateCase cases[] = {
        {256000, 32}, {7999, 0}, {8000, 1}, {-1, 0}, {INT32_MIN, 0}, {65535 * 8000, 0xFFFF},
        {65536 * 8000, 0xFFFF}, {INT32_MAX, 0xFFFF},
    };
    for (const RateCase& c : cases) EXPECT_EQ(cl_BandwidthUnits(c.bitsPerSecond), c.units) << c.bitsPerSecond;
}

TEST_F(ClientFrame, TheRateGoesOutFirstThenOnlyWhenItChanges) {
    LocalLink link;
    ASSERT_NE(link.Connection(), nullptr);
    CNetMgr& net = link.net;
    AcceptingHandler& handler = link.handler;
    FakeClient& server = *link.server;

    const std::int32_t saved = cv::BandwidthTargetClient;
    cv::BandwidthTargetClient = 256000;
    auto sent = [&] {
        server.Pump();
        return server.Received(CTS_BANDWIDTH).size();
    };
    manager_->SendClientRate(net, handler.connection);
    ASSERT_EQ(sent(), 1u);
    CPacketReader first;
    first.CopyFrom(server.Received(CTS_BANDWIDTH)[0]);
    EXPECT_EQ(first.ReadBits(8), std::uint32_t{CTS_BANDWIDTH});
    EXPECT_EQ(first.ReadBits(16), 32u);
    EXPECT_TRUE(first.IsAtEnd());

    manager_->SendClientRate(net, handler.connection);
    EXPECT_EQ(sent(), 1u);
    cv::BandwidthTargetClient = 80000;
    manager_->SendClientRate(net, handler.connection);
    EXPECT_EQ(sent(), 2u);
    EXPECT_EQ(manager_->GetLastBandwidth(), 10u);
    // A new session's server has not heard it yet.
    manager_->EndShell();
    manager_->SendClientRate(net, handler.connection);
    EXPECT_EQ(sent(), 3u);
    cv::BandwidthTargetClient = saved;
}

// Keys reach the game in queue order, those queued meanwhile in the same
// pass; without a game shell nothing is delivered and the queues stay.
TEST_F(ClientFrame, KeysReachTheGameInQueueOrder) {
    ASSERT_TRUE(sys_QueueKeyDown(65, 1));
    ASSERT_TRUE(sys_QueueKeyDown(66, 2));
    ASSERT_TRUE(sys_QueueKeyUp(65));
    manager_->DeliverKeys();
    EXPECT_EQ(sys_GetKeyDownCount(), 2u);
    EXPECT_EQ(sys_GetKeyUpCount(), 1u);

    RecordingShell shell;
    CImplementationRegistration registration(&shell, kClientShellName, kClientShellVersion);
    shell.onKeyDown = [](std::uint32_t key) {
        if (key == 65) sys_QueueKeyDown(67, 1);
    };
    manager_->DeliverKeys();
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"OnKeyDown 65 1", "OnKeyDown 66 2", "OnKeyDown 67 1", "OnKeyUp 65"}));
    EXPECT_EQ(sys_GetKeyDownCount(), 0u);
    EXPECT_EQ(sys_GetKeyUpCount(), 0u);
}

// The physics step: only with a physics world, not paused, on a frame that
// took time; the rate clamped to 1..60 steps a second.
struct StepCase {
    const char* title;
    std::int32_t rate;
    std::int32_t paused;
    std::uint32_t frameMs;
    int substeps;
};

TEST_F(ClientFrame, ThePhysicsStepRunsAtTheClampedRate) {
    ASSERT_TRUE(CPhysicsSystem::Instance().Init());
    ASSERT_TRUE(manager_->GetTimers().Init(0));
    CWorldClientBSP& world = world_GetClientBSP();
    manager_->StepPhysics();  // no world: nothing
    ByteInStream stream(WriteWorldFile(MakeBoxWorld(1)));
    ASSERT_TRUE(world.LoadSharedWorld(stream, "worlds\\box.World00p"));
    ASSERT_NE(world.GetPhysicsWorld(), nullptr);
    struct Counter final : IKitStepHooks {
        void OnSubstepEnd(KitWorld&) override { ++substeps; }
        int substeps = 0;
    };
    const std::int32_t savedRate = cv::PhysicsClientUpdateRate;
    const std::int32_t savedSteps = cv::PhysicsMaxSteps;
    cv::PhysicsMaxSteps = 100;
    const StepCase cases[] = {
        {"rate 0 steps once a second", 0, 0, 1000, 1},
        {"rate 100 steps 60 times", 100, 0, 1000, 60},
        {"the default 45", 45, 0, 1000, 45},
        {"paused", 45, 1, 1000, 0},
        {"a frame without time", 45, 0, 0, 0},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.title);
        cv::PhysicsClientUpdateRate = c.rate;
        cv::PausePhysics = c.paused;
        CTimerSide& timers = manager_->GetTimers();
        timers.BeginFrame();
        timers.AdvanceTo(timers.GetTime() + c.frameMs);
        Counter counter;
        world.GetPhysicsWorld()->SetStepHooks(&counter);
        manager_->StepPhysics();
        world.GetPhysicsWorld()->SetStepHooks(nullptr);
        EXPECT_EQ(counter.substeps, c.substeps);
    }
    cv::PhysicsClientUpdateRate = savedRate;
    cv::PhysicsMaxSteps = savedSteps;
    cv::PausePhysics = 0;
    world.Unload();
    world_GetSharedBSP().Release();
    manager_->GetTimers().Term();
    CPhysicsSystem::Instance().Term();
}

// A whole frame with the test module and no session: the game's three
// per-frame slots run in every frame, in their order.
class ClientFrameWithModule : public ClientFixture {
protected:
    void SetUp() override {
        SetUpClient();
        ASSERT_EQ(Init(), QV_OK);
        script_.Clear();
    }
};

TEST_F(ClientFrameWithModule, WithoutASessionTheGamesSlotsRunEveryFrame) {
    g_ClientGlobals.appActive = 1;
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(manager_->Update(), QV_OK);
    EXPECT_EQ(script_.Names(), (std::vector<std::string>{"PreUpdate", "Update", "PostUpdate", "PreUpdate", "Update",
                                                         "PostUpdate", "PreUpdate", "Update", "PostUpdate"}));
}

// Animation keys reach the game split into words, only for objects whose
// client flags ask for them; the game may remove the next model meanwhile.
TEST_F(ClientFrameWithModule, ModelKeysReachTheGameForObjectsThatAskForThem) {
    auto addWalker = [&](bool keys) {
        ObjectCreateInfo info;
        info.objectType = OBJTYPE_MODEL;
        SafeStrcpy(info.fileName, "models\\sample.Model00p", sizeof(info.fileName));
        CQVObject* object = nullptr;
        EXPECT_EQ(manager_->AddObject(kNoObjectId, info, &object, false, false), QV_OK);
        auto* const instance = dynamic_cast<CModelInstance*>(object);
        EXPECT_NE(instance, nullptr);
        EXPECT_TRUE(instance->mainTracker.SetCurAnim(1, false));
        instance->mainTracker.SetPlaying(true);
        if (keys) CClientMgr::GetClientRecord(*instance)->clientFlags |= kClientFlagModelKeys;
        return instance;
    };
    CModelInstance* const first = addWalker(true);
    CModelInstance* const quiet = addWalker(false);
    CModelInstance* const last = addWalker(true);
    std::vector<std::string> words;
    script_.On("OnModelKey", [&](const TestClientCall& call, std::uintptr_t*) {
        const auto* const command = static_cast<const QVParsedCommand*>(call.pointer);
        for (std::int32_t i = 0; i < command->argCount; ++i) words.emplace_back(command->args[i]);
        // The game removes the next model from inside its key.
        if (call.object == first) manager_->RemoveObject(quiet);
        return false;
    });
    CTimerSide& timers = manager_->GetTimers();
    timers.BeginFrame();
    timers.AdvanceTo(timers.GetTime() + 500);
    manager_->UpdateAnimations();
    EXPECT_EQ(words, (std::vector<std::string>{"footstep", "left", "footstep", "left"}));
    EXPECT_EQ(script_.CountOf("OnModelKey"), 2u);
    EXPECT_EQ(last->mainTracker.time, 500u);
}

// While no session runs the client refuses connections, and a datagram
// from outside any connection reaches the game with its sender, as a reader
// valid for the call only.
TEST_F(ClientFrameWithModule, TheDefaultHandlerHandsStrayDatagramsToTheGame) {
    CNetHandler& handler = manager_->GetDefaultNetHandler();
    EXPECT_FALSE(handler.NewConnection(nullptr, true));
    std::uint32_t firstByte = 0;
    script_.On("ProcessPacket", [&](const TestClientCall& call, std::uintptr_t*) {
        EXPECT_NE(call.message, nullptr);
        firstByte = call.message->ReadBits(8);
        return false;
    });
    CPacketWriter writer;
    writer.WriteBits(0x5A, 8);
    CPacketReader packet;
    packet.FromWriter(writer);
    const std::uint8_t address[4] = {127, 0, 0, 1};
    const MessagePoolCounts before = msg_GetPoolCounts();
    handler.UnknownPacket(packet, address, 27888);
    ASSERT_EQ(script_.CountOf("ProcessPacket"), 1u);
    EXPECT_EQ(firstByte, 0x5Au);
    EXPECT_EQ(script_.Calls()[0].words[0], cl_SenderAddressWord(address));
    EXPECT_EQ(script_.Calls()[0].words[1], 27888u);
    EXPECT_EQ(msg_GetPoolCounts().clientReaders, before.clientReaders);
}

// The client's touch callback fills the current touch record and hands it
// to the game; without a record the game still hears of the touch.
TEST_F(ClientFrameWithModule, TouchesFillTheTouchRecordAndReachTheGame) {
    ObjectCreateInfo info;
    info.objectType = OBJTYPE_OBJECT;
    CQVObject* object = nullptr;
    CQVObject* other = nullptr;
    ASSERT_EQ(manager_->AddObject(kNoObjectId, info, &object, false, false), QV_OK);
    ASSERT_EQ(manager_->AddObject(kNoObjectId, info, &other, false, false), QV_OK);
    MoveCallbacks& callbacks = manager_->GetMoveCallbacks();
    CollisionInfo seen;
    script_.On("OnObjectTouch", [&](const TestClientCall& call, std::uintptr_t*) {
        if (call.pointer) seen = *static_cast<const CollisionInfo*>(call.pointer);
        return false;
    });
    callbacks.OnTouch(*object, other, {1, 2, 3}, 5.0f);
    CollisionRecord record;
    {
        CollisionRecordSwap swap(callbacks, record);
        callbacks.OnTouch(*object, other, {1, 2, 3}, 5.0f);
    }
    EXPECT_EQ(record.other, other);
    EXPECT_EQ(record.touchVector, QVVector(1, 2, 3));
    EXPECT_EQ(seen.object, other);
    EXPECT_EQ(script_.CountOf("OnObjectTouch"), 2u);
    EXPECT_EQ(script_.Calls().back().number, 5.0);
    EXPECT_FALSE(callbacks.IsServer());
    EXPECT_STREQ(callbacks.GetClassName(*object), "CLIENT-OBJECT");
}

}  // namespace
