// Starting, finding and stopping sounds; the slots that take a handle.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "files/file_tables/client_file_mgr.h"
#include "sound/buffers/sound_buffer.h"
#include "support/print_capture.h"
#include "support/sound_mgr_rig.h"

using namespace sound_test;

// Drives the sound manager's play, stop and handle calls on the fake driver and checks the
// instances, the id table and the driver calls that result. Server sounds go through PlayServer,
// which looks up a file record with g_pTestClientFiles and passes the server id in the info;
// client sounds go through the rig's PlayClient, or straight to PlayClientSound where the return
// code matters. The SoundPlay fixture starts the system before a test runs, while the SoundFocus
// tests make their own rig to choose the provider or to leave the system down.
QV_HOLDER(IClientFileMgr, g_pTestClientFiles, kClientFileMgrName, kClientFileMgrVersion);

namespace {

class SoundPlay : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(rig.Init(), QV_OK); }

    ClientFileRecord* Record(const char* name) { return g_pTestClientFiles->FindOrAdd(name, kClientFileSoundBuffer); }
    // A server sound with its server id.
    QVResult PlayServer(PlaySoundInfo info, std::uint16_t id, const char* alternate = nullptr) {
        // info is a copy, so the caller's stays as it was. The handle field carries the server id
        // in here; for a client sound the manager writes the instance's address into the same
        // field.
        info.handle = id;
        return rig.Mgr().PlaySound(info, Record(info.fileName), alternate ? Record(alternate) : nullptr, 0);
    }

    SoundMgrRig rig;
};

TEST_F(SoundPlay, AServerSoundRegistersUnderItsIdUntilItGoes) {
    ASSERT_EQ(PlayServer(SoundMgrRig::Info(PLAYSOUND_AMBIENT | PLAYSOUND_LOOP), 7), QV_OK);
    // With false the number is looked up as a server id; with true, further down, it is looked up
    // as the address of a client instance.
    CSoundInstance* const sound = rig.Mgr().FindInstance(7, false);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->GetServerId(), 7u);
    EXPECT_EQ(sound->GetKind(), kSoundKindAmbient);
    EXPECT_EQ(rig.objectIds.at(7), sound);
    EXPECT_EQ(rig.Mgr().FindInstance(reinterpret_cast<std::uintptr_t>(sound), true), nullptr)
        << "a server sound is no client handle";
    EXPECT_EQ(rig.shell.played, std::vector<std::string>{"tone.wav"});
    EXPECT_EQ(rig.Mgr().RemoveInstance(sound), QV_OK);
    EXPECT_EQ(rig.objectIds.count(7), 0u);
    // The second removal must fail on the list look-up, since the instance has already left it.
    EXPECT_EQ(rig.Mgr().RemoveInstance(sound), QV_ERROR) << "no longer in the list";
}

TEST_F(SoundPlay, ClientSoundsLoseTheServerFlagsAndNeverRegister) {
    PlaySoundInfo info = SoundMgrRig::Info(PLAYSOUND_ATTACHED | PLAYSOUND_CLIENTCOUNT);
    // For a server sound 9 would be the id. Here it must be ignored and replaced by the instance's
    // address, which the last check reads back.
    info.handle = 9;
    HQVSoundHandle handle = nullptr;
    ASSERT_EQ(rig.Mgr().PlayClientSound(&info, &handle), QV_OK) << "0x20 without 0x10 is cleared first";
    auto* const sound = reinterpret_cast<CSoundInstance*>(handle);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(info.flags & (PLAYSOUND_ATTACHED | PLAYSOUND_CLIENTCOUNT), 0u);
    EXPECT_TRUE(sound->IsClientSound());
    EXPECT_EQ(sound->GetServerId(), kNoServerSoundId);
    EXPECT_TRUE(rig.objectIds.empty());
    EXPECT_EQ(info.handle, reinterpret_cast<std::uintptr_t>(sound));
}

TEST_F(SoundPlay, CountedServerSoundsWithoutAHandleAreRefusedWithAReport) {
    PrintCapture prints;
    DebugLevelScope debug(1);
    // The count flag needs the handle flag: without it nothing starts and the reason is printed,
    // while the same call with PLAYSOUND_GETHANDLE succeeds.
    EXPECT_EQ(PlayServer(SoundMgrRig::Info(PLAYSOUND_3D | PLAYSOUND_CLIENTCOUNT), 3), QV_ERROR);
    EXPECT_TRUE(prints.Contains("(CSoundMgr::PlaySound: PLAYSOUND_GETHANDLE needed with specified flags.)"));
    EXPECT_EQ(rig.Mgr().GetPlayingCount(), 0u);
    EXPECT_EQ(PlayServer(SoundMgrRig::Info(PLAYSOUND_3D | PLAYSOUND_CLIENTCOUNT | PLAYSOUND_GETHANDLE), 3), QV_OK);
}

TEST_F(SoundPlay, AFourthSoundOfAClassLimitedToTwoMarksTheLongestPlaying) {
    // Index 3 is the class the sounds use, with a limit of 2. The third sound still plays without
    // marking another; it is the fourth that makes the manager mark one.
    const std::int32_t limits[] = {0, 0, 0, 2};
    ASSERT_EQ(rig.Mgr().SetClassLimits(limits, 4), QV_OK);
    PlaySoundInfo info = SoundMgrRig::Info(0);
    info.soundClass = 3;
    std::vector<CSoundInstance*> sounds;
    for (int i = 0; i < 3; ++i) {
        sounds.push_back(rig.PlayClient(info));
        ASSERT_NE(sounds.back(), nullptr);
    }
    // The second one has played longest.
    sounds[1]->AdvancePlayTime(0);
    // Just sounds[1] gains time, so a choice by position in the list would mark the wrong sound
    // and be caught.
    sounds[1]->AdvancePlayTime(300);
    for (CSoundInstance* sound : sounds) EXPECT_FALSE(sound->HasFinishMark()) << "the third plays";
    ASSERT_NE(rig.PlayClient(info), nullptr);
    EXPECT_FALSE(sounds[0]->HasFinishMark());
    EXPECT_TRUE(sounds[1]->HasFinishMark());
    EXPECT_FALSE(sounds[2]->HasFinishMark());
}

TEST_F(SoundPlay, SoundClassesAndVolumeClassesFromOutsideTheirRangesAreHarmless) {
    for (const std::int16_t soundClass : {std::int16_t{19}, std::int16_t{-5}, std::int16_t{32767}}) {
        PlaySoundInfo info = SoundMgrRig::Info(0);
        info.soundClass = soundClass;
        info.volumeClass = 200;
        CSoundInstance* const sound = rig.PlayClient(info);
        ASSERT_NE(sound, nullptr) << soundClass;
        ASSERT_EQ(sound->Start2DVoice(), QV_OK);
        const std::string call = rig.Fake().CallsOf("Set2DVoiceVolume").back();
        // The last nine characters are the two volume arguments with the closing bracket, so what
        // the call holds before them does not matter.
        EXPECT_EQ(call.substr(call.size() - 9), "127, 127)") << "factors 1.0, class volume 0's: " << call;
        rig.Mgr().RemoveInstance(sound);
    }
}

TEST_F(SoundPlay, The256thSoundFailsAndGoesBackToItsPool) {
    for (std::uint32_t i = 0; i < kMaxPlayingSounds; ++i) ASSERT_NE(rig.PlayClient(SoundMgrRig::Info(PLAYSOUND_3D)), nullptr);
    // Read when the list is full, so an equal count after the refusal shows that the instance
    // taken for the extra sound went back.
    const std::uint32_t free = rig.Mgr().GetFreeInstanceCount(kSoundKind3D);
    PlaySoundInfo info = SoundMgrRig::Info(PLAYSOUND_3D);
    // Any non-null address will do here: the null check below then proves that the failed call
    // cleared the handle.
    HQVSoundHandle handle = reinterpret_cast<HQVSoundHandle>(&info);
    EXPECT_EQ(rig.Mgr().PlayClientSound(&info, &handle), QV_ERROR);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(info.handle, 0u) << "the info names no pooled instance";
    EXPECT_EQ(rig.Mgr().GetPlayingCount(), kMaxPlayingSounds);
    EXPECT_EQ(rig.Mgr().GetFreeInstanceCount(kSoundKind3D), free);
}

TEST_F(SoundPlay, AFar3DSoundPlaysTheAlternateFileWithoutOcclusion) {
    rig.WriteFile("far.wav", PcmFile(std::vector<std::int16_t>(4410, 10)));
    struct Case {
        float distance;
        const char* file;
        bool occlusion;
    };
    // With an alternate distance of 100, 150 lies beyond it and picks far.wav, dropping the
    // occlusion flag; 50 lies inside it and keeps tone.wav and the flag.
    for (const Case& c : {Case{150.0f, "far.wav", false}, Case{50.0f, "tone.wav", true}}) {
        PlaySoundInfo info = SoundMgrRig::Info(PLAYSOUND_3D | PLAYSOUND_USE_ALTERNATE | PLAYSOUND_USEOCCLUSION);
        std::strcpy(info.alternateFileName, "far.wav");
        info.alternateDistance = 100.0f;
        info.position = {c.distance, 0.0f, 0.0f};
        CSoundInstance* const sound = rig.PlayClient(info);
        ASSERT_NE(sound, nullptr);
        EXPECT_STREQ(sound->GetBuffer()->GetFileName(), c.file);
        EXPECT_EQ((sound->GetFlags() & PLAYSOUND_USEOCCLUSION) != 0, c.occlusion);
    }
}

TEST_F(SoundPlay, BadInfosStartNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each entry spoils one field of an otherwise good info, so a missing check shows up on its
    // own. NaN needs care, as a less-than or greater-than comparison with it is false.
    const std::function<void(PlaySoundInfo&)> spoil[] = {
        [&](PlaySoundInfo& i) { i.position.y = nan; },  [&](PlaySoundInfo& i) { i.velocity.x = inf; },
        [&](PlaySoundInfo& i) { i.outerRadius = nan; }, [&](PlaySoundInfo& i) { i.pitch = inf; },
        [&](PlaySoundInfo& i) { i.dopplerFactor = nan; },
    };
    for (const auto& bad : spoil) {
        PlaySoundInfo info = SoundMgrRig::Info(PLAYSOUND_3D | PLAYSOUND_CTRL_PITCH | PLAYSOUND_MOVING);
        bad(info);
        EXPECT_EQ(rig.PlayClient(info), nullptr);
    }
    PlaySoundInfo unterminated = SoundMgrRig::Info(0);
    // Filling the whole array leaves no terminating zero, so reading the name as a C string would
    // run past its end. The manager has to refuse it before that.
    std::memset(unterminated.fileName, 'a', sizeof unterminated.fileName);
    EXPECT_EQ(rig.Mgr().PlayClientSound(&unterminated, nullptr), QV_INVALIDPARAMS);
    EXPECT_EQ(rig.Mgr().GetPlayingCount(), 0u);
    EXPECT_NE(rig.PlayClient(SoundMgrRig::Info(0)), nullptr) << "the system goes on";
}

TEST_F(SoundPlay, MissingAndCorruptFilesPlayNothing) {
    // A RIFF header whose size of 4 covers just the WAVE tag: the file is found, but it has no
    // format or data chunk.
    rig.WriteFile("corrupt.wav", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'});
    DebugLevelScope debug(2);
    PrintCapture prints;
    EXPECT_EQ(rig.PlayClient(SoundMgrRig::Info(0, "missing.wav")), nullptr);
    EXPECT_EQ(rig.PlayClient(SoundMgrRig::Info(0, "corrupt.wav")), nullptr);
    EXPECT_TRUE(prints.Contains("Missing sound file missing.wav"));
    EXPECT_TRUE(prints.Contains("Corrupt sound file"));
    EXPECT_EQ(rig.Mgr().GetPlayingCount(), 0u);
    EXPECT_NE(rig.PlayClient(SoundMgrRig::Info(0)), nullptr);
}

TEST_F(SoundPlay, RefusedWhileDownDisabledOrWithoutAClientManager) {
    rig.clientManager = false;
    EXPECT_EQ(rig.PlayClient(SoundMgrRig::Info(0)), nullptr);
    rig.clientManager = true;
    rig.Mgr().SetEnabled(false);
    // Null is reported as a bad parameter even while the system is disabled, so that check comes
    // first.
    EXPECT_EQ(rig.Mgr().PlayClientSound(nullptr, nullptr), QV_INVALIDPARAMS);
    PlaySoundInfo info = SoundMgrRig::Info(0);
    EXPECT_EQ(rig.Mgr().PlayClientSound(&info, nullptr), QV_ERROR);
    rig.Mgr().SetEnabled(true);
    rig.Mgr().SetLowPerformance(true);
    // In low performance a droppable sound is left out with QV_OK, so a caller cannot tell from
    // the code that nothing plays.
    info = SoundMgrRig::Info(PLAYSOUND_DROPPABLE);
    EXPECT_EQ(rig.Mgr().PlayClientSound(&info, nullptr), QV_OK) << "dropped, not failed";
    EXPECT_EQ(rig.Mgr().GetPlayingCount(), 0u);
}

TEST_F(SoundPlay, KillUnownedSoundsKeepsOnlyTheClientsHandles) {
    CSoundInstance* const owned = rig.PlayClient(SoundMgrRig::Info(PLAYSOUND_GETHANDLE));
    ASSERT_NE(rig.PlayClient(SoundMgrRig::Info(0)), nullptr);
    // A server sound goes even with PLAYSOUND_GETHANDLE, because here the flag protects client
    // sounds alone. Its id must leave the table too.
    ASSERT_EQ(PlayServer(SoundMgrRig::Info(PLAYSOUND_GETHANDLE | PLAYSOUND_AMBIENT), 4), QV_OK);
    ASSERT_EQ(PlayServer(SoundMgrRig::Info(PLAYSOUND_3D), 5), QV_OK);
    EXPECT_EQ(rig.Mgr().KillUnownedSounds(), QV_OK);
    ASSERT_EQ(rig.Mgr().GetPlayingCount(), 1u);
    EXPECT_EQ(rig.Mgr().GetPlaying(0), owned);
    EXPECT_TRUE(rig.objectIds.empty());
}

TEST_F(SoundPlay, StopAllSoundsSparesTheFlaggedAndParksTheListener) {
    CSoundInstance* const kept = rig.PlayClient(SoundMgrRig::Info(PLAYSOUND_KEEP_ON_STOP));
    CSoundInstance* const stopped = rig.PlayClient(SoundMgrRig::Info(PLAYSOUND_KEEP_ON_STOP));
    CSoundInstance* const plain = rig.PlayClient(SoundMgrRig::Info(0));
    // With true, sounds flagged PLAYSOUND_KEEP_ON_STOP go on; the later call with false stops them
    // as well. Stopping marks an instance as done, and the test still reads the pointers
    // afterwards, so the call must not free them.
    ASSERT_EQ(rig.Mgr().StopAllSounds(true), QV_OK);
    EXPECT_FALSE(kept->IsDone());
    EXPECT_FALSE(stopped->IsDone());
    EXPECT_TRUE(plain->IsDone());
    EXPECT_EQ(rig.Mgr().GetListenerPosition().x, kParkedListenerCoordinate);
    EXPECT_FALSE(rig.Mgr().IsListenerFollowingCamera());
    EXPECT_EQ(rig.Mgr().GetListenerForward().y, 1.0f);
    ASSERT_EQ(rig.Mgr().StopAllSounds(false), QV_OK);
    EXPECT_TRUE(kept->IsDone());
}

TEST_F(SoundPlay, PrintPlayingSoundsListsEachSoundAndWhetherItHasAVoice) {
    PrintCapture none;
    rig.Mgr().PrintPlayingSounds();
    EXPECT_EQ(none.Lines(), std::vector<std::string>{"Playing Sound: >No sounds currently playing<"});
    CSoundInstance* const voiced = rig.PlayClient(SoundMgrRig::Info(0));
    ASSERT_NE(rig.PlayClient(SoundMgrRig::Info(0)), nullptr);
    ASSERT_EQ(voiced->Start2DVoice(), QV_OK);
    // A second capture starts empty, so the line printed for the empty list is not counted again.
    PrintCapture two;
    rig.Mgr().PrintPlayingSounds();
    EXPECT_EQ(two.Lines(), (std::vector<std::string>{"Playing Sound: tone.wav", "Playing Sound: tone.wav -- no voice"}));
}

// Slots 21 to 24 and 29 to 31: null 60, anything but a playing client
// sound 1, each reported under its name.
TEST_F(SoundPlay, HandleSlotsCheckTheHandleAndReportUnderTheirNames) {
    ASSERT_EQ(PlayServer(SoundMgrRig::Info(PLAYSOUND_3D), 2), QV_OK);
    CSoundInstance* const server = rig.Mgr().FindInstance(2, false);
    CSoundInstance* const killed = rig.PlayClient(SoundMgrRig::Info(0));
    ASSERT_EQ(rig.Mgr().KillSound(reinterpret_cast<HQVSoundHandle>(killed)), QV_OK);
    // This address was never a sound, so the manager has to compare a handle with its playing
    // instances before reading through it. The other two wrong handles are a playing server sound
    // and a client sound that has already ended.
    int notASound = 0;
    const HQVSoundHandle wrong[] = {reinterpret_cast<HQVSoundHandle>(server), reinterpret_cast<HQVSoundHandle>(killed),
                                    reinterpret_cast<HQVSoundHandle>(&notASound)};
    float value = 0.0f;
    QVVector where;
    struct Slot {
        const char* name;
        std::function<QVResult(HQVSoundHandle)> call;
    };
    CSoundMgr& mgr = rig.Mgr();
    const Slot slots[] = {
        {"CSoundMgr::SetSoundOcclusion", [&](HQVSoundHandle h) { return mgr.SetSoundOcclusion(h, 1.0f); }},
        {"CSoundMgr::GetSoundOcclusion", [&](HQVSoundHandle h) { return mgr.GetSoundOcclusion(h, &value); }},
        {"CSoundMgr::SetSoundObstruction", [&](HQVSoundHandle h) { return mgr.SetSoundObstruction(h, 1.0f); }},
        {"CSoundMgr::GetSoundObstruction", [&](HQVSoundHandle h) { return mgr.GetSoundObstruction(h, &value); }},
        {"CSoundMgr::SetSoundPosition", [&](HQVSoundHandle h) { return mgr.SetSoundPosition(h, &where, false); }},
        {"CSoundMgr::SetSoundOrientation", [&](HQVSoundHandle h) { return mgr.SetSoundOrientation(h, &where); }},
        {"CSoundMgr::GetSoundPosition", [&](HQVSoundHandle h) { return mgr.GetSoundPosition(h, &where); }},
    };
    DebugLevelScope debug(1);
    for (const Slot& slot : slots) {
        SCOPED_TRACE(slot.name);
        PrintCapture prints;
        EXPECT_EQ(slot.call(nullptr), QV_INVALIDPARAMS);
        for (const HQVSoundHandle h : wrong) EXPECT_EQ(slot.call(h), QV_ERROR);
        const auto lines = prints.Lines();
        // One line for the null handle and three for the wrong ones.
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0], std::string("QV ERROR: ") + slot.name + " returned QV_INVALIDPARAMS ( )");
        EXPECT_EQ(lines[1], std::string("QV ERROR: ") + slot.name + " returned QV_ERROR ( )");
    }
}

TEST_F(SoundPlay, ClientSoundSlotsAnswerOnlyForPlayingClientSounds) {
    CSoundInstance* const sound = rig.PlayClient(SoundMgrRig::Info(PLAYSOUND_LOOP));
    const auto h = reinterpret_cast<HQVSoundHandle>(sound);
    float seconds = 0.0f;
    EXPECT_EQ(rig.Mgr().GetSoundDuration(h, &seconds), QV_OK);
    EXPECT_FLOAT_EQ(seconds, 1.0f);
    // Starts as true, so the false expected below must have been written by the call.
    bool done = true;
    EXPECT_EQ(rig.Mgr().IsSoundDone(h, &done), QV_OK);
    EXPECT_FALSE(done);
    EXPECT_EQ(rig.Mgr().KillSoundLoop(h), QV_OK);
    EXPECT_NE(sound->GetState() & kSoundStateLoopEnded, 0u);
    EXPECT_EQ(rig.Mgr().SetSoundVolume(h, 40, 0.0f), QV_OK);
    EXPECT_EQ(sound->GetFadeVolume(), 40);
    EXPECT_EQ(rig.Mgr().KillSound(h), QV_OK);
    // Gone: every slot refuses it without reading it.
    EXPECT_EQ(rig.Mgr().IsSoundDone(h, &done), QV_OK);
    EXPECT_TRUE(done);
    // These slots answer an ended sound with QV_INVALIDPARAMS, where the occlusion, obstruction
    // and position slots give QV_ERROR. IsSoundDone succeeds and says that the sound is done.
    EXPECT_EQ(rig.Mgr().KillSound(h), QV_INVALIDPARAMS);
    EXPECT_EQ(rig.Mgr().KillSoundLoop(h), QV_INVALIDPARAMS);
    EXPECT_EQ(rig.Mgr().SetSoundVolume(h, 1, 0.0f), QV_INVALIDPARAMS);
    EXPECT_EQ(rig.Mgr().SetSoundVoiceValue(h, 1), QV_INVALIDPARAMS);
    EXPECT_EQ(rig.Mgr().GetSoundDuration(h, &seconds), QV_INVALIDPARAMS);
}

TEST_F(SoundPlay, ClassVolumesAreCheckedBeforeTheyChange) {
    float volume = 0.0f;
    EXPECT_EQ(rig.Mgr().SetClassVolume(3, 1.5f, true), QV_ERROR);
    EXPECT_EQ(rig.Mgr().SetClassVolume(16, 0.5f, true), QV_ERROR);
    // NaN is neither below 0 nor above 1, so a range test that looks just for those two would let
    // it in.
    EXPECT_EQ(rig.Mgr().SetClassVolume(3, std::numeric_limits<float>::quiet_NaN(), true), QV_ERROR);
    EXPECT_EQ(rig.Mgr().GetClassVolume(3, &volume), QV_OK);
    EXPECT_EQ(volume, 1.0f);
    EXPECT_EQ(rig.Mgr().GetClassVolume(16, &volume), QV_ERROR);
    // The refused read leaves the variable with the value of class 3.
    EXPECT_EQ(volume, 1.0f);
    EXPECT_EQ(rig.Mgr().SetClassVolume(3, 0.25f, false), QV_OK);
    EXPECT_EQ(rig.Mgr().GetClassVolume(3, &volume), QV_OK);
    EXPECT_EQ(volume, 0.25f);
}

// Focus: without a provider the output pauses; with one, the sounds do.
TEST(SoundFocus, PausesTheOutputOrTheSoundsAndRetriesAFailedResume) {
    for (const bool provider : {false, true}) {
        SCOPED_TRACE(provider ? "provider" : "no provider");
        SoundMgrRig rig;
        ASSERT_EQ(rig.Init(SoundMgrRig::DefaultInit(provider ? "Fake Provider" : "")), QV_OK);
        CSoundInstance* const sound = rig.PlayClient(SoundMgrRig::Info(0));
        ASSERT_NE(sound, nullptr);
        // Without a provider the whole output stops with one driver call and the sound's own pause
        // count stays 0; with one, the output runs on and the sound's count goes to 1.
        // ResumeSounds must undo the same kind of pause.
        EXPECT_EQ(rig.Mgr().PauseSounds(), QV_OK);
        EXPECT_EQ(rig.Fake().CountOf("PauseOutput"), provider ? 0u : 1u);
        EXPECT_EQ(sound->GetPauseCount(), provider ? 1u : 0u);
        EXPECT_EQ(rig.Mgr().ResumeSounds(), QV_OK);
        EXPECT_EQ(rig.Fake().CountOf("ResumeOutput"), provider ? 0u : 1u);
        EXPECT_EQ(sound->GetPauseCount(), 0u);
    }
}

TEST(SoundFocus, AFailedResumeIsTriedAgainByEveryUpdateUntilItWorks) {
    SoundMgrRig rig;
    ASSERT_EQ(rig.Init(SoundMgrRig::DefaultInit("")), QV_OK);
    ASSERT_EQ(rig.Mgr().PauseSounds(), QV_OK);
    EXPECT_EQ(rig.Mgr().PauseSounds(), QV_OK);
    EXPECT_EQ(rig.Fake().CountOf("PauseOutput"), 1u) << "paused once";
    rig.Script().resumeOutputFails = true;
    // The first attempt fails here and the second in Update, which still returns QV_OK, making 2
    // calls. Once the driver recovers, the third succeeds and the last Update adds none, so the
    // count stops at 3.
    EXPECT_EQ(rig.Mgr().ResumeSounds(), QV_ERROR);
    EXPECT_EQ(rig.Mgr().Update(), QV_OK);
    EXPECT_EQ(rig.Fake().CountOf("ResumeOutput"), 2u);
    rig.Script().resumeOutputFails = false;
    rig.Mgr().Update();
    rig.Mgr().Update();
    EXPECT_EQ(rig.Fake().CountOf("ResumeOutput"), 3u) << "resumed, nothing more to retry";
}

TEST(SoundFocus, WithoutAnOutputThereIsNothingToPause) {
    SoundMgrRig rig;
    // Init is not called, so no output is open and both calls are refused.
    EXPECT_EQ(rig.Mgr().PauseSounds(), QV_ERROR);
    EXPECT_EQ(rig.Mgr().ResumeSounds(), QV_ERROR);
}

}  // namespace
