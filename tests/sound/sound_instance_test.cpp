// Sound instances on the recording driver: play time, pitch, fades and
// volumes, and what each kind hands its voice.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/base/rt_rand.h"
#include "files/resources/resource_mgr.h"
#include "sound/sound_settings.h"
#include "sound/buffers/sound_buffer.h"
#include "sound/instances/sound_instance_kinds.h"
#include "support/sound_mgr_rig.h"

using namespace sound_test;

namespace {

// Plays small generated sound files on the recording driver and checks the timing, pitch, fade,
// volume, pan and voice use of the resulting instances. A test usually takes an instance from
// PlayClient, gives it a voice with Start2DVoice, Start3DVoice or StartStream, moves it on with
// AdvancePlayTime or Update, and then reads the instance's getters and the text of the driver's
// calls. The first AdvancePlayTime counts no time, so tests spend one step before measuring. The
// default file, tone.wav, lasts 1000 ms, and many expected numbers rest on that.
class SoundInstance : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(rig.Init(), QV_OK); }

    // The numbers of the last call of that name, after the voice.
    std::string Last(const std::string& name) {
        // The bracket ends the name, so a call whose name merely begins alike is not picked up;
        // with no such call the result is empty.
        const auto calls = rig.Fake().CallsOf(name + "(");
        return calls.empty() ? "" : calls.back();
    }

    SoundMgrRig rig;
};

// Lives outside the test because the random source is a lambda without a capture; it is changed
// between plays to choose the next draw.
std::int32_t g_rand = 0;

TEST_F(SoundInstance, PitchVariationSpreadsAroundTheAskedPitch) {
    rig.WriteFile("vary02.wav", PcmFile(std::vector<std::int16_t>(4410, 1), 44100, {VrekList(0, 0.2f)}));
    rig.WriteFile("vary15.wav", PcmFile(std::vector<std::int16_t>(4410, 1), 44100, {VrekList(0, 1.5f)}));
    const RtRandSource before = rt_SetRandSource([] { return g_rand; });
    struct Case {
        const char* file;
        std::int32_t rand;
        float pitch;
    };
    // A variation v spreads the pitch from 1 - v at draw 0 to 1 + v at 32767, so 0.2 gives 0.8 and
    // 1.2. A variation of 1.5 would give -0.5 at draw 0, and the pitch stays 1 instead, as for a
    // file with no variation.
    for (const Case& c : {Case{"vary02.wav", 0, 0.8f}, Case{"vary02.wav", 32767, 1.2f}, Case{"vary15.wav", 0, 1.0f},
                          Case{"tone.wav", 0, 1.0f}}) {
        g_rand = c.rand;
        CSoundInstance* const sound = rig.PlayClient(SoundMgrRig::Info(0, c.file));
        ASSERT_NE(sound, nullptr);
        EXPECT_NEAR(sound->GetPitch(), c.pitch, 1e-6) << c.file << " at " << c.rand;
        // Play time follows the pitch.
        EXPECT_EQ(sound->GetTotal(), static_cast<std::uint32_t>(static_cast<double>(sound->GetBuffer()->GetDuration()) /
                                                                 static_cast<double>(sound->GetPitch())));
    }
    rt_SetRandSource(before);
}

TEST_F(SoundInstance, AStartOffsetWrapsALoopAndEndsAPlainSound) {
    struct Case {
        std::uint32_t flags;
        std::uint32_t offset;
        std::uint32_t remaining;
        bool done;
    };
    // An offset is wrapped or ends the sound only when it is greater than the length of 1000: 2500
    // becomes 500 in a loop, leaving 500, and finishes a plain sound. At exactly 1000 nothing
    // remains, yet neither sound counts as done.
    const Case cases[] = {
        {PLAYSOUND_LOOP, 2500, 500, false}, {0, 2500, 0, true}, {0, 400, 600, false},
        {PLAYSOUND_LOOP, 1000, 0, false},   {0, 1000, 0, false},
    };
    for (const Case& c : cases) {
        PlaySoundInfo info = SoundMgrRig::Info(c.flags);
        ASSERT_EQ(rig.Mgr().PlaySound(info, g_pRigClientFiles->FindOrAdd("tone.wav", kClientFileSoundBuffer), nullptr,
                                      c.offset),
                  QV_OK);
        const CSoundInstance* const sound = rig.Mgr().GetPlaying(rig.Mgr().GetPlayingCount() - 1);
        EXPECT_EQ(sound->GetTotal(), 1000u);
        EXPECT_EQ(sound->GetRemaining(), c.remaining) << c.flags << " from " << c.offset;
        EXPECT_EQ(sound->IsDone(), c.done);
    }
}

TEST_F(SoundInstance, PlayTimeAdvancesAndWrapsInsideTheLoop) {
    CSoundInstance* const once = rig.PlayClient(SoundMgrRig::Info(0));
    CSoundInstance* const loop = rig.PlayClient(SoundMgrRig::Info(PLAYSOUND_LOOP));
    EXPECT_TRUE(once->AdvancePlayTime(400)) << "the first step only clears the started flag";
    EXPECT_EQ(once->GetRemaining(), 1000u);
    EXPECT_TRUE(once->AdvancePlayTime(400));
    EXPECT_EQ(once->GetRemaining(), 600u);
    // 700 ms is more than the 600 left, so the time stops at 0 rather than wrapping round below it
    // as unsigned arithmetic would.
    EXPECT_FALSE(once->AdvancePlayTime(700));
    EXPECT_EQ(once->GetRemaining(), 0u);
    loop->AdvancePlayTime(0);
    EXPECT_TRUE(loop->AdvancePlayTime(2300));
    EXPECT_EQ(loop->GetRemaining(), 700u) << "1000 - (2300 mod 1000)";
    // After EndLoop the 700 ms left are the last ones: a step of 800 now ends the sound, where it
    // would have wrapped before.
    EXPECT_EQ(loop->EndLoop(), QV_OK);
    EXPECT_FALSE(loop->AdvancePlayTime(800));
    EXPECT_EQ(once->EndLoop(), QV_ERROR);
}

TEST_F(SoundInstance, ASoundOfNoLengthEndsAtOnceWithoutDividingByZero) {
    rig.WriteFile("empty.wav", PcmFile({}));
    // Both ways are tried because a loop takes its time modulo the length, and an integer modulo
    // by zero is undefined; the offset of 250 also lies past the end of an empty sound.
    for (const std::uint32_t flags : {0u, static_cast<std::uint32_t>(PLAYSOUND_LOOP)}) {
        PlaySoundInfo info = SoundMgrRig::Info(flags, "empty.wav");
        ASSERT_EQ(rig.Mgr().PlaySound(info, g_pRigClientFiles->FindOrAdd("empty.wav", kClientFileSoundBuffer), nullptr,
                                      250),
                  QV_OK);
        CSoundInstance* const sound = rig.Mgr().GetPlaying(rig.Mgr().GetPlayingCount() - 1);
        EXPECT_EQ(sound->GetTotal(), 0u);
        EXPECT_TRUE(sound->IsDone());
        sound->AdvancePlayTime(0);
        sound->AdvancePlayTime(100);
        EXPECT_EQ(sound->GetRemaining(), 0u);
    }
}

TEST_F(SoundInstance, PausesNestAndKeepTheRemainingTime) {
    CSoundInstance* const sound = rig.PlayClient(SoundMgrRig::Info(0));
    ASSERT_EQ(sound->Start2DVoice(), QV_OK);
    EXPECT_EQ(sound->Resume(), QV_ERROR) << "nothing to resume";
    sound->AdvancePlayTime(0);
    sound->AdvancePlayTime(100);
    sound->Pause();
    EXPECT_FALSE(sound->HasVoice()) << "a paused sound gives its voice back";
    sound->Pause();
    // A paused sound counts none of this step, and true says it is not over; that is why 900 ms
    // remain below, 1000 less the 100 played before the pause.
    EXPECT_TRUE(sound->AdvancePlayTime(500));
    EXPECT_EQ(sound->Resume(), QV_OK);
    EXPECT_NE(sound->GetState() & kSoundStatePaused, 0u) << "one more resume needed";
    EXPECT_EQ(sound->Resume(), QV_OK);
    EXPECT_EQ(sound->GetState() & kSoundStatePaused, 0u);
    EXPECT_EQ(sound->GetRemaining(), 900u);
    EXPECT_EQ(sound->Resume(), QV_ERROR);
}

TEST_F(SoundInstance, AFadeMovesTheFadeVolumeOverItsSeconds) {
    CSoundInstance* const sound = rig.PlayClient(SoundMgrRig::Info(0));
    sound->SetVolume(0, 1.0f);
    // The fade runs evenly from 100 to 0 in one second, so half a second gives 50. The next step
    // brings it to 1.1 seconds, past the end, and the volume stops at the target.
    sound->AdvanceFade(0.5f);
    EXPECT_EQ(sound->GetFadeVolume(), 50);
    std::uint8_t applied = 0;
    float elapsed = 0.0f;
    sound->GetVolumeState(&applied, &elapsed);
    EXPECT_FLOAT_EQ(elapsed, 0.5f);
    sound->AdvanceFade(0.6f);
    EXPECT_EQ(sound->GetFadeVolume(), 0);
    // Comparisons with NaN are false, so a NaN length could leave a fade that never finishes; the
    // target is taken at once instead.
    sound->SetVolume(80, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(sound->GetFadeVolume(), 80) << "a fade of no usable length is immediate";
}

// One row of the volume table. master, volume and fade are percentages, classVolume is a factor
// where 1 changes nothing, and driver is the result on a scale up to 127. The name becomes part of
// the test's name, so it needs to be unique and made of letters, digits and underscores.
struct VolumeCase {
    const char* name;
    std::uint16_t master;
    std::uint8_t volume;
    std::uint8_t fade;
    float classVolume;
    bool classOn;
    std::int32_t driver;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in VolumeCase's namespace.
void PrintTo(const VolumeCase& c, std::ostream* out) { *out << c.name; }

class SoundApplyVolume : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(SoundApplyVolume, GivesTheDriverVolumeOfAllFactors) {
    const VolumeCase& c = GetParam();
    SoundMgrRig rig;
    ASSERT_EQ(rig.Init(), QV_OK);
    // Master, class and fade volume are in place before the voice starts, so the volume it gets at
    // its start already holds them.
    ASSERT_EQ(rig.Mgr().SetVolume(c.master), QV_OK);
    ASSERT_EQ(rig.Mgr().SetClassVolume(2, c.classVolume, c.classOn), QV_OK);
    PlaySoundInfo info = SoundMgrRig::Info(PLAYSOUND_CTRL_VOL);
    info.volume = c.volume;
    info.volumeClass = 2;
    CSoundInstance* const sound = rig.PlayClient(info);
    sound->SetVolume(c.fade, 0.0f);
    ASSERT_EQ(sound->Start2DVoice(), QV_OK);
    const std::string expected = ", " + std::to_string(c.driver) + ", " + std::to_string(c.driver) + ")";
    const std::string call = rig.Fake().CallsOf("Set2DVoiceVolume").back();
    EXPECT_EQ(call.substr(call.find(',')), expected) << call;
    // The applied volume leaves out fade, class and master: it stays 100 in the fade_to_ten row
    // although the driver gets 12.
    EXPECT_EQ(sound->GetAppliedVolume(), c.volume);
}

// The factors are multiplied and scaled to 127 with the fraction dropped: half gives 63.5 and so
// 63, a quarter 31.75 and so 31, a tenth 12.7 and so 12. With classOn false a master of 50 has no
// effect and the driver gets 127.
INSTANTIATE_TEST_SUITE_P(Table, SoundApplyVolume,
                         ::testing::Values(VolumeCase{"full", 100, 100, 100, 1.0f, true, 127},
                                           VolumeCase{"half_master", 50, 100, 100, 1.0f, true, 63},
                                           VolumeCase{"master_off_for_class", 50, 100, 100, 1.0f, false, 127},
                                           VolumeCase{"half_volume", 100, 50, 100, 1.0f, true, 63},
                                           VolumeCase{"quarter_class", 100, 100, 100, 0.25f, true, 31},
                                           VolumeCase{"fade_to_ten", 100, 100, 10, 1.0f, true, 12},
                                           VolumeCase{"silent", 100, 0, 100, 1.0f, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A 3D sound without a 3D voice: rear attenuation and pan from where it is.
TEST_F(SoundInstance, A3DSoundOnA2DVoiceIsQuieterBehindAndPannedToItsSide) {
    struct Case {
        const char* name;
        QVVector at;
        std::uint32_t volume;
        std::int32_t pan;
    };
    // A distance of 10 lies inside the inner radius of 50, so distance takes nothing off and the
    // 75 comes from being behind alone. Pan runs from 0 on the left through 64 to 128 on the
    // right.
    const Case cases[] = {
        {"ahead", {0, 0, 10}, 100, 64},  {"behind", {0, 0, -10}, 75, 64},
        {"right", {10, 0, 0}, 100, 128}, {"left", {-10, 0, 0}, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaySoundInfo info = SoundMgrRig::Info(PLAYSOUND_3D);
        info.position = c.at;
        info.outerRadius = 100.0f;
        info.innerRadius = 50.0f;
        CSoundInstance* const sound = rig.PlayClient(info);
        ASSERT_EQ(sound->Start2DVoice(), QV_OK);
        // Forgets the calls made while the voice started, so what follows is the work of Update
        // alone.
        rig.Fake().ClearCalls();
        sound->Update(10);
        EXPECT_EQ(sound->GetAppliedVolume(), c.volume);
        if (c.volume != 100) {
            const std::string driver = std::to_string(c.volume * 127 / 100);
            EXPECT_EQ(Last("Set2DVoiceVolume").substr(Last("Set2DVoiceVolume").find(',')),
                      ", " + driver + ", " + driver + ")");
        }
        if (c.pan != 64) {
            EXPECT_EQ(Last("Set2DVoicePan").substr(Last("Set2DVoicePan").find(',')), ", " + std::to_string(c.pan) + ")");
        } else {
            EXPECT_EQ(rig.Fake().CountOf("Set2DVoicePan"), 0u) << "the centre was set at the start";
        }
        EXPECT_EQ(sound->GetPan(), c.pan);
        rig.Mgr().RemoveInstance(sound);
    }
}

TEST_F(SoundInstance, AnAmbientSoundFallsOffBetweenItsRadii) {
    struct Case {
        float distance;
        std::uint32_t volume;
    };
    // Volume falls in a straight line from the inner radius to the outer: at 50 of 100 half is
    // left, at 100 nothing, and at 150 it stays 0 and does not go negative.
    for (const Case& c : {Case{0.0f, 100}, Case{50.0f, 50}, Case{100.0f, 0}, Case{150.0f, 0}}) {
        PlaySoundInfo info = SoundMgrRig::Info(PLAYSOUND_AMBIENT);
        info.position = {c.distance, 0.0f, 0.0f};
        info.innerRadius = 0.0f;
        info.outerRadius = 100.0f;
        CSoundInstance* const sound = rig.PlayClient(info);
        ASSERT_EQ(sound->Start2DVoice(), QV_OK);
        sound->Update(10);
        EXPECT_EQ(sound->GetAppliedVolume(), c.volume) << c.distance;
        EXPECT_EQ(sound->GetPan(), 64) << "no direction";
        rig.Mgr().RemoveInstance(sound);
    }
}

TEST_F(SoundInstance, RadiiTheWrongWayRoundGiveFullVolumeInsideTheOuter) {
    // The outer radius of 30 alone decides: 20 is inside and gets full volume, 40 is outside and
    // gets none although it is well within the inner radius of 80.
    for (const float distance : {20.0f, 40.0f}) {
        PlaySoundInfo info = SoundMgrRig::Info(PLAYSOUND_AMBIENT);
        info.position = {distance, 0.0f, 0.0f};
        info.innerRadius = 80.0f;
        info.outerRadius = 30.0f;
        CSoundInstance* const sound = rig.PlayClient(info);
        ASSERT_EQ(sound->Start2DVoice(), QV_OK);
        sound->Update(10);
        EXPECT_EQ(sound->GetAppliedVolume(), distance < 30.0f ? 100u : 0u) << distance;
        rig.Mgr().RemoveInstance(sound);
    }
}

TEST_F(SoundInstance, ALocalSoundIsAlwaysCentredAndAudibleWithVolume) {
    PlaySoundInfo info = SoundMgrRig::Info(PLAYSOUND_CTRL_VOL);
    info.volume = 30;
    CSoundInstance* const sound = rig.PlayClient(info);
    EXPECT_EQ(sound->GetKind(), kSoundKindLocal);
    EXPECT_NE(sound->GetState() & kSoundStateAudible, 0u);
    ASSERT_EQ(sound->Start2DVoice(), QV_OK);
    const QVVector far{500.0f, 0.0f, 0.0f};
    ASSERT_EQ(rig.Mgr().SetListener(false, &far, nullptr, true), QV_OK);
    sound->UpdateAudibility(far);
    sound->Update(10);
    EXPECT_EQ(sound->GetPan(), 64);
    EXPECT_NE(sound->GetState() & kSoundStateAudible, 0u);
    EXPECT_EQ(Last("Set2DVoicePan").substr(Last("Set2DVoicePan").find(',')), ", 64)");
}

TEST_F(SoundInstance, AVoiceStartsAtThePlayPositionInTheSoundsOwnTime) {
    PlaySoundInfo info = SoundMgrRig::Info(PLAYSOUND_CTRL_PITCH);
    info.pitch = 2.0f;
    CSoundInstance* const sound = rig.PlayClient(info);
    EXPECT_EQ(sound->GetTotal(), 500u);
    sound->AdvancePlayTime(0);
    sound->AdvancePlayTime(100);
    ASSERT_EQ(sound->Start2DVoice(), QV_OK);
    // Cuts out the five characters before the last comma, the sample rate: 44100 at pitch 2 is
    // loaded as 88200. The same pitch halves the play time from 1000 to 500 ms.
    EXPECT_EQ(Last("Load2DVoicePcm").substr(Last("Load2DVoicePcm").rfind(',') - 5), "88200, 0)");
    ASSERT_EQ(sound->StartVoice(), QV_OK);
    EXPECT_EQ(Last("Set2DVoiceOffset").substr(Last("Set2DVoiceOffset").find(',')), ", 200)")
        << "100 ms of play at pitch 2 is 200 ms of the sound";
    EXPECT_NE(sound->GetState() & kSoundStateVoiceStarted, 0u);
}

TEST_F(SoundInstance, VoicesGoBackToTheirRingsAndA3DVoiceKeepsItsBuffer) {
    PlaySoundInfo info = SoundMgrRig::Info(PLAYSOUND_3D);
    info.position = {0.0f, 0.0f, 10.0f};
    CSoundInstance* const first = rig.PlayClient(info);
    const std::uint32_t free3D = rig.Mgr().GetFree3DVoiceCount();
    ASSERT_EQ(first->Start3DVoice(), QV_OK);
    EXPECT_EQ(rig.Mgr().GetFree3DVoiceCount(), free3D - 1);
    const HQVSound3D voice = first->GetVoice3D();
    first->ReleaseVoice(true);
    EXPECT_EQ(rig.Mgr().GetFree3DVoiceCount(), free3D);
    // Cleared here so that the count of loads covers the second sound only; both play the same
    // file and so share one buffer.
    rig.Fake().ClearCalls();
    CSoundInstance* const second = rig.PlayClient(info);
    ASSERT_EQ(second->Start3DVoice(), QV_OK);
    EXPECT_EQ(second->GetVoice3D(), voice) << "the voice that holds the buffer's data";
    EXPECT_EQ(rig.Fake().CountOf("Load3DVoicePcm"), 0u) << "nothing loaded again";
}

TEST_F(SoundInstance, AMovingSoundTravelsByItsVelocityAndCarriesDoppler) {
    PlaySoundInfo info = SoundMgrRig::Info(PLAYSOUND_3D | PLAYSOUND_MOVING);
    info.position = {0.0f, 0.0f, 10.0f};
    info.velocity = {10.0f, 0.0f, 0.0f};
    info.dopplerFactor = 2.0f;
    auto* const sound = static_cast<C3DSoundInstance*>(rig.PlayClient(info));
    ASSERT_EQ(sound->Start3DVoice(), QV_OK);
    // A frame of 0.1 seconds matches the 100 ms step below, so 10 units a second move the sound by
    // 1.
    rig.frameSeconds = 0.1f;
    rig.Fake().ClearCalls();
    sound->Update(100);
    EXPECT_FLOAT_EQ(sound->GetPosition().x, 1.0f);
    // The Doppler factor of 2 goes into the driver's velocity only, 10 to 20; the sound's own
    // velocity stays 10.
    EXPECT_EQ(sound->GetVelocity().x, 10.0f);
    const std::string velocity = Last("SetVelocity");
    EXPECT_EQ(velocity.substr(velocity.find(',')), ", 20, 0, 0)") << "velocity x distance factor x Doppler factor";
    EXPECT_NE(Last("SetPosition").find(", 1, 0, 10)"), std::string::npos) << "relative to the listener";
}

TEST_F(SoundInstance, AStreamedFileStreamsFromItsDiskFile) {
    rig.WriteFile("music.wav", PcmFile(std::vector<std::int16_t>(4410, 9), 44100, {VrekList(kSoundFlagStreamed, 0.0f)}));
    CSoundInstance* const sound = rig.PlayClient(SoundMgrRig::Info(PLAYSOUND_LOOP, "music.wav"));
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(sound->GetBuffer()->IsStreamed());
    EXPECT_FALSE(sound->GetBuffer()->HasData()) << "nothing kept in memory";
    EXPECT_EQ(sound->Start3DVoice(), QV_ERROR) << "streams take no 3D voice";
    // StartStream opens the file and sets loop and rate, but playing begins only with StartVoice;
    // removing the instance closes the stream.
    ASSERT_EQ(sound->StartStream(), QV_OK);
    const std::string open = Last("OpenStream");
    EXPECT_NE(open.find(rig.folder.Disk("content/music.wav")), std::string::npos) << open;
    EXPECT_EQ(rig.Fake().CountOf("SetStreamLoop(t"), 1u);
    EXPECT_NE(Last("SetStreamRate").find(", 44100)"), std::string::npos);
    ASSERT_EQ(sound->StartVoice(), QV_OK);
    EXPECT_EQ(rig.Fake().CountOf("StartStream"), 1u);
    ASSERT_EQ(rig.Mgr().RemoveInstance(sound), QV_OK);
    EXPECT_EQ(rig.Fake().CountOf("CloseStream"), 1u);
}

TEST_F(SoundInstance, DeferredDriverBuffersAreMadeOnceAndFreedBeforeTheDriverGoes) {
    const std::int32_t before = cv::SoundUseLocDeferBuffers;
    cv::SoundUseLocDeferBuffers = 1;
    CSoundInstance* const first = rig.PlayClient(SoundMgrRig::Info(0));
    CSoundInstance* const second = rig.PlayClient(SoundMgrRig::Info(0));
    // Both sounds share one file, so one driver buffer serves the two starts and no data is loaded
    // into a voice directly.
    ASSERT_EQ(first->Start2DVoice(), QV_OK);
    ASSERT_EQ(second->Start2DVoice(), QV_OK);
    EXPECT_EQ(rig.Fake().CountOf("Make2DBuffer"), 1u);
    EXPECT_EQ(rig.Fake().CountOf("Bind2DBuffer"), 1u);
    EXPECT_EQ(rig.Fake().CountOf("Load2DVoicePcm"), 0u);
    // Shut down by hand while the recording can still be read, to compare the order: a buffer has
    // to be freed while its driver is still there.
    rig.Mgr().TermSound(true);
    cv::SoundUseLocDeferBuffers = before;
    const auto calls = rig.Fake().Calls();
    const auto freed = std::find_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("FreeBuffer", 0) == 0; });
    const auto shut = std::find(calls.begin(), calls.end(), "Shutdown()");
    ASSERT_NE(freed, calls.end());
    EXPECT_LT(freed - calls.begin(), shut - calls.begin());
}

TEST_F(SoundInstance, AVoiceNeverTakesAGoneBuffersDataForANewOnesInItsPlace) {
    rig.WriteFile("other.wav", PcmFile(std::vector<std::int16_t>(4410, -7)));
    PlaySoundInfo info = SoundMgrRig::Info(PLAYSOUND_3D);
    CSoundInstance* const first = rig.PlayClient(info);
    ASSERT_EQ(first->Start3DVoice(), QV_OK);
    // Kept only to compare the address later; the buffer has gone back to the pool by then and
    // must not be read through this pointer.
    CSoundBuffer* const gone = first->GetBuffer();
    ASSERT_EQ(rig.Mgr().RemoveInstance(first), QV_OK);
    // The resource lets go of its data: the buffer goes back to the pool.
    CResource* const resource = GetResourceMgr().FindResource("tone.wav");
    ASSERT_NE(resource, nullptr);
    while (resource->GetLoadCount() > 0) GetResourceMgr().UnloadResource(resource);
    resource->Release();
    rig.Fake().ClearCalls();
    CSoundInstance* const second = rig.PlayClient(SoundMgrRig::Info(PLAYSOUND_3D, "other.wav"));
    // Without the same element at the same address the test would prove nothing: a voice that
    // remembered its data by address alone would take the new buffer for the old one.
    ASSERT_EQ(second->GetBuffer(), gone) << "the pool hands out the same element";
    ASSERT_EQ(second->Start3DVoice(), QV_OK);
    EXPECT_EQ(rig.Fake().CountOf("Load3DVoicePcm"), 1u) << "the new file is loaded";
}

}  // namespace
