// What the server's tracker records do to a playing sound, and the client
// interface's sound queries.
#include <gtest/gtest.h>

#include "sound/queries/sound_queries.h"
#include "sound/server_sounds/tracker_sounds.h"
#include "support/print_capture.h"
#include "support/sound_mgr_rig.h"

using namespace sound_test;

namespace {

// Plays sounds the way the server does, under an object id, and applies tracker changes and
// removals to them; a second fixture built on this one asks the client interface's sound queries.
// Tracker calls take the sound as an untyped item, while queries take a handle made from the
// instance's address. The rig supplies the manager, the driver clock and the table of object ids
// that both groups check against. Play times are moved by setting the driver's clock and then
// calling AdvancePlayTime.
class ServerSounds : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(rig.Init(), QV_OK); }

    CSoundInstance* PlayServer(std::uint32_t flags, std::uint16_t id) {
        // The id stands in for a returned handle: PlaySound gives only a result code, so the
        // instance is looked up by the same id afterwards.
        PlaySoundInfo info = SoundMgrRig::Info(flags);
        info.handle = id;
        // EXPECT is used because an ASSERT needs a function returning void; callers check the
        // pointer where it matters.
        EXPECT_EQ(rig.Mgr().PlaySound(info, g_pRigClientFiles->FindOrAdd("tone.wav", kClientFileSoundBuffer), nullptr, 0),
                  QV_OK);
        return rig.Mgr().FindInstance(id, false);
    }

    SoundMgrRig rig;
};

TEST_F(ServerSounds, ChangesMoveEndLoopMarkAndFade) {
    CSoundInstance* const sound = PlayServer(PLAYSOUND_AMBIENT | PLAYSOUND_LOOP, 12);
    ASSERT_NE(sound, nullptr);
    SoundTrackerChange change;
    change.hasPosition = true;
    change.position = {1.0f, 2.0f, 3.0f};
    change.hasVolume = true;
    change.volume = 20;
    change.fadeSeconds = 2.0f;
    EXPECT_TRUE(snd_ApplyTrackerChange(sound, change));
    EXPECT_EQ(sound->GetPosition().y, 2.0f);
    // Half of the 2 second fade from 100 to 20: 100 - 80 * 0.5 = 60.
    sound->AdvanceFade(1.0f);
    EXPECT_EQ(sound->GetFadeVolume(), 60);
    // Starts from an empty change so that the position and the fade are not applied a second time.
    change = SoundTrackerChange{};
    // A loop change without endLoop only sets the finish mark. With endLoop added below, the loop
    // itself is ended.
    change.loopChange = true;
    EXPECT_TRUE(snd_ApplyTrackerChange(sound, change));
    EXPECT_TRUE(sound->HasFinishMark());
    change.endLoop = true;
    EXPECT_TRUE(snd_ApplyTrackerChange(sound, change));
    EXPECT_NE(sound->GetState() & kSoundStateLoopEnded, 0u);
}

TEST_F(ServerSounds, RemovalsGoAtOnceOrLetALoopPlayOut) {
    CSoundInstance* const cut = PlayServer(PLAYSOUND_AMBIENT | PLAYSOUND_LOOP, 1);
    CSoundInstance* const fading = PlayServer(PLAYSOUND_AMBIENT | PLAYSOUND_LOOP, 2);
    CSoundInstance* const once = PlayServer(PLAYSOUND_AMBIENT, 3);
    EXPECT_TRUE(snd_RemoveTrackerSound(cut, false));
    // The second argument asks for a gentle end. A looping sound then stays in the list with its
    // loop ended, keeping its object id until it has played out.
    EXPECT_TRUE(snd_RemoveTrackerSound(fading, true));
    // The same request for a sound that does not loop removes it at once, as there is no loop to
    // play out.
    EXPECT_TRUE(snd_RemoveTrackerSound(once, true));
    ASSERT_EQ(rig.Mgr().GetPlayingCount(), 1u);
    EXPECT_EQ(rig.Mgr().GetPlaying(0), fading);
    EXPECT_NE(fading->GetState() & kSoundStateLoopEnded, 0u);
    EXPECT_EQ(rig.objectIds.count(1), 0u);
    EXPECT_EQ(rig.objectIds.count(2), 1u);
}

TEST_F(ServerSounds, StaleAndNullItemsAreLeftAlone) {
    CSoundInstance* const sound = PlayServer(PLAYSOUND_3D, 5);
    // From here on the pointer is only an address. Like the address of the int below, it must be
    // recognised as no playing sound without being read as one.
    ASSERT_EQ(rig.Mgr().RemoveInstance(sound), QV_OK);
    SoundTrackerChange change;
    change.loopChange = true;
    int other = 0;
    for (void* item : {static_cast<void*>(sound), static_cast<void*>(&other), static_cast<void*>(nullptr)}) {
        // Both calls still answer true for an item that is not playing, so a stale record is not
        // reported as a failure.
        EXPECT_TRUE(snd_ApplyTrackerChange(item, change));
        EXPECT_TRUE(snd_RemoveTrackerSound(item, false));
    }
    CSoundInstance* const client = rig.PlayClient(SoundMgrRig::Info(PLAYSOUND_GETHANDLE));
    EXPECT_TRUE(snd_RemoveTrackerSound(client, false));
    EXPECT_EQ(rig.Mgr().GetPlayingCount(), 1u) << "a client sound is no tracker's";
}

TEST_F(ServerSounds, AServerSoundUnderAnIdInUseReplacesNothingItDoesNotOwn) {
    CSoundInstance* const first = PlayServer(PLAYSOUND_3D, 8);
    // The address of the rig is just a pointer different from the sound's; removal has to compare
    // before it clears the entry.
    rig.objectIds[8] = &rig;  // the id went to something else meanwhile
    ASSERT_EQ(rig.Mgr().RemoveInstance(first), QV_OK);
    EXPECT_EQ(rig.objectIds.at(8), &rig) << "only its own entry is cleared";
}

class SoundQueries : public ServerSounds {};

TEST_F(SoundQueries, PositionTimerAndDataOfAPlayingClientSound) {
    CSoundInstance* const sound = rig.PlayClient(SoundMgrRig::Info(0));
    const auto h = reinterpret_cast<HQVSoundHandle>(sound);
    // Values other than 0 show that a refused query leaves the outputs untouched.
    std::uint32_t elapsed = 1;
    std::uint32_t total = 1;
    float seconds = -1.0f;
    EXPECT_EQ(snd_GetSoundPosition(h, &elapsed, &total), 2u) << "no voice yet";
    EXPECT_EQ(snd_GetSoundTimer(h, &seconds), 2u);
    EXPECT_EQ(elapsed, 1u);
    ASSERT_EQ(sound->Start2DVoice(), QV_OK);
    ASSERT_EQ(sound->StartVoice(), QV_OK);
    // Called once with the clock unmoved, so the next call measures exactly the 250 ms set in
    // between.
    sound->AdvancePlayTime(0);
    // A started voice's play time follows the driver's clock.
    rig.Script().time = 250;
    sound->AdvancePlayTime(0);
    EXPECT_EQ(snd_GetSoundPosition(h, &elapsed, &total), QV_OK);
    // 250 * 44100 / 1000 = 11025 samples of one channel.
    EXPECT_EQ(elapsed, 250u * 44100u / 1000u);
    // 88200 / 16 drops the half and gives 5512, times 8 is 44096. Multiplying first would give
    // 44100, so the order of the operations is part of the result.
    EXPECT_EQ(total, 88200u / 16u * 8u) << "bytes over bits first";
    EXPECT_EQ(snd_GetSoundTimer(h, &seconds), QV_OK);
    EXPECT_FLOAT_EQ(seconds, 0.25f);
    const std::int16_t* samples16 = nullptr;
    // Points at something on purpose: for 16-bit data the call must set the 8-bit pointer to null,
    // not just leave it.
    const std::uint8_t* samples8 = reinterpret_cast<const std::uint8_t*>(&seconds);
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
    EXPECT_EQ(snd_GetSoundData(h, &samples16, &samples8, &rate, &channels), QV_OK);
    ASSERT_NE(samples16, nullptr);
    EXPECT_EQ(samples8, nullptr);
    EXPECT_EQ(samples16[100], 1000);
    EXPECT_EQ(rate, 44100u);
    EXPECT_EQ(channels, 1u);
    EXPECT_EQ(snd_IsDone(h), 0u);
}

TEST_F(SoundQueries, PositionPastThirtyTwoBitsOfMillisecondSamplesStaysRight) {
    // A minute of 44.1 kHz stereo.
    rig.WriteFile("minute.wav", wave_Write(wave_Pcm16(std::vector<std::int16_t>(60 * 44100 * 2, 100), 2, 44100)));
    CSoundInstance* const sound = rig.PlayClient(SoundMgrRig::Info(0, "minute.wav"));
    ASSERT_NE(sound, nullptr);
    ASSERT_EQ(sound->Start2DVoice(), QV_OK);
    ASSERT_EQ(sound->StartVoice(), QV_OK);
    sound->AdvancePlayTime(0);
    // 59 s x 2 x 44100 passes 32 bits before the division by 1000.
    rig.Script().time = 59000;
    sound->AdvancePlayTime(0);
    std::uint32_t elapsed = 0;
    EXPECT_EQ(snd_GetSoundPosition(reinterpret_cast<HQVSoundHandle>(sound), &elapsed, nullptr), QV_OK);
    // 59000 * 2 * 44100 = 5203800000, divided by 1000. Kept in 32 bits the product would wrap to
    // 908832704 and give 908832. Both channels are counted, and the total may be asked for as
    // null.
    EXPECT_EQ(elapsed, 5203800u);
}

TEST_F(SoundQueries, UnknownSoundsAreRefusedWithTheirReports) {
    // A server's sound is playing but is not a client sound, so the client queries must refuse its
    // handle.
    CSoundInstance* const server = PlayServer(PLAYSOUND_3D, 4);
    const auto h = reinterpret_cast<HQVSoundHandle>(server);
    PrintCapture prints;
    float seconds = 0.0f;
    EXPECT_EQ(snd_GetSoundTimer(h, &seconds), QV_INVALIDPARAMS);
    EXPECT_EQ(snd_GetSoundData(nullptr, nullptr, nullptr, nullptr, nullptr), QV_INVALIDPARAMS);
    EXPECT_EQ(snd_GetSoundPosition(h, nullptr, nullptr), QV_INVALIDPARAMS);
    // A sound the query does not know counts as done, so a caller waiting for its end does not
    // wait forever.
    EXPECT_EQ(snd_IsDone(h), 1u);
    EXPECT_TRUE(prints.Contains("QV ERROR: GetSoundTimer returned QV_INVALIDPARAMS"));
    // The data query reports itself as GetSoundStructures, so the text differs from the function's
    // name.
    EXPECT_TRUE(prints.Contains("QV ERROR: GetSoundStructures returned QV_INVALIDPARAMS"));
    rig.clientManager = false;
    EXPECT_EQ(snd_GetSoundTimer(h, &seconds), QV_OK) << "without a client manager nothing is asked";
}

TEST_F(SoundQueries, TheListenerComesBackAsPositionAndRotation) {
    const QVVector at{1.0f, 2.0f, 3.0f};
    // A quarter turn about the y axis: the sine and cosine of 45 degrees are both 0.7071.
    const QVRotation turned{0.0f, 0.70710677f, 0.0f, 0.70710677f};
    ASSERT_EQ(rig.Mgr().SetListener(false, &at, &turned, true), QV_OK);
    // Starts as true, so the false read later must have been written by the call.
    bool follow = true;
    QVVector where;
    QVRotation rotation;
    EXPECT_EQ(snd_GetListener(&follow, &where, &rotation), QV_OK);
    EXPECT_FALSE(follow);
    EXPECT_EQ(where.z, 3.0f);
    // Compared with a tolerance, since the rotation may come back with rounding.
    EXPECT_NEAR(rotation.y, turned.y, 1e-5f);
    EXPECT_NEAR(rotation.w, turned.w, 1e-5f);
    // Turning about y leaves the up direction as it was.
    EXPECT_NEAR(rig.Mgr().GetListenerUp().y, 1.0f, 1e-5f);
    // Each output is optional, and asking for none is still a success.
    EXPECT_EQ(snd_GetListener(nullptr, nullptr, nullptr), QV_OK);
}

TEST_F(SoundQueries, ShowPlayingSoundsGoesThroughTheInterface) {
    ASSERT_NE(rig.PlayClient(SoundMgrRig::Info(0)), nullptr);
    // Begins after the sound is played, so only what the listing prints is captured. The whole
    // output must be this one line.
    PrintCapture prints;
    snd_ShowPlayingSounds();
    EXPECT_EQ(prints.Lines(), std::vector<std::string>{"Playing Sound: tone.wav -- no voice"});
}

}  // namespace
