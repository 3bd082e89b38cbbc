// The driver with a loopback output open at 44.1 kHz: voices are made,
// fed and rendered here, and what comes out is measured.
#pragma once

#include <stdlib.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "modules/sound_driver/sound_sys.h"
#include "modules/sound_driver/test_hooks.h"
#include "support/signal_measure.h"

namespace sound_test {

// Sets up the real driver so that a test can pull its output as samples, with no sound device and
// no waiting. The constructor selects the loopback output, then starts the driver and opens the
// output; check Ok() before using the rest. A test makes a voice, starts it through Driver(), and
// calls Render for the mixed stereo frames.
inline constexpr std::uint32_t kRate = 44100;

// One channel of 16 bits makes 2 bytes a frame, so 44100 frames a second are 88200 bytes.
// blockAlign and avgBytesPerSec must change along with channels.
inline QVWaveFormat MonoPcm16(std::uint32_t rate = kRate) {
    QVWaveFormat format;
    format.formatTag = kQVWaveFormatPcm;
    format.channels = 1;
    format.samplesPerSec = rate;
    format.bitsPerSample = 16;
    format.blockAlign = 2;
    format.avgBytesPerSec = rate * 2;
    return format;
}

inline QVWaveFormat PrimaryFormat() {
    QVWaveFormat format = MonoPcm16();
    format.channels = 2;
    format.blockAlign = 4;
    format.avgBytesPerSec = kRate * 4;
    return format;
}

class LoopbackRig {
public:
    LoopbackRig() {
        ::setenv(snddrv::kOutputEnvVar, "loopback", 1);
        driver_ = std::make_unique<snddrv::CSoundSys>();
        const QVWaveFormat primary = PrimaryFormat();
        // The chain stops at the first step that fails and leaves ok_ false.
        ok_ = driver_->Init() && driver_->Startup() == 0 &&
              driver_->OpenOutput(&output_, nullptr, -1, &primary) == 0 && output_;
    }
    ~LoopbackRig() {
        driver_->Shutdown();
        driver_.reset();
        ::unsetenv(snddrv::kOutputEnvVar);
    }

    bool Ok() const { return ok_; }
    snddrv::CSoundSys& Driver() { return *driver_; }
    HQVSoundOutput Output() const { return output_; }

    Frames Render(std::uint32_t ms) {
        // For 10 ms this is 441 frames, or 882 samples, with room for two frames more. The size_t
        // keeps ms * kRate from overflowing 32 bits, which it would beyond about 97 seconds.
        Frames out(std::size_t{ms} * kRate / 1000 * 2 + 4);
        const std::uint32_t frames = snddrv::TestHooks()->render(ms, out.data(), static_cast<std::uint32_t>(out.size() / 2));
        // Cut to the frames really rendered, so unused room isn't measured as silence.
        out.resize(std::size_t{frames} * 2);
        return out;
    }

    // A 2D voice playing the mono samples, loaded, not started.
    HQVSound2D Voice2D(const std::vector<std::int16_t>& samples, std::int32_t pan = 64, std::int32_t volume = 127) {
        const QVWaveFormat format = MonoPcm16();
        HQVSound2D voice = driver_->Allocate2DVoice(output_);
        EXPECT_NE(voice, nullptr);
        // The driver takes the length in bytes, two for each sample.
        EXPECT_TRUE(driver_->Load2DVoicePcm(voice, samples.data(), static_cast<std::uint32_t>(samples.size() * 2),
                                            &format, 0, 0));
        driver_->Set2DVoicePan(voice, pan);
        driver_->Set2DVoiceVolume(voice, volume, 0);
        return voice;
    }

    // The provider and its listener, facing forward, z ahead.
    HQVSound3D Listener() {
        // Opened on first use and kept, so several 3D voices share one listener.
        if (!listener_) {
            EXPECT_TRUE(driver_->OpenProvider(snddrv::kProviderId));
            listener_ = driver_->OpenListener(snddrv::kProviderId);
            driver_->SetOrientation(listener_, 0, 0, 1, 0, 1, 0);
        }
        return listener_;
    }

    HQVSound3D Voice3D(const std::vector<std::int16_t>& samples, const QVVector& at) {
        // The provider must be open before a voice can be allocated from it. Like Voice2D, this
        // returns the voice loaded but not started.
        Listener();
        const QVWaveFormat format = MonoPcm16();
        HQVSound3D voice = driver_->Allocate3DVoice(snddrv::kProviderId);
        EXPECT_NE(voice, nullptr);
        EXPECT_TRUE(driver_->Load3DVoicePcm(voice, samples.data(), static_cast<std::uint32_t>(samples.size() * 2),
                                            &format, 0, 0));
        driver_->Set3DVoiceVolume(voice, 127, 0);
        driver_->SetPosition(voice, at.x, at.y, at.z);
        return voice;
    }

private:
    std::unique_ptr<snddrv::CSoundSys> driver_;
    HQVSoundOutput output_ = nullptr;
    HQVSound3D listener_ = nullptr;
    bool ok_ = false;
};

}  // namespace sound_test
