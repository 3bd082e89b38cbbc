// The driver's reverbs through its loopback output: the listener's
// environment and the secondary reverbs, as heard after a short burst.
#include <gtest/gtest.h>

#include <cmath>

#include "modules/sound_driver/reverb_mapping.h"
#include "support/loopback_rig.h"

using namespace sound_test;

namespace {

// 20 ms of a 500 Hz tone, then nothing.
std::vector<std::int16_t> Burst() {
    // At 500 Hz these 20 ms hold ten whole periods, so the tone ends near zero and the cut adds no
    // click to the tail that the tests measure.
    std::vector<std::int16_t> samples(kRate / 50);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(12000.0 * std::sin(2.0 * 3.14159265358979 * 500.0 * i / kRate));
    }
    return samples;
}

constexpr std::size_t FrameAt(std::uint32_t ms) { return std::size_t{ms} * kRate / 1000; }

// Marks in changeMask the fields that the driver is to take; a field set without its bit is passed
// over, as the mapping test shows for decayTime.
QVSoundReverbParams Params(std::uint32_t mask) {
    QVSoundReverbParams params;
    params.changeMask = mask;
    return params;
}

// The state keeps a pointer to params, so params must outlive the state; a temporary must not be
// passed here.
QVSoundFilterState Selecting(const QVSoundReverbParams& params) {
    QVSoundFilterState state;
    state.active = 1;
    state.index = 0;
    state.filter = &params;
    return state;
}

// The burst ahead of the listener through the listener's environment (null:
// none), 1.5 s of it.
Frames BurstThroughListener(const QVSoundReverbParams* params) {
    LoopbackRig rig;
    EXPECT_TRUE(rig.Ok());
    HQVSound3D voice = rig.Voice3D(Burst(), {0.0f, 0.0f, 1.0f});
    rig.Driver().Set3DVoiceVolume(voice, 127, 127);
    if (params) {
        // One state serves both the listener and the voice. All of this comes before Start3DVoice,
        // so the short burst meets the environment from its first frame.
        const QVSoundFilterState state = Selecting(*params);
        rig.Driver().SetListenerFilter(0, &state);
        rig.Driver().Set3DVoiceFilter(voice, &state);
        rig.Driver().CommitListener(rig.Listener());
    }
    rig.Driver().Start3DVoice(voice);
    return rig.Render(1500);
}

// The default window opens 280 ms after the burst has ended, so it holds reverb and no direct
// sound. The frames must reach toMs; a render of 1500 ms covers the defaults.
double Tail(const Frames& frames, int channel, std::uint32_t fromMs = 300, std::uint32_t toMs = 1200) {
    return Rms(frames, channel, FrameAt(fromMs), FrameAt(toMs));
}

// Decay time is how long a reverb takes to fall by 60 dB. At 300 ms the 0.3 s reverb is down by
// about 60 dB, the 4 s one by about 4.5 dB.
TEST(DriverReverb, ALongerDecayTimeLengthensTheTail) {
    QVSoundReverbParams shortDecay = Params(0x10);
    shortDecay.decayTime = 0.3f;
    QVSoundReverbParams longDecay = Params(0x10);
    longDecay.decayTime = 4.0f;
    const Frames dry = BurstThroughListener(nullptr);
    const Frames brief = BurstThroughListener(&shortDecay);
    const Frames lasting = BurstThroughListener(&longDecay);
    EXPECT_LE(Tail(dry, 0), 1.0) << "no reverb, no tail";
    EXPECT_GT(Tail(lasting, 0), 10.0 * Tail(brief, 0) + 1.0)
        << Tail(lasting, 0) << " against " << Tail(brief, 0);
    EXPECT_GT(Tail(lasting, 1, 1000, 1400), 1.0) << "still heard after a second";
}

TEST(DriverReverb, ARoomOfMinus10000LeavesOnlyTheDrySound) {
    // Room is in hundredths of a decibel, so -10000 is a gain of 0.00001. With a 4 s decay, a room
    // that still let sound through would ring on into the window.
    QVSoundReverbParams silentRoom = Params(0x2 | 0x10);
    silentRoom.room = -10000;
    silentRoom.decayTime = 4.0f;
    const Frames dry = BurstThroughListener(nullptr);
    const Frames heard = BurstThroughListener(&silentRoom);
    EXPECT_LE(Tail(heard, 0, 60), 1.0);
    EXPECT_NEAR(Rms(heard, 0, 0, FrameAt(20)), Rms(dry, 0, 0, FrameAt(20)), 0.05 * Rms(dry, 0, 0, FrameAt(20)));
}

// The voice sits straight ahead, so the dry burst favours neither channel and a difference must
// come from the reverb's direction. Positive x is the right, channel 1.
TEST(DriverReverb, ASecondaryReverbsDirectionMovesItsTailToThatSide) {
    for (const float side : {1.0f, -1.0f}) {
        SCOPED_TRACE(side);
        LoopbackRig rig;
        ASSERT_TRUE(rig.Ok());
        ASSERT_TRUE(rig.Driver().HasSecondaryReverbs());
        QVSoundReverbParams cave = Params(0x10);
        cave.decayTime = 3.0f;
        const QVSoundFilterState state = Selecting(cave);
        rig.Driver().EnableSecondaryReverb(0, true);
        rig.Driver().SetSecondaryReverbFilter(0, 1, &state);
        const QVVector direction{0.8f * side, 0.0f, 0.0f};
        rig.Driver().SetSecondaryReverbDirection(0, &direction);
        HQVSound3D voice = rig.Voice3D(Burst(), {0.0f, 0.0f, 1.0f});
        rig.Driver().Set3DVoiceVolume(voice, 127, 127);
        rig.Driver().RouteToSecondaryReverb(voice, 0, 0);
        rig.Driver().Start3DVoice(voice);
        const Frames heard = rig.Render(1500);
        const double left = Tail(heard, 0);
        const double right = Tail(heard, 1);
        // Two silent channels have no side to compare, so a tail must be there first.
        ASSERT_GT(left + right, 2.0) << "the secondary reverb answers";
        if (side > 0) {
            EXPECT_GT(right, 1.5 * left) << left << " " << right;
        } else {
            EXPECT_GT(left, 1.5 * right) << left << " " << right;
        }
    }
}

TEST(DriverReverb, ASwitchedOffSecondaryReverbIsSilent) {
    LoopbackRig rig;
    ASSERT_TRUE(rig.Ok());
    QVSoundReverbParams cave = Params(0x10);
    cave.decayTime = 3.0f;
    const QVSoundFilterState state = Selecting(cave);
    // Filter and route are set as for a reverb that sounds, so the switch alone accounts for the
    // silence.
    rig.Driver().SetSecondaryReverbFilter(1, 1, &state);
    rig.Driver().EnableSecondaryReverb(1, false);
    HQVSound3D voice = rig.Voice3D(Burst(), {0.0f, 0.0f, 1.0f});
    rig.Driver().Set3DVoiceVolume(voice, 127, 127);
    rig.Driver().RouteToSecondaryReverb(voice, 1, 0);
    rig.Driver().Start3DVoice(voice);
    const Frames heard = rig.Render(1000);
    EXPECT_LE(Tail(heard, 0, 200, 900), 1.0);
}

TEST(DriverReverbMapping, ThePresetComesFirstAndTheChangedParametersGoOverIt) {
    QVSoundReverbParams p = Params(0x1 | 0x2 | 0x40 | 0x100 | 0x800 | 0x1000);
    p.environment = 8;  // cave
    p.room = -2000;
    p.reflections = 1000;
    p.reverb = -10000;
    p.size = 15.0f;
    p.airAbsorptionHF = -5.0f;
    p.decayTime = 9.0f;  // not marked
    const snd::ReverbProperties cave = snd::ReverbPreset(8);
    const snd::ReverbProperties r = snddrv::ReverbOfFilter(p);
    // Levels are hundredths of a decibel: -2000 gives 10^(-2000/2000) = 0.1, and 1000 gives 10^0.5
    // = 3.1623.
    EXPECT_FLOAT_EQ(r.gain, 0.1f);
    EXPECT_NEAR(r.reflectionsGain, 3.1623f, 1e-3f);
    EXPECT_NEAR(r.lateReverbGain, 1e-5f, 1e-7f);
    // Size scales the preset's times: 15 against the presets' 7.5 doubles the cave's decay, and
    // the unmarked 9.0 does not show.
    EXPECT_FLOAT_EQ(r.decayTime, cave.decayTime * 2.0f) << "twice the presets' size";
    EXPECT_FLOAT_EQ(r.reflectionsDelay, cave.reflectionsDelay * 2.0f);
    EXPECT_NEAR(r.airAbsorptionGainHF, std::pow(10.0f, -5.0f / 2000.0f), 1e-6f);
    EXPECT_FLOAT_EQ(r.diffusion, cave.diffusion);
    EXPECT_EQ(snd::ReverbPreset(26).decayTime, snd::ReverbPreset(0).decayTime) << "unknown is generic";
    EXPECT_EQ(snd::ReverbPreset(-1).decayTime, snd::ReverbPreset(0).decayTime);
    QVSoundReverbParams direct = Params(0x2000);
    direct.direct = -2000;
    EXPECT_FLOAT_EQ(snddrv::DirectGainOfFilter(direct), 0.1f);
    // With no bit set the direct gain stays at exactly 1.
    EXPECT_EQ(snddrv::DirectGainOfFilter(Params(0)), 1.0f);
}

}  // namespace
