// Streams: a source fed from a file by the driver's feeder thread (and by
// the renderer before each chunk), measured on the loopback output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "modules/sound_driver/driver_memory.h"
#include "support/disk_bytes.h"
#include "support/loopback_rig.h"
#include "support/temp_folder.h"
#include "tools/wave/wave_writer.h"

using namespace sound_test;

namespace {

// 1234 is not a multiple of four, so the image sits at an unaligned offset in the file.
constexpr std::uint32_t kPrefix = 1234;
// 250 ms at 44100 Hz: a 300 ms render runs 2205 frames past the end, a 650 ms one crosses the loop
// seam twice.
constexpr std::uint32_t kFrames = 11025;

std::vector<std::uint8_t> Junk(std::size_t size) { return test_bytes::Pattern(size, 7); }

// The file of the samples, between junk before and after it.
struct StreamFile {
    std::vector<std::uint8_t> image;
    std::string path;
};

// Writes an image into a junk-padded file, opens it as a stream and offers the same image on a 2D
// voice as the reference. Both go to one output, so a test closes the stream before Whole renders,
// or renders Whole before it opens one.
class DriverStreamThreads : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(rig_.Ok()); }

    StreamFile Write(const std::vector<std::uint8_t>& image, const std::string& name = "sounds.bin") {
        std::vector<std::uint8_t> file = Junk(kPrefix);
        file.insert(file.end(), image.begin(), image.end());
        // A reader that overruns the image would play this junk where the tests expect silence or
        // the loop's start.
        const auto after = Junk(777);
        file.insert(file.end(), after.begin(), after.end());
        const std::string path = temp_.Disk(name);
        test_bytes::WriteDisk(path, file);
        return {image, path};
    }

    // Pan 0 at volume 127 brings the samples to the left channel at their own level, which is why
    // the tests compare frame i with out[i * 2]. EXPECT is used since ASSERT needs a function that
    // returns void.
    HQVSoundStream Open(const StreamFile& file) {
        HQVSoundStream stream = rig_.Driver().OpenStream(file.path.c_str(), kPrefix, rig_.Output(), 0, 0);
        EXPECT_NE(stream, nullptr);
        rig_.Driver().SetStreamPan(stream, 0);
        rig_.Driver().SetStreamVolume(stream, 127);
        return stream;
    }

    // What the same image gives on a 2D voice, loaded whole.
    Frames Whole(const std::vector<std::uint8_t>& image, std::uint32_t ms) {
        HQVSound2D voice = rig_.Driver().Allocate2DVoice(rig_.Output());
        EXPECT_TRUE(rig_.Driver().Load2DVoiceFile(voice, image.data(), static_cast<std::uint32_t>(image.size()), 0, 0));
        rig_.Driver().Set2DVoicePan(voice, 0);
        rig_.Driver().Set2DVoiceVolume(voice, 127, 0);
        rig_.Driver().Start2DVoice(voice);
        Frames out = rig_.Render(ms);
        rig_.Driver().Release2DVoice(voice);
        return out;
    }

    LoopbackRig rig_;
    TempFolder temp_;
};

const std::vector<std::int16_t> kRamp = Ramp(kFrames);

TEST_F(DriverStreamThreads, StreamAtAnOffsetGivesTheSamplesOfTheFileLoadedWhole) {
    const StreamFile file = Write(wave_Write(wave_Pcm16(kRamp, 1, kRate)));
    HQVSoundStream stream = Open(file);
    rig_.Driver().StartStream(stream);
    EXPECT_EQ(rig_.Driver().GetStreamStatus(stream), kQVSoundStatusPlaying);
    const Frames streamed = rig_.Render(300);
    EXPECT_EQ(rig_.Driver().GetStreamStatus(stream), kQVSoundStatusDone);
    rig_.Driver().CloseStream(stream);
    const Frames whole = Whole(file.image, 300);
    for (std::size_t i = 0; i < kFrames; ++i) {
        ASSERT_NEAR(streamed[i * 2], whole[i * 2], 2) << "frame " << i;
        ASSERT_NEAR(streamed[i * 2], kRamp[i], 2) << "frame " << i;
    }
    // Exactly zero, not near it: nothing of the file beyond the last sample may be heard.
    for (std::size_t i = kFrames; i < FrameCount(streamed); ++i) ASSERT_EQ(streamed[i * 2], 0) << "frame " << i;
}

TEST_F(DriverStreamThreads, LoopingStreamRepeatsWithoutAGap) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> image;
    };
    // The IMA ADPCM blocks hold 1017 frames each, so the last one is padded
    // past the frame count of the file's "fact" chunk.
    const Case cases[] = {
        {"PCM", wave_Write(wave_Pcm16(kRamp, 1, kRate))},
        {"IMA ADPCM", wave_Write(wave_ImaAdpcm(kRamp, 1, kRate, 512))},
    };
    for (const Case& c : cases) {
        const StreamFile file = Write(c.image);
        // Rendered before the stream opens, as both would be mixed into one output. IMA ADPCM is
        // lossy, so the reference is the decoded image and not kRamp.
        const Frames whole = Whole(file.image, 300);
        HQVSoundStream stream = Open(file);
        rig_.Driver().SetStreamLoop(stream, true);
        rig_.Driver().StartStream(stream);
        const Frames out = rig_.Render(650);
        for (std::size_t i = 0; i < FrameCount(out); ++i) {
            // A 512-byte mono block holds 4 header bytes and 1017 frames, so 11025 frames take 11
            // blocks, or 11187 frames with padding. If the stream looped after the padding, the
            // second pass would come 162 frames late and fail here.
            ASSERT_NEAR(out[i * 2], whole[(i % kFrames) * 2], 2) << c.name << ", frame " << i;
        }
        EXPECT_EQ(rig_.Driver().GetStreamStatus(stream), kQVSoundStatusPlaying) << c.name;
        rig_.Driver().CloseStream(stream);
    }
}

TEST_F(DriverStreamThreads, PauseIsSilentAndUnpauseGoesOnFromThere) {
    HQVSoundStream stream = Open(Write(wave_Write(wave_Pcm16(kRamp, 1, kRate))));
    snddrv::CSoundSys& driver = rig_.Driver();
    // An opened stream that has not started counts as done, while a paused one counts as stopped.
    EXPECT_EQ(driver.GetStreamStatus(stream), kQVSoundStatusDone);
    driver.StartStream(stream);
    rig_.Render(20);
    driver.PauseStream(stream, true);
    EXPECT_EQ(driver.GetStreamStatus(stream), kQVSoundStatusStopped);
    // The mixer fades a paused source out over its next chunk.
    rig_.Render(30);
    EXPECT_TRUE(AllSilent(rig_.Render(30)));
    driver.PauseStream(stream, false);
    const Frames out = rig_.Render(20);
    // 20 ms played before the pause: frame 882 comes next.
    for (std::size_t i = 0; i < 200; ++i) ASSERT_NEAR(out[i * 2], kRamp[882 + i], 2) << "frame " << i;
}

TEST_F(DriverStreamThreads, PositionSetBeforeUnpausingIsWhereItStarts) {
    HQVSoundStream stream = Open(Write(wave_Write(wave_Pcm16(kRamp, 1, kRate))));
    // 100 ms is frame 4410. No StartStream follows: lifting a pause that was never set starts the
    // stream from the offset.
    rig_.Driver().SetStreamOffset(stream, 100);
    rig_.Driver().PauseStream(stream, false);
    const Frames out = rig_.Render(20);
    for (std::size_t i = 0; i < 800; ++i) ASSERT_NEAR(out[i * 2], kRamp[4410 + i], 2) << "frame " << i;
}

TEST_F(DriverStreamThreads, RateAtStartSetsThePitch) {
    const auto tone = wave_Tone(1000.0, kRate, kFrames, 0.5);
    HQVSoundStream stream = Open(Write(wave_Write(wave_Pcm16(tone, 1, kRate))));
    // Half the rate stretches the 250 ms tone to 500 ms, so the 200 ms render lies inside it, an
    // octave down at 500 Hz.
    rig_.Driver().SetStreamRate(stream, kRate / 2);
    rig_.Driver().StartStream(stream);
    EXPECT_NEAR(Frequency(rig_.Render(200), 0, kRate, 441), 500.0, 3.0);
}

TEST_F(DriverStreamThreads, CompressedStreamsPlayTheirDecodedSamples) {
    const auto tone = wave_Tone(1000.0, kRate, kFrames, 0.5);
    const StreamFile ima = Write(wave_Write(wave_ImaAdpcm(tone, 1, kRate, 512)), "ima.bin");
    HQVSoundStream stream = Open(ima);
    rig_.Driver().StartStream(stream);
    const Frames streamed = rig_.Render(300);
    rig_.Driver().CloseStream(stream);
    const Frames whole = Whole(ima.image, 300);
    for (std::size_t i = 0; i < kFrames; ++i) ASSERT_NEAR(streamed[i * 2], whole[i * 2], 2) << "frame " << i;

    // MP3 coding delays and alters the samples, so this part checks the pitch, not each frame.
    WaveFileDesc mp3;
    ASSERT_TRUE(wave_Mp3(tone, 1, kRate, 64000, &mp3));
    stream = Open(Write(wave_Write(mp3), "mp3.bin"));
    rig_.Driver().StartStream(stream);
    EXPECT_NEAR(Frequency(rig_.Render(300), 0, kRate, 3000, 9000), 1000.0, 5.0);
}

TEST_F(DriverStreamThreads, WrongFilesOffsetsAndHeadersAreRefused) {
    const auto image = wave_Write(wave_Pcm16(kRamp, 1, kRate));
    const StreamFile good = Write(image);
    auto badFormat = image;
    // Byte 20 is the low byte of the format tag: 12 bytes of RIFF header and 8 of chunk header
    // come before it.
    badFormat[20] = 2;
    const std::string badFormatPath = Write(badFormat, "format.bin").path;
    auto cut = Junk(kPrefix);
    // The body of the fmt chunk spans bytes 20 to 35, so 30 bytes end in the middle of it.
    cut.insert(cut.end(), image.begin(), image.begin() + 30);
    const std::string cutPath = temp_.Disk("cut.bin");
    test_bytes::WriteDisk(cutPath, cut);
    struct Refusal {
        const char* name;
        // Points into strings of the test, which must outlive the table; null is the case of a
        // missing path.
        const char* path;
        std::uint32_t offset;
        // False passes the address of a local int, a non-null handle that the driver did not give
        // out.
        bool ownOutput;
    };
    const Refusal refusals[] = {
        {"no such file", "/nonexistent/sounds.bin", kPrefix, true},
        {"no path", nullptr, kPrefix, true},
        {"a folder", "/", 0, true},
        {"offset past the end", good.path.c_str(), 1u << 30, true},
        {"offset into the junk", good.path.c_str(), kPrefix - 10, true},
        {"offset inside the file", good.path.c_str(), kPrefix + 2, true},
        {"header cut inside fmt", cutPath.c_str(), kPrefix, true},
        {"a format not played", badFormatPath.c_str(), kPrefix, true},
        {"not the open output", good.path.c_str(), kPrefix, false},
    };
    // Taken after the files are written and before the first refusal, so a block kept by a failed
    // open shows up in the comparison below.
    const std::uint32_t live = snddrv::MemLiveBlocks();
    int notAnOutput = 0;
    for (const Refusal& refusal : refusals) {
        const HQVSoundOutput output = refusal.ownOutput ? rig_.Output() : reinterpret_cast<HQVSoundOutput>(&notAnOutput);
        EXPECT_EQ(rig_.Driver().OpenStream(refusal.path, refusal.offset, output, 0, 0), nullptr) << refusal.name;
    }
    EXPECT_EQ(snddrv::MemLiveBlocks(), live);
    // Every source still there for the stream that is right.
    EXPECT_NE(rig_.Driver().OpenStream(good.path.c_str(), kPrefix, rig_.Output(), 0, 0), nullptr);
}

// Opening a pipe for reading waits for a writer: the main thread would hang.
// A writer that can open the pipe at all shows that a reader was waiting.
TEST_F(DriverStreamThreads, PipeIsRefusedWithoutWaitingForAWriter) {
    const std::string pipe = temp_.Disk("music.wav");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::atomic<bool> done{false};
    std::atomic<bool> readerWaited{false};
    std::thread writer([&] {
        while (!done) {
            // With O_NONBLOCK, opening a FIFO for writing fails at once while nobody has it open
            // for reading. When it succeeds it also releases a reader stuck in open, so a driver
            // that waits makes the test fail instead of hang.
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                readerWaited = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    EXPECT_EQ(rig_.Driver().OpenStream(pipe.c_str(), 0, rig_.Output(), 0, 0), nullptr);
    done = true;
    // The thread uses locals of this test by reference, so it must end before they do, and before
    // readerWaited is read.
    writer.join();
    EXPECT_FALSE(readerWaited);
}

// The main thread changes streams while the feeder tops them up.
TEST_F(DriverStreamThreads, MainThreadAndFeederShareTheStreams) {
    const StreamFile file = Write(wave_Write(wave_Pcm16(kRamp, 1, kRate)));
    std::vector<HQVSoundStream> streams;
    for (int i = 0; i < 3; ++i) {
        streams.push_back(Open(file));
        // 60 renders of 5 ms make 300 ms, longer than the 250 ms file, so without looping the
        // status would not stay playing.
        rig_.Driver().SetStreamLoop(streams.back(), true);
        rig_.Driver().StartStream(streams.back());
    }
    for (int step = 0; step < 60; ++step) {
        for (HQVSoundStream stream : streams) {
            rig_.Driver().SetStreamVolume(stream, step * 2);
            rig_.Driver().SetStreamPan(stream, step * 2);
            EXPECT_EQ(rig_.Driver().GetStreamStatus(stream), kQVSoundStatusPlaying);
        }
        rig_.Render(5);
        // One stream closes halfway while the others play on. The erase comes after the inner
        // loop, which holds iterators into the vector.
        if (step == 30) {
            rig_.Driver().CloseStream(streams[1]);
            streams.erase(streams.begin() + 1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The resource loader thread decodes sound files (IMA ADPCM and MPEG layer 3
// images) while the main thread plays and the feeder tops streams up.
TEST_F(DriverStreamThreads, DecodersServeTheLoaderThreadWhileStreamsPlay) {
    const auto tone = wave_Tone(1000.0, kRate, 4410, 0.5);
    std::vector<std::uint8_t> ima;
    wave_EncodeImaAdpcm(tone, 1, 512, &ima);
    QVSoundSampleDesc desc;
    desc.formatTag = kQVWaveFormatImaAdpcm;
    desc.samples = ima.data();
    desc.dataSize = static_cast<std::uint32_t>(ima.size());
    desc.samplesPerSec = kRate;
    desc.bitsPerSample = 4;
    desc.channels = 1;
    desc.blockAlign = 512;
    desc.samplesAgain = ima.data();
    WaveFileDesc mp3Desc;
    ASSERT_TRUE(wave_Mp3(tone, 1, kRate, 64000, &mp3Desc));
    const std::vector<std::uint8_t> mp3 = wave_Write(mp3Desc);
    snddrv::CSoundSys& driver = rig_.Driver();
    // What each decoder gives, as a byte image.
    const auto decode = [&driver, &desc, &mp3](bool useMp3) {
        void* image = nullptr;
        std::uint32_t size = 0;
        const bool ok = useMp3 ? driver.DecodeFile(mp3.data(), static_cast<std::uint32_t>(mp3.size()), ".mp3", &image,
                                                   &size, nullptr)
                               : driver.DecodeImaAdpcm(&desc, &image, &size);
        std::vector<std::uint8_t> bytes;
        // The bytes are copied out before the driver's block is freed; an empty result means that
        // the decoder failed.
        if (ok) bytes.assign(static_cast<const std::uint8_t*>(image), static_cast<const std::uint8_t*>(image) + size);
        driver.MemFree(image);
        return bytes;
    };
    // Decoded on the main thread before the loader starts; index 1 is MP3, which matches decode(i
    // % 2 != 0) in the loader.
    const std::vector<std::uint8_t> expected[] = {decode(false), decode(true)};
    // Without this, two failing decoders would match their empty expectations.
    ASSERT_FALSE(expected[0].empty());
    ASSERT_FALSE(expected[1].empty());

    const std::uint32_t live = snddrv::MemLiveBlocks();
    std::atomic<int> wrong{0};
    std::thread loader([&] {
        for (int i = 0; i < 20; ++i) {
            if (decode(i % 2 != 0) != expected[i % 2]) ++wrong;
        }
    });
    HQVSoundStream stream = Open(Write(wave_Write(wave_Pcm16(kRamp, 1, kRate))));
    driver.SetStreamLoop(stream, true);
    driver.StartStream(stream);
    for (int step = 0; step < 20; ++step) {
        // Makes the main thread allocate and free from the driver's memory while the loader does
        // the same.
        void* const block = driver.MemAlloc(4096);
        rig_.Render(10);
        driver.MemFree(block);
    }
    // Both the loader and the stream must have given back their blocks before the count is
    // compared.
    loader.join();
    driver.CloseStream(stream);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(snddrv::MemLiveBlocks(), live);
}

TEST(DriverThreads, NoThreadOutlivesTheOutput) {
    {
        LoopbackRig rig;
        ASSERT_TRUE(rig.Ok());
        // The one thread is there as soon as the rig is ready; it must have ended, not just been
        // told to end, when the rig's scope closes.
        EXPECT_EQ(snddrv::TestHooks()->liveThreads(), 1u);
    }
    EXPECT_EQ(snddrv::TestHooks()->liveThreads(), 0u);
}

}  // namespace
