// The driver module of the build, loaded by the process's factory, plays a
// file of the writer's into its file output, rendered at the clock's pace.
#include <stdlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "modules/sound_driver/sound_sys.h"
#include "support/disk_bytes.h"
#include "support/signal_measure.h"
#include "support/temp_folder.h"
#include "support/wave_reader.h"
#include "sound/driver/sound_sys_factory.h"
#include "tools/wave/wave_writer.h"

using namespace sound_test;

namespace {

constexpr std::uint32_t kRate = 22050;

TEST(DriverFileOutputThreads, BuiltDriverPlaysAToneIntoItsFile) {
    TempFolder temp;
    const std::string out = temp.Disk("out.wav");
    ::setenv(snddrv::kOutputEnvVar, ("file:" + out).c_str(), 1);
    ISoundSysFactory* const factory = GetSoundSysFactory();
    ASSERT_NE(factory, nullptr);
    char list[256] = {};
    ASSERT_TRUE(factory->GetDriverList(list, sizeof list));
    EXPECT_STREQ(list + std::strlen(list) + 1, "OpenAL Soft sound driver");
    IQVSoundSys* const driver = factory->MakeSoundSys(nullptr);
    ASSERT_NE(driver, nullptr);
    ASSERT_EQ(driver->Startup(), 0);
    QVWaveFormat primary;
    primary.formatTag = kQVWaveFormatPcm;
    primary.channels = 2;
    primary.samplesPerSec = kRate;
    primary.bitsPerSample = 16;
    HQVSoundOutput output = nullptr;
    ASSERT_EQ(driver->OpenOutput(&output, nullptr, -1, &primary), 0);

    const auto image = wave_Write(wave_Pcm16(wave_Tone(1000.0, kRate, kRate / 4, 0.5), 1, kRate));
    void* const block = driver->MemAlloc(static_cast<std::uint32_t>(image.size()));
    std::memcpy(block, image.data(), image.size());
    HQVSound2D voice = driver->Allocate2DVoice(output);
    // A block of the driver's own: no size needed.
    ASSERT_TRUE(driver->Load2DVoiceFile(voice, block, 0, 0, 0));
    driver->MemFree(block);
    driver->Start2DVoice(voice);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (driver->Get2DVoiceStatus(voice) == kQVSoundStatusPlaying && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(driver->Get2DVoiceStatus(voice), kQVSoundStatusDone);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    driver->CloseOutput(output);
    driver->Shutdown();
    ::unsetenv(snddrv::kOutputEnvVar);

    const auto bytes = test_bytes::ReadDisk(out);
    PcmWave wave;
    ASSERT_TRUE(ReadPcmWave(bytes.data(), bytes.size(), &wave));
    EXPECT_EQ(wave.channels, 2u);
    EXPECT_EQ(wave.rate, kRate);
    const Frames& frames = wave.samples;
    const std::size_t first = FirstLoud(frames, 0, 500);
    const std::size_t end = EndOfLoud(frames, 0, 500);
    ASSERT_LT(first, end);
    // A quarter of a second of the tone, on both sides.
    EXPECT_NEAR(static_cast<double>(end - first), kRate / 4.0, kRate / 100.0);
    EXPECT_NEAR(Frequency(frames, 0, kRate, first, end), 1000.0, 5.0);
    EXPECT_NEAR(Db(Rms(frames, 0, first, end) / Rms(frames, 1, first, end)), 0.0, 0.2);
}

}  // namespace
