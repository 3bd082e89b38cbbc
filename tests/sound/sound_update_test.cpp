// The sound manager's frame on the recording driver: the 100 ms pass, voices
// by priority and stealing, play time, the finish rules and the finished
// server sounds, the listener, and the secondary reverbs' directions.
#include <gtest/gtest.h>

#include <algorithm>

#include "files/file_tables/client_file_mgr.h"
#include "sound/buffers/sound_buffer.h"
#include "sound/sound_settings.h"
#include "support/sound_mgr_rig.h"

using namespace sound_test;

// Runs the sound manager over a recording driver whose clock moves only when a test moves it. A
// test starts its sounds, then calls Frame, which advances the clock and runs one Update; voices
// are given out in that Update, not when the sound is started. The results are read from the sound
// instances and from the driver's recorded calls. Server sounds also need a record from the client
// file manager held here. Tests that walk a table build a new rig for each case, so no voice, hold
// or clock carries over.
QV_HOLDER(IClientFileMgr, g_pUpdateClientFiles, kClientFileMgrName, kClientFileMgrVersion);

namespace {

constexpr std::uint32_t kTick = 150;  // more than the 100 ms between passes

// A rig with "short.wav" (100 ms) beside "tone.wav" (a second).
struct UpdateRig : SoundMgrRig {
    // 4410 samples are 100 ms at 44100 a second, so a sound that gets its voice in one kTick frame
    // has ended by the next.
    UpdateRig() { WriteFile("short.wav", PcmFile(std::vector<std::int16_t>(4410, 1000))); }

    // The clock must move before Update, which takes the elapsed time from it. The sum may wrap
    // round, as it does in the test of the wrapping clock.
    QVResult Frame(std::uint32_t ms) {
        Script().time += ms;
        return Mgr().Update();
    }
    // A server sound under its id, started the offset into the file.
    CSoundInstance* PlayServer(PlaySoundInfo info, std::uint16_t id, std::uint32_t offsetMs = 0) {
        // The handle field carries the server's id, by which the instance is looked up again
        // below. A refused start gives null.
        info.handle = id;
        ClientFileRecord* const file = g_pUpdateClientFiles->FindOrAdd(info.fileName, kClientFileSoundBuffer);
        if (Mgr().PlaySound(info, file, nullptr, offsetMs) != QV_OK) return nullptr;
        return Mgr().FindInstance(id, false);
    }
};

// A higher priority is more important: a sound with 10 can take the voice of one with 0.
PlaySoundInfo Placed(std::uint32_t flags, const QVVector& at, std::uint8_t priority = 0,
                     const char* file = "tone.wav") {
    PlaySoundInfo info = SoundMgrRig::Info(flags, file);
    info.position = at;
    info.priority = priority;
    return info;
}

// Holds the rig but doesn't initialise it. Each test calls Init itself, because some must first
// change the init data, the clock or a setting.
class SoundUpdate : public ::testing::Test {
protected:
    QVResult Frame(std::uint32_t ms) { return rig.Frame(ms); }
    CSoundInstance* PlayServer(PlaySoundInfo info, std::uint16_t id, std::uint32_t offsetMs = 0) {
        return rig.PlayServer(info, id, offsetMs);
    }

    UpdateRig rig;
};

TEST_F(SoundUpdate, WithEightVoicesTheLongestPlayedOfNineEqualSoundsWaitsWhileItsTimeRuns) {
    QVSoundInitInfo init = SoundMgrRig::DefaultInit("");
    init.maxVoices = 12;
    ASSERT_EQ(rig.Init(init), QV_OK);
    ASSERT_EQ(rig.Mgr().Get2DVoiceCount(), 8u);
    std::vector<CSoundInstance*> sounds;
    // Ids 1 to 9 start 10 to 90 ms into the file, so the ninth has played longest and is the one
    // left without a voice.
    for (std::uint16_t id = 1; id <= 9; ++id) {
        // The later the id, the further into the sound it starts.
        sounds.push_back(PlayServer(SoundMgrRig::Info(PLAYSOUND_LOOP | PLAYSOUND_GETHANDLE), id, id * 10u));
        ASSERT_NE(sounds.back(), nullptr);
    }
    CSoundInstance* const longest = sounds.back();
    ASSERT_EQ(Frame(kTick), QV_OK);
    EXPECT_EQ(rig.Mgr().GetVoicesPlaying(), 8u);
    // Stops one short of the end, leaving out the ninth sound, which is checked on its own.
    for (std::size_t i = 0; i + 1 < sounds.size(); ++i) EXPECT_NE(sounds[i]->GetVoice2D(), nullptr) << "sound " << i;
    EXPECT_FALSE(longest->HasVoice());
    // The offset of 90 ms and two frames of 150 ms come to 390 ms of a one-second file, so the
    // loop doesn't start over and spoil the subtraction below.
    const std::uint32_t before = longest->GetRemaining();
    ASSERT_EQ(Frame(kTick), QV_OK);
    EXPECT_FALSE(longest->HasVoice()) << "the others have started voices now";
    EXPECT_EQ(longest->GetRemaining(), before - kTick) << "its play time goes on without a voice";
    EXPECT_EQ(rig.Mgr().GetVoicesPlaying(), 8u);
}

TEST(SoundUpdateVoices, AFailed3DStartStealsFromOneLessImportantSoundOnlyOnceItsHoldRanOut) {
    struct Case {
        std::uint32_t hold;
        bool steals;
    };
    // The pass first takes its 150 ms off the hold. With 0 + 150 nothing is left and the sound may
    // steal; with 500 + 150 there are still 500 ms to wait.
    for (const Case c : {Case{0, true}, Case{500, false}}) {
        SCOPED_TRACE(c.hold);
        UpdateRig local;
        local.Script().providers = {{1, "Fake Provider", 4, true}};  // two 3D voices
        ASSERT_EQ(local.Init(), QV_OK);
        ASSERT_EQ(local.Mgr().Get3DVoiceCount(), 2u);
        const std::uint32_t flags = PLAYSOUND_3D | PLAYSOUND_LOOP | PLAYSOUND_GETHANDLE;
        // Both are started before any frame, while neither plays yet; otherwise the second would
        // be refused as a duplicate. Together they take both 3D voices.
        CSoundInstance* const low1 = local.PlayClient(Placed(flags, {0.0f, 0.0f, 10.0f}));
        CSoundInstance* const low2 = local.PlayClient(Placed(flags, {0.0f, 0.0f, 10.0f}));
        ASSERT_TRUE(low1 && low2);
        local.Frame(kTick);
        ASSERT_TRUE(low1->GetVoice3D() && low2->GetVoice3D());
        EXPECT_EQ(low1->GetVoiceHold(), 1000u) << "a 3D start holds the voice";
        // Another file: a second start of one that plays is refused as a duplicate.
        CSoundInstance* const high = local.PlayClient(Placed(flags, {0.0f, 0.0f, 10.0f}, 10, "short.wav"));
        ASSERT_NE(high, nullptr);
        high->SetVoiceHold(c.hold + kTick);
        local.Frame(kTick);
        // The two low sounds are equal, so the test counts the voices lost and doesn't say which
        // one must lose.
        const int victims = (low1->GetVoice3D() ? 0 : 1) + (low2->GetVoice3D() ? 0 : 1);
        if (c.steals) {
            EXPECT_NE(high->GetVoice3D(), nullptr);
            EXPECT_EQ(victims, 1);
            EXPECT_EQ(high->GetVoiceHold(), 1000u);
            // Picks the low sound that has no voice now, which is the victim.
            EXPECT_EQ((low1->GetVoice3D() ? low2 : low1)->GetVoiceHold(), 1000u) << "the victim is held too";
        } else {
            EXPECT_EQ(high->GetVoice3D(), nullptr);
            EXPECT_EQ(victims, 0);
        }
    }
}

TEST_F(SoundUpdate, ASoundPlayedAgainAtTheSamePlaceTakesItsCachedVoiceWithoutALoad) {
    ASSERT_EQ(rig.Init(), QV_OK);
    const QVVector at{0.0f, 0.0f, 10.0f};
    CSoundInstance* const first = rig.PlayClient(Placed(PLAYSOUND_3D, at, 0, "short.wav"));
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(Frame(kTick), QV_OK);
    // The voice handle is kept because the instance itself goes in the next frame; first must not
    // be used after that.
    const HQVSound3D voice = first->GetVoice3D();
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(rig.Fake().CountOf("Load3DVoicePcm"), 1u);
    ASSERT_EQ(Frame(kTick), QV_OK);
    EXPECT_EQ(rig.Mgr().GetPlayingCount(), 0u) << "a one-shot nobody holds goes when it ends";
    CSoundInstance* const again = rig.PlayClient(Placed(PLAYSOUND_3D, at, 0, "short.wav"));
    ASSERT_NE(again, nullptr);
    // Cleared so that the count below shows only loads made for the second start.
    rig.Fake().ClearCalls();
    ASSERT_EQ(Frame(kTick), QV_OK);
    EXPECT_EQ(again->GetVoice3D(), voice);
    EXPECT_EQ(rig.Fake().CountOf("Load3DVoicePcm"), 0u);
}

TEST_F(SoundUpdate, WhileNothingPlaysTheTickStaysSetAndThePassAfterASecondSeesTheWholeSecond) {
    ASSERT_EQ(rig.Init(), QV_OK);
    SettingScope<std::int32_t> defer(cv::SoundFilterDeferChanges, 1);
    rig.Fake().ClearCalls();
    // 50 frames of 20 ms are one second. No pass runs in it, as nothing plays, so the time of the
    // last pass stays where it was.
    for (int frame = 0; frame < 50; ++frame) ASSERT_EQ(Frame(20), QV_OK);
    EXPECT_EQ(rig.Fake().CountOf("CommitListener"), 50u) << "the tick's steps ran every frame";
    CSoundInstance* const sound = rig.PlayClient(SoundMgrRig::Info(PLAYSOUND_LOOP | PLAYSOUND_GETHANDLE));
    ASSERT_NE(sound, nullptr);
    // A pass takes the time since the last one off the hold, which makes a large hold a gauge of
    // that time.
    sound->SetVoiceHold(5000);
    rig.Fake().ClearCalls();
    ASSERT_EQ(Frame(20), QV_OK);
    // The second without sounds and this frame make 1000 + 20 = 1020 ms, so 3980 are left.
    EXPECT_EQ(sound->GetVoiceHold(), 5000u - 1020u) << "t is the time since the last pass";
    EXPECT_NE(sound->GetVoice2D(), nullptr);
    // Only 20 ms after the pass, so the tick isn't due and the count of CommitListener stays at 1.
    ASSERT_EQ(Frame(20), QV_OK);
    EXPECT_EQ(rig.Fake().CountOf("CommitListener"), 1u) << "the pass cleared the tick";
}

TEST_F(SoundUpdate, TheDriverClockWrappingRoundStillTicksEvery100Ms) {
    // Set before Init, so that the manager starts counting from just below the wrap.
    rig.Script().time = 0xFFFFFF00u;
    ASSERT_EQ(rig.Init(), QV_OK);
    CSoundInstance* const sound = rig.PlayClient(SoundMgrRig::Info(PLAYSOUND_LOOP | PLAYSOUND_GETHANDLE));
    ASSERT_NE(sound, nullptr);
    sound->SetVoiceHold(5000);
    // 0xFFFFFF00 + 0x200 wraps to 0x100. Unsigned subtraction still gives 0x200, or 512 ms, so the
    // hold falls from 5000 to 4488.
    ASSERT_EQ(Frame(0x200), QV_OK);  // past the wrap
    EXPECT_EQ(sound->GetVoiceHold(), 5000u - 0x200u);
    ASSERT_EQ(Frame(kTick), QV_OK);
    EXPECT_EQ(sound->GetVoiceHold(), 5000u - 0x200u - kTick);
}

TEST(SoundUpdateFinish, FinishedSoundsGoOrStayAndTheReportedServerSoundsAreTheRightOnes) {
    struct Case {
        const char* what;
        std::uint32_t flags;
        bool client;
        // The id the server knows the sound by; 0 in the client rows, which have none.
        std::uint16_t id;
        bool endLoop;
        // Calls MarkForFinish before the first frame, so the sound is done while most of its file
        // is still unplayed.
        bool mark;
        // Whether the instance is still in the manager, and done, after three passes.
        bool stays;
        bool reported;
    };
    constexpr std::uint32_t kLoop = PLAYSOUND_LOOP;
    // The rows reported are the server sounds that don't loop and carry PLAYSOUND_ATTACHED or
    // PLAYSOUND_CLIENTCOUNT. A looping one isn't reported, even when its loop was ended or it was
    // marked. The two rows without flags are the ones that go, as nobody holds them.
    const Case cases[] = {
        {"looping server sound, 0x10, loop ended", kLoop | PLAYSOUND_GETHANDLE, false, 5, true, false, true, false},
        {"looping server sound, 0x8, loop ended", kLoop | PLAYSOUND_ATTACHED, false, 6, true, false, true, false},
        {"server sound with 0x8", PLAYSOUND_ATTACHED, false, 7, false, false, true, true},
        {"server sound with 0x20", PLAYSOUND_CLIENTCOUNT | PLAYSOUND_GETHANDLE, false, 8, false, false, true, true},
        {"server sound with 0x10 only", PLAYSOUND_GETHANDLE, false, 9, false, false, true, false},
        {"server sound nobody holds", 0, false, 10, false, false, false, false},
        {"server sound marked to finish", PLAYSOUND_ATTACHED | kLoop, false, 11, false, true, true, false},
        {"one-shot marked to finish", PLAYSOUND_ATTACHED, false, 12, false, true, true, true},
        {"client sound with a handle", PLAYSOUND_GETHANDLE, true, 0, false, false, true, false},
        {"client sound without one", 0, true, 0, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UpdateRig local;
        ASSERT_EQ(local.Init(), QV_OK);
        // Marked sounds play long, the others end within the second pass.
        PlaySoundInfo info = SoundMgrRig::Info(c.flags, c.mark ? "tone.wav" : "short.wav");
        CSoundInstance* sound = nullptr;
        if (c.client) {
            sound = local.PlayClient(info);
        } else {
            sound = local.PlayServer(info, c.id);
        }
        ASSERT_NE(sound, nullptr);
        if (c.endLoop) {
            EXPECT_EQ(sound->EndLoop(), QV_OK);
        }
        if (c.mark) sound->MarkForFinish();
        std::vector<std::uint16_t> reported;
        for (int pass = 0; pass < 3; ++pass) {
            local.Frame(kTick);
            // Read after each pass and added up: an id reported in two passes would stand twice in
            // the list and fail the comparison.
            const auto& finished = local.Mgr().GetFinishedServerSounds();
            reported.insert(reported.end(), finished.begin(), finished.end());
        }
        const bool stays = local.Mgr().GetPlayingCount() == 1;
        EXPECT_EQ(stays, c.stays);
        if (stays) {
            // The instance may be touched only if it stayed; in the other rows it is gone by now.
            EXPECT_TRUE(sound->IsDone());
        }
        EXPECT_EQ(reported, c.reported ? std::vector<std::uint16_t>{c.id} : std::vector<std::uint16_t>{})
            << "reported once, in the pass it ended";
    }
}

TEST_F(SoundUpdate, TheListenerFollowsTheOwnObjectAndTheOriginWithoutOne) {
    ASSERT_EQ(rig.Init(), QV_OK);
    rig.hasOwnObject = true;
    rig.ownPosition = {4.0f, 0.0f, 0.0f};
    // A quarter turn has a half angle of 45 degrees, and its sine and cosine are both 0.7071.
    rig.ownRotation = QVRotation(0.0f, 0.70710678f, 0.0f, 0.70710678f);  // a quarter turn about up
    ASSERT_EQ(Frame(kTick), QV_OK);
    const CSoundMgr& mgr = rig.Mgr();
    EXPECT_FLOAT_EQ(mgr.GetListenerPosition().x, 4.0f);
    QVVector right;
    QVVector up;
    QVVector forward;
    RotationToAxes(rig.ownRotation, right, up, forward);
    // This is a squared distance, so the limit of 1e-10 allows an error of 0.00001.
    EXPECT_LT(VectorDistSqr(mgr.GetListenerForward(), forward), 1e-10f);
    EXPECT_LT(VectorDistSqr(mgr.GetListenerRight(), right), 1e-10f);
    const std::vector<std::string> turned = rig.Fake().CallsOf("SetOrientation");
    ASSERT_FALSE(turned.empty()) << "the driver's listener turns with it on the tick";
    rig.ownPosition = {5.0f, 0.0f, 0.0f};
    ASSERT_EQ(Frame(50), QV_OK);
    // Velocity is the move over the frame's time: from 4 to 5 in 0.05 s gives 20 units a second.
    EXPECT_NEAR(mgr.GetListenerVelocity().x, 20.0f, 1e-3f) << "one unit in 50 ms";
    rig.hasOwnObject = false;
    ASSERT_EQ(Frame(50), QV_OK);
    // Without an own object the listener returns to the origin and looks along z with y up;
    // nothing of the last position or turn remains.
    EXPECT_EQ(mgr.GetListenerPosition().x, 0.0f);
    EXPECT_EQ(mgr.GetListenerForward().z, 1.0f);
    EXPECT_EQ(mgr.GetListenerUp().y, 1.0f);
}

TEST_F(SoundUpdate, SecondaryReverbsPointTowardsTheirSoundsAndKeepTheirAimForNone) {
    SettingScope<std::int32_t> secondary(cv::SoundUseSecondaryReverbs, 1);
    ASSERT_EQ(rig.Init(), QV_OK);
    rig.shell.filterName = "Cave";
    const std::uint32_t flags = PLAYSOUND_3D | PLAYSOUND_LOOP | PLAYSOUND_GETHANDLE | PLAYSOUND_USEOCCLUSION;
    CSoundInstance* const right = rig.PlayClient(Placed(flags, {10.0f, 0.0f, 0.0f}));
    ASSERT_NE(right, nullptr);
    ASSERT_EQ(Frame(kTick), QV_OK);
    ASSERT_GE(right->GetSecondaryReverb(), 0) << "routed by its place's filter";
    // The first frame gave the sound its reverb slot. Clearing here leaves only the direction set
    // by the next pass.
    rig.Fake().ClearCalls();
    ASSERT_EQ(Frame(kTick), QV_OK);
    const std::string slot = std::to_string(right->GetSecondaryReverb());
    // The offset (10 0 0) is normalised to (1 0 0) and scaled to a length of 0.8, so distance
    // plays no part. The slot number is asked of the sound and not assumed.
    EXPECT_EQ(rig.Fake().CallsOf("SetSecondaryReverbDirection"),
              std::vector<std::string>{"SetSecondaryReverbDirection(" + slot + ", (0.8 0 0))"})
        << "to the listener's right";
    // A sound where the listener stands gives no direction to normalise.
    QVVector here;
    ASSERT_EQ(rig.Mgr().SetSoundPosition(reinterpret_cast<HQVSoundHandle>(right), &here, true), QV_OK);
    rig.Fake().ClearCalls();
    ASSERT_EQ(Frame(kTick), QV_OK);
    // No call at all means the driver keeps the direction it was last given.
    EXPECT_EQ(rig.Fake().CountOf("SetSecondaryReverbDirection"), 0u);
}

TEST_F(SoundUpdate, NothingRunsWhileTheSystemIsDownOrDisabled) {
    // Before Init, Update only reports an error. Disabling does the same later, and enabling again
    // needs no new Init.
    EXPECT_EQ(rig.Mgr().Update(), QV_ERROR);
    ASSERT_EQ(rig.Init(), QV_OK);
    rig.Mgr().SetEnabled(false);
    EXPECT_EQ(rig.Mgr().Update(), QV_ERROR);
    rig.Mgr().SetEnabled(true);
    EXPECT_EQ(rig.Mgr().Update(), QV_OK);
}

}  // namespace
