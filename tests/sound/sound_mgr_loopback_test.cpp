// The sound manager's instances over the real driver on its loopback
// output: what comes out of the voices they start.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <memory>

#include "modules/sound_driver/sound_sys.h"
#include "modules/sound_driver/test_hooks.h"
#include "support/signal_measure.h"
#include "support/sound_mgr_rig.h"

using namespace sound_test;

namespace {

// Plays sounds through the sound manager on the real driver and measures the samples that come
// back from its loopback output. The fixture creates the driver with the output variable set,
// hands it to the rig and writes a 1 kHz test tone; Play starts an instance and Render pulls the
// mixed stereo frames. The tests then compare samples or RMS levels, skipping the first kSettled
// frames where levels are measured.
constexpr std::uint32_t kRate = 44100;
// Frames into a rendering, past the mixer's first update.
constexpr std::size_t kSettled = 441;

class SoundLoopback : public ::testing::Test {
protected:
    SoundLoopback() : driver_(MakeDriver()), rig(driver_.get()) {}
    // Without this the variable would stay set for later tests in the same process.
    ~SoundLoopback() override { ::unsetenv(snddrv::kOutputEnvVar); }

    void SetUp() override {
        // The driver's Init ran in the constructor, where GoogleTest's ASSERT macros cannot be
        // used, so its result is checked here.
        ASSERT_TRUE(driverReady_);
        tone_ = wave_Tone(1000.0, kRate, kRate / 2, 0.5);
        rig.WriteFile("tone1k.wav", PcmFile(tone_));
        ASSERT_EQ(rig.Init(SoundMgrRig::DefaultInit(snddrv::kProviderName)), QV_OK);
        ASSERT_GT(rig.Mgr().Get3DVoiceCount(), 0u);
    }

    Frames Render(std::uint32_t ms) {
        // For 200 ms this is 200 * 44100 / 1000 = 8820 stereo frames or 17640 samples, plus 4
        // samples for two spare frames. The resize below cuts the vector to the frames actually
        // rendered.
        Frames out(std::size_t{ms} * kRate / 1000 * 2 + 4);
        const std::uint32_t frames = snddrv::TestHooks()->render(ms, out.data(), static_cast<std::uint32_t>(out.size() / 2));
        out.resize(std::size_t{frames} * 2);
        return out;
    }

    // Plays the sound on a voice of the kind the manager would give it and
    // renders a while.
    Frames Play(PlaySoundInfo info, bool on3D) {
        CSoundInstance* const sound = rig.PlayClient(info);
        EXPECT_NE(sound, nullptr);
        // ASSERT macros need a function that returns void, so a null sound is handled by returning
        // no frames.
        if (!sound) return {};
        EXPECT_EQ(on3D ? sound->Start3DVoice() : sound->Start2DVoice(), QV_OK);
        sound->Update(10);
        EXPECT_NE(sound->GetState() & kSoundStateVoiceStarted, 0u);
        Frames out = Render(200);
        rig.Mgr().RemoveInstance(sound);
        // These 20 ms are thrown away, so whatever the mixer still puts out after the removal
        // stays out of the next rendering.
        Render(20);
        return out;
    }

    std::unique_ptr<snddrv::CSoundSys> MakeDriver() {
        ::setenv(snddrv::kOutputEnvVar, "loopback", 1);
        auto driver = std::make_unique<snddrv::CSoundSys>();
        driverReady_ = driver->Init();
        return driver;
    }

    // Declared before driver_, because MakeDriver sets it while driver_ is being initialised;
    // placed later, its own initialiser would reset it to false.
    bool driverReady_ = false;
    std::unique_ptr<snddrv::CSoundSys> driver_;
    SoundMgrRig rig;
    std::vector<std::int16_t> tone_;
};

// Unchanged: exactly what the same samples give on a voice of the driver's
// own at full volume, centred.
TEST_F(SoundLoopback, ALocalSoundAtFullVolumeComesOutUnchanged) {
    const Frames out = Play(SoundMgrRig::Info(0, "tone1k.wav"), false);
    IQVSoundSys& driver = *driver_;
    HQVSound2D direct = driver.Allocate2DVoice(rig.Mgr().GetOutput());
    ASSERT_NE(direct, nullptr);
    const QVWaveFormat format{kQVWaveFormatPcm, 1, kRate, kRate * 2, 2, 16, 0};
    ASSERT_TRUE(driver.Load2DVoicePcm(direct, tone_.data(), static_cast<std::uint32_t>(tone_.size() * 2), &format, 0, 0));
    driver.Set2DVoicePan(direct, 64);
    driver.Set2DVoiceVolume(direct, 127, 127);
    driver.Start2DVoice(direct);
    const Frames reference = Render(200);
    driver.Release2DVoice(direct);
    ASSERT_EQ(out.size(), reference.size());
    // Two silent renderings would match as well, so the reference must be shown to carry a signal.
    ASSERT_GT(Rms(reference, 0, kSettled), 1000.0);
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], reference[i], 1) << "sample " << i;
}

TEST_F(SoundLoopback, A3DSoundOnTheListenersRightIsHeardOnTheRight) {
    PlaySoundInfo info = SoundMgrRig::Info(PLAYSOUND_3D, "tone1k.wav");
    info.position = {5.0f, 0.0f, 0.0f};
    const Frames out = Play(info, true);
    const double left = Rms(out, 0, kSettled);
    const double right = Rms(out, 1, kSettled);
    EXPECT_GT(right, 1000.0);
    EXPECT_GT(Db(right / left), 6.0) << "left " << left << ", right " << right;
}

TEST_F(SoundLoopback, AnAmbientSoundHalfWayBetweenItsRadiiPlaysAtHalfLevel) {
    PlaySoundInfo near = SoundMgrRig::Info(PLAYSOUND_AMBIENT, "tone1k.wav");
    near.innerRadius = 0.0f;
    near.outerRadius = 100.0f;
    PlaySoundInfo half = near;
    // At 50 of 100 the sound is half way out, so its volume is 50; 50 * 127 / 100 = 63.5, cut to
    // 63, which is about -6.1 dB.
    half.position = {50.0f, 0.0f, 0.0f};
    const double full = Rms(Play(near, false), 0, kSettled);
    const double halfway = Rms(Play(half, false), 0, kSettled);
    ASSERT_GT(full, 1000.0);
    // Volume 50 of 100 is the driver's 63 of 127.
    EXPECT_NEAR(Db(halfway / full), Db(63.0 / 127.0), 0.2);
}

}  // namespace
