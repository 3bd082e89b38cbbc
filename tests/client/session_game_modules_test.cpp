// Both test game modules calling the engine inside a running local game:
// what the server module changes through the server's interfaces reaches
// the client's copy over the session, and the client module moves its own
// objects through the client's physics interface in the world the session
// took over from the server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "client/interface/client_object_slots.h"
#include "fake_driver/recording_sound_sys.h"
#include "files/resources/resource_mgr.h"
#include "objects/instances/model_instance.h"
#include "qv_game_object.h"
#include "server/interface/server_side_interfaces.h"
#include "server/replication/replication_bits.h"
#include "server/sounds/sound_tracker.h"
#include "sound/driver/sound_sys_factory.h"
#include "sound/instances/sound_instance.h"
#include "sound/sound_mgr.h"
#include "tests/client/support/fake_sound.h"
#include "tests/client/support/session_fixture.h"
#include "tests/client/support/test_client_probe.h"
#include "tests/server/support/scripted_server.h"
#include "tests/server/support/sound_requests.h"
#include "tests/server/support/test_server_probe.h"
#include "tools/wave/wave_writer.h"
#include "world/move/move_flags.h"

namespace {

QV_HOLDER(ITestServerProbe, g_serverProbe, kTestServerProbeName, kTestServerProbeVersion);
QV_HOLDER(ITestClientProbe, g_clientProbe, kTestClientProbeName, kTestClientProbeVersion);

constexpr const char* kSampleModel = "models\\sample.Model00p";
constexpr const char* kTone = "tone.wav";
constexpr ModelAnimHandle kWalk = 1;
// Frames on the real clock, 5 ms apart, until a change has gone round the
// session: at most 5 s.
constexpr int kFrameLimit = 1000;

class SessionGameModules : public SessionFixture {
protected:
    void SetUp() override {
        SetUpSession(true);
        LetPlayersIn(server_);
        const auto tone = wave_Write(wave_Pcm16(std::vector<std::int16_t>(44100, 100), 1, 44100));
        std::ofstream(folder_.Disk("content/tone.wav"), std::ios::binary)
            .write(reinterpret_cast<const char*>(tone.data()), static_cast<std::streamsize>(tone.size()));
        ASSERT_EQ(sound_.Start(), QV_OK);

        ASSERT_EQ(Start(Request(STARTGAME_LOCAL, "worlds\\box")), QV_OK);
        ASSERT_EQ(Frame(), QV_OK);
        ASSERT_NE(Session(), nullptr);
        ASSERT_TRUE(Session()->IsWorldLoaded());
        ASSERT_NE(g_serverProbe, nullptr);
        ASSERT_NE(g_clientProbe, nullptr);
    }
    void TearDown() override {
        SessionFixture::TearDown();
        sound_.Stop(kTone);
    }

    bool RunUntil(const std::function<bool()>& done) {
        for (int frame = 0; frame < kFrameLimit; ++frame) {
            if (done()) return true;
            if (Frame() != QV_OK) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    // A server object of the test module's "Crate" class, and its copy on
    // the client once the session has brought it.
    CQVObject* ServerObject(std::uint16_t type, const char* file, const QVVector& pos) {
        ObjectCreateInfo info;
        info.objectType = type;
        info.flags = kObjVisible;
        info.pos = pos;
        if (file) std::strncpy(info.fileName, file, sizeof(info.fileName) - 1);
        CGameObject* const game = g_pServerMgr->CreateObject(g_pServerMgr->GetClassMgr().FindClass("Crate"), info);
        return game ? game->engineObject : nullptr;
    }
    CQVObject* CopyOf(const CQVObject& object) {
        CQVObject* copy = nullptr;
        RunUntil([&] { return (copy = manager_->FindObject(object.objectId)) != nullptr; });
        return copy;
    }
    // An object of the client's own, solid, 8 units each way.
    CQVObject* ClientObject(const QVVector& pos) {
        ObjectCreateInfo info;
        info.objectType = OBJTYPE_OBJECT;
        info.pos = pos;
        CQVObject* object = nullptr;
        EXPECT_EQ(manager_->AddObject(kNoObjectId, info, &object, true, false), QV_OK);
        if (!object) return nullptr;
        object->SetFlags(object->flags | kFlagSolid);
        QVVector dims(8, 8, 8);
        EXPECT_EQ(cl_GetPhysics()->SetObjectDims(object, &dims, 0), QV_OK);
        return object;
    }

    ScriptedServer server_;
    FakeSound sound_;
};

TEST_F(SessionGameModules, AnAnimationTheServerModuleSetsPlaysOnTheClientsCopy) {
    CQVObject* const model = ServerObject(OBJTYPE_MODEL, kSampleModel, {0, 50, 0});
    ASSERT_NE(model, nullptr);
    auto* const copy = dynamic_cast<CModelInstance*>(CopyOf(*model));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->mainTracker.keys.toAnim, kWalk);

    ASSERT_EQ(g_serverProbe->SetCurAnim(model, kWalk, false), QV_OK);
    EXPECT_TRUE(RunUntil([&] { return copy->mainTracker.keys.toAnim == kWalk; }));
    EXPECT_EQ(manager_->FindObject(model->objectId), copy);
}

// The module walks the model a step each frame, as a game moves what it
// controls: the copy buffers a few samples, then follows and settles there.
TEST_F(SessionGameModules, MovesTheServerModuleMakesReachTheClientsCopy) {
    // A plain object has nothing a client could see; a model does.
    CQVObject* const walker = ServerObject(OBJTYPE_MODEL, kSampleModel, {0, 50, 0});
    ASSERT_NE(walker, nullptr);
    CQVObject* const copy = CopyOf(*walker);
    ASSERT_NE(copy, nullptr);
    QVVector target = walker->pos;
    for (int step = 0; step < 20; ++step) {
        target += QVVector(0, 0, 2);
        ASSERT_EQ(g_serverProbe->MoveObject(walker, target), QV_OK);
        ASSERT_EQ(walker->pos, target);
        ASSERT_EQ(Frame(), QV_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(RunUntil([&] { return (copy->pos - target).Mag() < 0.01f; }))
        << copy->pos.x << " " << copy->pos.y << " " << copy->pos.z;
    // Settled, it stays: no extrapolation past the place it stopped at.
    for (int frame = 0; frame < 40; ++frame) {
        ASSERT_EQ(Frame(), QV_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_LT((copy->pos - target).Mag(), 0.01f) << copy->pos.x << " " << copy->pos.y << " " << copy->pos.z;
}

// The loop plays on the client as the server's tracker sound, and the
// loop's end the module asks for reaches that same sound.
TEST_F(SessionGameModules, ALoopTheServerModulePlaysLoopsOnTheClientUntilItEnds) {
    PlaySoundInfo info = TestSoundRequest(kTone, PLAYSOUND_LOOP | PLAYSOUND_GETHANDLE | PLAYSOUND_CLIENTCOUNT);
    HQVSoundHandle handle = nullptr;
    ASSERT_EQ(g_serverProbe->PlaySound(&info, &handle), QV_OK);
    const CSoundTracker* const tracker = sm_CheckSoundTracker(handle);
    ASSERT_NE(tracker, nullptr);
    const std::uint16_t id = tracker->GetId();

    CSoundInstance* heard = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (heard = GetSoundMgr()->FindInstance(id, false)) != nullptr; }));
    EXPECT_TRUE(heard->IsLooping());
    EXPECT_EQ(heard->GetState() & kSoundStateLoopEnded, 0u);

    ASSERT_EQ(g_serverProbe->KillSoundLoop(handle), QV_OK);
    EXPECT_TRUE(RunUntil([&] {
        CSoundInstance* const now = GetSoundMgr()->FindInstance(id, false);
        return !now || (now->GetState() & kSoundStateLoopEnded) != 0;
    }));
}

// The client module's own objects in the session's world: it moves one
// and pushes the other ahead of it, through its own physics holder.
TEST_F(SessionGameModules, TheClientModuleMovesAndPushesItsOwnObjects) {
    CQVObject* const mover = ClientObject({0, 50, 0});
    CQVObject* const crate = ClientObject({30, 50, 0});
    ASSERT_NE(mover, nullptr);
    ASSERT_NE(crate, nullptr);
    // Objects meet only where one of them hears of touches.
    mover->SetFlags(mover->flags | kFlagTouchNotify);
    QVResult results[2] = {QV_ERROR, QV_ERROR};
    g_clientProbe->MoveAndPush(mover, {10, 50, 0}, {20, 50, 0}, crate, results);
    EXPECT_EQ(results[0], QV_OK);
    EXPECT_EQ(results[1], QV_OK);
    EXPECT_EQ(mover->pos, QVVector(20, 50, 0));
    EXPECT_GE(crate->pos.x, 36.0f);

    // The session goes on with both where the module left them.
    ASSERT_EQ(Frame(), QV_OK);
    EXPECT_EQ(mover->pos, QVVector(20, 50, 0));
    EXPECT_GE(crate->pos.x, 36.0f);
}

}  // namespace
