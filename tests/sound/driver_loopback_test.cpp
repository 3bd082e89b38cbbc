// What the driver's voices sound like: each case plays on the loopback
// output and measures what comes out.
#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <string>

#include "support/loopback_rig.h"
#include "tools/wave/wave_writer.h"

using namespace sound_test;

namespace {

// Plays voices through a LoopbackRig and measures the frames it renders. Each row of kCases sets
// up a voice, starts it, asks Render for some milliseconds and checks level, frequency, position
// or status; DriverLoopback runs every row on a new rig. Time moves by what is rendered, so
// results do not depend on the machine's speed. Output is interleaved stereo, with the left side
// at even indexes. Voice settings are made before the start, so that the first rendered frame
// already has them.
constexpr int kQuiet = 64;

std::vector<std::int16_t> Tone(std::uint32_t ms, double frequency = 1000.0, double amplitude = 0.5) {
    return wave_Tone(frequency, kRate, ms * kRate / 1000, amplitude);
}

// Frames into a rendering, past the mixer's first update.
constexpr std::size_t kSettled = 441;

struct LoopbackCase {
    const char* name;
    std::function<void(LoopbackRig&)> run;
};

// Lets GoogleTest print the row's name; the function object beside it has no readable form.
void PrintTo(const LoopbackCase& c, std::ostream* out) { *out << c.name; }


// Of the last argument only the sign counts: positive expects the left side alone, negative the
// right alone, zero both alike.
void PanCase(LoopbackRig& rig, std::int32_t pan, double expectLeftMinusRightDb) {
    const auto tone = Tone(300);
    HQVSound2D voice = rig.Voice2D(tone, pan);
    rig.Driver().Start2DVoice(voice);
    const Frames out = rig.Render(200);
    const double left = Rms(out, 0, kSettled);
    const double right = Rms(out, 1, kSettled);
    if (expectLeftMinusRightDb > 0) {
        EXPECT_GT(left, 10000.0);
        // A thousandth of the other side's level is 60 dB below it.
        EXPECT_LT(right, left * 0.001) << "the right side should be silent";
    } else if (expectLeftMinusRightDb < 0) {
        EXPECT_GT(right, 10000.0);
        EXPECT_LT(left, right * 0.001) << "the left side should be silent";
    } else {
        EXPECT_NEAR(Db(left / right), 0.0, 0.1);
        // The ratio alone would also pass for two nearly silent sides, so a minimum level is
        // needed too.
        EXPECT_GT(left, 5000.0);
    }
}

// The tone is longer than the rendering, so its end does not lower the level measured.
double VoiceRms(LoopbackRig& rig, std::int32_t volume) {
    HQVSound2D voice = rig.Voice2D(Tone(300), 64, volume);
    rig.Driver().Start2DVoice(voice);
    const Frames out = rig.Render(200);
    rig.Driver().Release2DVoice(voice);
    // Renders a little after the release, so that nothing of this voice is left in the next
    // measurement.
    rig.Render(20);
    return Rms(out, 0, kSettled);
}

// Measures one side for a 3D voice at a given place, 0 being left and 1 right. Comparing sides
// takes two calls, each with a new voice.
double Voice3DRms(LoopbackRig& rig, const QVVector& at, int channel, float occlusion) {
    HQVSound3D voice = rig.Voice3D(Tone(300), at);
    rig.Driver().Set3DVoiceOcclusion(voice, occlusion, 0.0f);
    rig.Driver().Start3DVoice(voice);
    const Frames out = rig.Render(200);
    rig.Driver().Release3DVoice(voice);
    rig.Render(20);
    return Rms(out, channel, kSettled);
}

const LoopbackCase kCases[] = {
    {"Pan0IsTheLeftOnly", [](LoopbackRig& rig) { PanCase(rig, 0, +1); }},
    {"Pan64IsEqual", [](LoopbackRig& rig) { PanCase(rig, 64, 0); }},
    {"Pan128IsTheRightOnly", [](LoopbackRig& rig) { PanCase(rig, 128, -1); }},
    {"Volume64IsSixDecibelsBelow127",
     [](LoopbackRig& rig) {
         const double full = VoiceRms(rig, 127);
         const double half = VoiceRms(rig, 64);
         // Volume is linear in amplitude: 20 * log10(64 / 127) is -5.95 dB.
         EXPECT_NEAR(Db(half / full), -5.95, 0.2);
     }},
    {"DoubleRateGivesTwiceTheFrequencyInHalfTheTime",
     [](LoopbackRig& rig) {
         const auto tone = Tone(200);
         HQVSound2D voice = rig.Voice2D(tone, 0);
         rig.Driver().Set2DVoiceRate(voice, kRate * 2);
         rig.Driver().Start2DVoice(voice);
         const Frames out = rig.Render(300);
         // At double rate the 8820 frames last 4410, so a window up to 4000 stays inside the tone.
         EXPECT_NEAR(Frequency(out, 0, kRate, 0, 4000), 2000.0, 10.0);
         // 200 ms of sound played in 100 ms.
         EXPECT_NEAR(static_cast<double>(EndOfLoud(out, 0, kQuiet)), tone.size() / 2.0, 30.0);
     }},
    {"LoopBlockRepeatsExactlyItsRegion",
     [](LoopbackRig& rig) {
         const auto ramp = Ramp(3000);
         HQVSound2D voice = rig.Voice2D(ramp, 0);
         // Frames 1000 to 2000, in bytes of the 16-bit samples.
         rig.Driver().Set2DVoiceLoopBlock(voice, 2000, 4000, true);
         rig.Driver().Set2DVoiceLoop(voice, true);
         rig.Driver().Start2DVoice(voice);
         // 150 ms gives 6615 frames, enough for the 6000 compared.
         const Frames out = rig.Render(150);
         for (std::size_t i = 0; i < 6000; ++i) {
             // The first pass plays from the sound's start up to the region's end, and after that
             // only the region repeats: frame 2000 comes from 1000 again, and frame 3500 from 1000
             // + 1500 % 1000 = 1500.
             const std::size_t source = i < 2000 ? i : 1000 + (i - 2000) % 1000;
             ASSERT_NEAR(out[i * 2], ramp[source], 2) << "frame " << i;
         }
     }},
    {"StartPositionMidSound",
     [](LoopbackRig& rig) {
         const auto ramp = Ramp(6000);
         HQVSound2D voice = rig.Voice2D(ramp, 0);
         rig.Driver().Set2DVoiceOffset(voice, 50);
         rig.Driver().Start2DVoice(voice);
         const Frames out = rig.Render(50);
         // 50 ms in is frame 2205. The mixer fades a voice started mid-way
         // in over its first chunk (1024 frames); after that it is exact.
         for (std::size_t i = 1024; i < 1124; ++i) ASSERT_NEAR(out[i * 2], ramp[2205 + i], 2) << "frame " << i;
     }},
    {"StatusIsTwoOnlyWhilePlaying",
     [](LoopbackRig& rig) {
         HQVSound2D voice = rig.Voice2D(Tone(50));
         snddrv::CSoundSys& driver = rig.Driver();
         // A voice that has not been started yet reports the same status as one that has played to
         // its end.
         EXPECT_EQ(driver.Get2DVoiceStatus(voice), kQVSoundStatusDone);
         driver.Start2DVoice(voice);
         EXPECT_EQ(driver.Get2DVoiceStatus(voice), kQVSoundStatusPlaying);
         rig.Render(20);
         driver.Stop2DVoice(voice);
         EXPECT_EQ(driver.Get2DVoiceStatus(voice), kQVSoundStatusStopped);
         driver.Start2DVoice(voice);
         EXPECT_EQ(driver.Get2DVoiceStatus(voice), kQVSoundStatusPlaying);
         // 60 ms is more than the whole sound, so the voice ends whether it went on from the stop
         // or began again.
         rig.Render(60);
         EXPECT_EQ(driver.Get2DVoiceStatus(voice), kQVSoundStatusDone);
         EXPECT_EQ(driver.Get2DVoiceStatus(nullptr), kQVSoundStatusNone);
     }},
    {"ThreeDVoiceToTheRightIsLouderRight",
     [](LoopbackRig& rig) {
         const double left = Voice3DRms(rig, {10, 0, 0}, 0, 0.0f);
         const double right = Voice3DRms(rig, {10, 0, 0}, 1, 0.0f);
         // 30 dB means the right side has more than 31 times the amplitude of the left.
         EXPECT_GT(Db(right / left), 30.0);
     }},
    {"ThreeDVoiceFollowsTheListenersTurn",
     [](LoopbackRig& rig) {
         // Facing +x, a sound at +z is on the left.
         rig.Driver().SetOrientation(rig.Listener(), 1, 0, 0, 0, 1, 0);
         // With the default facing this place is straight ahead, so a difference between the sides
         // can come only from the turn.
         const double left = Voice3DRms(rig, {0, 0, 10}, 0, 0.0f);
         const double right = Voice3DRms(rig, {0, 0, 10}, 1, 0.0f);
         EXPECT_GT(Db(left / right), 30.0);
     }},
    {"ApproachingVoiceIsRaisedByDoppler",
     [](LoopbackRig& rig) {
         HQVSound3D voice = rig.Voice3D(Tone(400), {0, 0, 50});
         // A tenth of the speed of sound, straight at the listener.
         rig.Driver().SetVelocity(voice, 0, 0, -34.33f);
         rig.Driver().Start3DVoice(voice);
         const Frames out = rig.Render(200);
         // For a source coming closer the pitch is f / (1 - v / c): 1000 / 0.9 is about 1111 Hz.
         EXPECT_NEAR(Frequency(out, 0, kRate, kSettled), 1000.0 / 0.9, 5.0);
     }},
    {"OcclusionOfMinus2000IsTwentyDecibelsLower",
     [](LoopbackRig& rig) {
         const double open = Voice3DRms(rig, {0, 0, 10}, 0, 0.0f);
         const double occluded = Voice3DRms(rig, {0, 0, 10}, 0, -2000.0f);
         // Occlusion counts in hundredths of a decibel, so -2000 leaves a tenth of the amplitude.
         // Both voices stand at the same place, so distance cancels out.
         EXPECT_NEAR(Db(occluded / open), -20.0, 0.5);
     }},
    {"OutputPauseIsSilentAndResumeContinues",
     [](LoopbackRig& rig) {
         const auto ramp = Ramp(8000);
         HQVSound2D voice = rig.Voice2D(ramp, 0);
         rig.Driver().Start2DVoice(voice);
         rig.Render(10);
         const std::uint32_t before = rig.Driver().GetTime();
         ASSERT_TRUE(rig.Driver().PauseOutput(rig.Output()));
         EXPECT_TRUE(AllSilent(rig.Render(30)));
         // The clock is the time rendered, silent or not.
         EXPECT_EQ(rig.Driver().GetTime(), before + 30);
         // Pausing the output does not change the state of its voices.
         EXPECT_EQ(rig.Driver().Get2DVoiceStatus(voice), kQVSoundStatusPlaying);
         ASSERT_TRUE(rig.Driver().ResumeOutput(rig.Output()));
         const Frames out = rig.Render(10);
         // The 10 ms before the pause used 441 frames, and the sound must go on from there. Had it
         // run on through the 30 silent milliseconds, it would be 1323 frames further.
         for (std::size_t i = 0; i < 100; ++i) ASSERT_NEAR(out[i * 2], ramp[441 + i], 2) << "frame " << i;
     }},
};

class DriverLoopback : public ::testing::TestWithParam<LoopbackCase> {};

TEST_P(DriverLoopback, MeasuresAsExpected) {
    // A new rig for each row keeps a turned listener or a paused output from reaching the next
    // one.
    LoopbackRig rig;
    ASSERT_TRUE(rig.Ok());
    GetParam().run(rig);
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Voices, DriverLoopback, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LoopbackCase>& info) { return info.param.name; });

}  // namespace
