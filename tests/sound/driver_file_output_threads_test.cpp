// The driver's file output: it holds as much as the driver's time went
// forward, however much wall time passed; and the driver module of the
// build, loaded by the process's factory, plays a file of the writer's into
// it on the engine's clock.
#include <stdlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "modules/sound_driver/driver_clock.h"
#include "modules/sound_driver/sound_sys.h"
#include "support/disk_bytes.h"
#include "support/signal_measure.h"
#include "support/temp_folder.h"
#include "support/wave_reader.h"
#include "sound/driver/sound_sys_factory.h"
#include "tools/wave/wave_writer.h"

using namespace sound_test;

namespace {

// Checks the driver's file output in two ways. FileOnFakeClock drives a driver object by a clock
// the test moves by hand: a test moves the clock, reads the driver's time, lets wall time pass,
// and then closes the output to measure the file. The last test takes the driver from the factory,
// plays on the real clock and waits for the voice to end. In both, the environment variable must
// name the file before the output is opened, and the output must be closed before the file is
// read.
constexpr std::uint32_t kRate = 22050;

// Global because the clock is handed over as a plain function, and atomic so that another thread
// may read it while the test moves it.
std::atomic<std::uint32_t> g_fakeNow{0};
std::uint32_t FakeClock() { return g_fakeNow.load(); }

// The format the output is opened with; the file is expected to come out at this rate and in
// stereo.
QVWaveFormat Primary() {
    QVWaveFormat primary;
    primary.formatTag = kQVWaveFormatPcm;
    primary.channels = 2;
    primary.samplesPerSec = kRate;
    primary.bitsPerSample = 16;
    return primary;
}

// The driver on the fake clock, its output a file.
class FileOnFakeClock {
public:
    explicit FileOnFakeClock(std::uint32_t startMs) : path_(temp_.Disk("out.wav")) {
        // The start time is stored and the clock installed before Startup, so that the driver sees
        // this time from its first reading.
        g_fakeNow = startMs;
        snddrv::SetClock(&FakeClock);
        ::setenv(snddrv::kOutputEnvVar, ("file:" + path_).c_str(), 1);
        // Zero means success. A constructor cannot use ASSERT, so the outcome is kept for the test
        // to check through Ok().
        ok_ = driver_.Startup() == 0;
        const QVWaveFormat primary = Primary();
        ok_ = ok_ && driver_.OpenOutput(&output_, nullptr, -1, &primary) == 0;
        ::unsetenv(snddrv::kOutputEnvVar);
    }
    // The clock is set for the whole process, so it has to be put back for the tests that follow.
    // This runs before the members are destroyed.
    ~FileOnFakeClock() { snddrv::SetClock(nullptr); }
    bool Ok() const { return ok_; }
    snddrv::CSoundSys& Driver() { return driver_; }
    HQVSoundOutput Output() const { return output_; }
    // Closes the output and reads the file back.
    bool Close(PcmWave* wave) {
        // Closing and shutting down come first so that the file is finished when it is read. The
        // handle from Output() is of no use afterwards.
        driver_.CloseOutput(output_);
        driver_.Shutdown();
        const auto bytes = test_bytes::ReadDisk(path_);
        return ReadPcmWave(bytes.data(), bytes.size(), wave);
    }

private:
    // The order of the members matters: path_ is built from temp_, and the driver is destroyed
    // before the folder its file lies in.
    TempFolder temp_;
    std::string path_;
    snddrv::CSoundSys driver_;
    HQVSoundOutput output_ = nullptr;
    bool ok_ = false;
};

TEST(DriverFileOutputThreads, TheFileHoldsTheDriversTimeWhateverTheWallTime) {
    struct Step {
        std::int32_t clockMs;  // the clock's move; back is allowed
        std::uint32_t wallMs;  // wall time then let pass
    };
    struct Case {
        const char* name;
        std::uint32_t startMs;
        std::vector<Step> steps;
        std::uint32_t heldMs;  // what the file must hold
    };
    // Forward moves add up and backward ones count as nothing: 300, back 200, then 100 gives 400,
    // although the clock ends only 200 past its start. In the wrap case the clock passes through 0
    // and three moves of 0x80 still give 0x180.
    const Case cases[] = {
        {"a second in twenty steps at once", 5000, std::vector<Step>(20, Step{50, 0}), 1000},
        {"a tenth of a second over half a second of wall time", 100, {{50, 250}, {50, 250}}, 100},
        {"a clock standing still", 7, {{0, 200}}, 0},
        {"a clock set back loses nothing and adds nothing", 1000, {{300, 0}, {-200, 100}, {100, 0}}, 400},
        {"across the clock's wrap", 0xFFFFFF00u, {{0x80, 0}, {0x80, 0}, {0x80, 0}}, 0x180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileOnFakeClock file(c.startMs);
        ASSERT_TRUE(file.Ok());
        EXPECT_EQ(file.Driver().GetTime(), c.startMs) << "the driver tells the clock it was handed";
        for (const Step& step : c.steps) {
            // A negative step works through unsigned wraparound: adding -200 as a 32-bit value to
            // 1300 gives 1100.
            g_fakeNow += static_cast<std::uint32_t>(step.clockMs);
            EXPECT_EQ(file.Driver().GetTime(), g_fakeNow.load());
            // Gives the driver the chance to write by wall time, which would make the file too
            // long.
            std::this_thread::sleep_for(std::chrono::milliseconds(step.wallMs));
        }
        PcmWave wave;
        ASSERT_TRUE(file.Close(&wave));
        // The match is exact, with the division rounding down: 384 ms at 22050 is 8467.2, so 8467
        // frames.
        EXPECT_EQ(FrameCount(wave.samples), std::size_t{c.heldMs} * kRate / 1000);
    }
}

TEST(DriverFileOutputThreads, AVoiceStartedAfterTheTimeIsReadStartsThereInTheFile) {
    FileOnFakeClock file(0);
    ASSERT_TRUE(file.Ok());
    snddrv::CSoundSys& driver = file.Driver();
    const auto image = wave_Write(wave_Pcm16(wave_Tone(1000.0, kRate, kRate / 10, 0.5), 1, kRate));
    void* const block = driver.MemAlloc(static_cast<std::uint32_t>(image.size()));
    std::memcpy(block, image.data(), image.size());
    HQVSound2D voice = driver.Allocate2DVoice(file.Output());
    ASSERT_TRUE(driver.Load2DVoiceFile(voice, block, 0, 0, 0));
    // Freed before the voice starts, so playback must not depend on the caller's block.
    driver.MemFree(block);
    // Frames of 50 ms, the tone started in the fifth, after its time was read.
    for (int frame = 1; frame <= 10; ++frame) {
        g_fakeNow += 50;
        driver.GetTime();
        // The clock stands at 5 * 50 = 250 ms and that time has already been read. A start counted
        // from the reading before would put the tone at 200 ms.
        if (frame == 5) driver.Start2DVoice(voice);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    PcmWave wave;
    ASSERT_TRUE(file.Close(&wave));
    // Ten moves of 50 ms make 500 ms, or 11025 frames, however long the sleeps took.
    ASSERT_EQ(FrameCount(wave.samples), std::size_t{500} * kRate / 1000);
    const std::size_t first = FirstLoud(wave.samples, 0, 500);
    // 250 ms is frame 5512.5, and the tolerance is one millisecond, about 22 frames.
    EXPECT_NEAR(static_cast<double>(first), 0.25 * kRate, kRate / 1000.0) << "at 250 ms, not before";
    EXPECT_NEAR(static_cast<double>(EndOfLoud(wave.samples, 0, 500) - first), 0.1 * kRate, kRate / 1000.0);
}

TEST(DriverFileOutputThreads, BuiltDriverPlaysAToneIntoItsFile) {
    TempFolder temp;
    const std::string out = temp.Disk("out.wav");
    ::setenv(snddrv::kOutputEnvVar, ("file:" + out).c_str(), 1);
    ISoundSysFactory* const factory = GetSoundSysFactory();
    ASSERT_NE(factory, nullptr);
    char list[256] = {};
    ASSERT_TRUE(factory->GetDriverList(list, sizeof list));
    // The list holds strings one after another, each with its own terminator, so this steps over
    // the first to reach the second.
    EXPECT_STREQ(list + std::strlen(list) + 1, "OpenAL Soft sound driver");
    IQVSoundSys* const driver = factory->MakeSoundSys(nullptr);
    ASSERT_NE(driver, nullptr);
    ASSERT_EQ(driver->Startup(), 0);
    const QVWaveFormat primary = Primary();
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
    // The tone lasts a quarter of a second; the limit turns a voice that does not end into a
    // failure instead of a hang.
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
    // On the real clock the tone's place in the file is not known beforehand, so it is searched
    // for and measured from where it begins.
    const std::size_t first = FirstLoud(frames, 0, 500);
    const std::size_t end = EndOfLoud(frames, 0, 500);
    ASSERT_LT(first, end);
    // A quarter of a second of the tone, on both sides.
    EXPECT_NEAR(static_cast<double>(end - first), kRate / 4.0, kRate / 100.0);
    EXPECT_NEAR(Frequency(frames, 0, kRate, first, end), 1000.0, 5.0);
    // Equal levels give a ratio of 1, which is 0 dB; 0.2 dB allows about 2 percent.
    EXPECT_NEAR(Db(Rms(frames, 0, first, end) / Rms(frames, 1, first, end)), 0.0, 0.2);
}

}  // namespace
