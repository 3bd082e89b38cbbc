// The driver's content readers: the RIFF/WAVE layout of streams and file
// images, IMA ADPCM decoding and MPEG layer 3 decoding through the
// library, each against files of the writer in tools/.
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstring>
#include <memory>

#include "modules/sound_driver/driver_memory.h"
#include "modules/sound_driver/pcm_image.h"
#include "modules/sound_driver/sound_sys.h"
#include "modules/sound_driver/stream_reader.h"
#include "modules/sound_driver/wave_layout.h"
#include "support/signal_measure.h"
#include "support/wave_reader.h"
#include "tools/wave/wave_writer.h"

using namespace sound_test;

namespace {

// Feeds the driver's decoders sounds made by the wave_ helpers and checks what comes back. IMA
// data goes through ImaDesc, which describes the bytes in place, and DecodeIma, which returns PCM;
// the encoder's own reconstruction serves as the exact reference. MP3 has no such reference here,
// so its tests measure length, frequency and level instead. The layout tests rename, overwrite or
// cut parts of whole files and expect a set error or a shorter result. Tests that decode compare
// MemLiveBlocks before and after, so a block left behind on success or refusal shows.
constexpr std::uint32_t kRate = 22050;

// The description points into data without copying, so the vector must outlive it and must not be
// resized while it is in use. The data size is the vector's real size, which lets a test shorten
// the vector and still announce the old frame count.
QVSoundSampleDesc ImaDesc(const std::vector<std::uint8_t>& data, std::uint32_t channels, std::uint32_t blockAlign,
                          std::uint32_t frames) {
    QVSoundSampleDesc desc;
    desc.formatTag = kQVWaveFormatImaAdpcm;
    desc.samples = data.data();
    desc.dataSize = static_cast<std::uint32_t>(data.size());
    desc.samplesPerSec = kRate;
    desc.bitsPerSample = 4;
    desc.channels = channels;
    desc.sampleFrames = frames;
    desc.blockAlign = blockAlign;
    desc.samplesAgain = data.data();
    return desc;
}

// Decodes through the driver's slot and reads the image back; the image is freed.
bool DecodeIma(const QVSoundSampleDesc& desc, PcmWave* out) {
    // Decoding needs neither Startup nor an output, so a bare driver object will do.
    snddrv::CSoundSys driver;
    void* image = nullptr;
    std::uint32_t size = 0;
    if (!driver.DecodeImaAdpcm(&desc, &image, &size)) return false;
    // The result is kept rather than returned at once, so that the image is freed even when it
    // cannot be read as a wave. Callers use *out after the free.
    const bool read = ReadPcmWave(image, size, out);
    driver.MemFree(image);
    return read;
}

// Past the first frames, where the step size is still finding the signal.
double SnrDb(const std::vector<std::int16_t>& original, const std::vector<std::int16_t>& decoded, std::size_t from) {
    // Sums the energy of the original and of the error from index from onwards. Samples are
    // interleaved, so from counts samples, not frames, and decoded must be at least as long as
    // original.
    double signal = 0.0;
    double noise = 0.0;
    for (std::size_t i = from; i < original.size(); ++i) {
        signal += double(original[i]) * original[i];
        // The difference is taken in double: two 16-bit samples can lie 65535 apart, and that
        // squared no longer fits a 32-bit int.
        noise += (double(original[i]) - decoded[i]) * (double(original[i]) - decoded[i]);
    }
    // The floor of 1 keeps a perfect decode from dividing by zero. These are energies, hence the
    // factor 10: a signal with 100 times the error's energy gives 20 dB.
    return 10.0 * std::log10(signal / std::max(noise, 1.0));
}

// One block layout to encode and decode; blockAlign is in bytes over all channels, and frames
// counts samples per channel.
struct ImaCase {
    const char* name;
    std::uint32_t channels;
    std::uint32_t blockAlign;
    std::uint32_t frames;
};

// GoogleTest finds this by the argument's type and prints the case's name instead of the struct's
// raw bytes.
void PrintTo(const ImaCase& c, std::ostream* out) { *out << c.name; }


// The parameterized suite runs under the prefix "Layouts/", so the plain tests below that share
// its name form a suite of their own.
class ImaAdpcmDecoding : public ::testing::TestWithParam<ImaCase> {};

// Two references are used. The encoder's reconstruction must match bit for bit, and the original
// tone must be close, which catches a mistake that encoder and decoder have in common.
TEST_P(ImaAdpcmDecoding, GivesWhatOurEncoderReconstructs) {
    const ImaCase& c = GetParam();
    const auto tone = wave_Tone(1000.0, kRate, c.frames, 0.6, c.channels);
    std::vector<std::uint8_t> data;
    std::vector<std::int16_t> reconstructed;
    ASSERT_EQ(wave_EncodeImaAdpcm(tone, c.channels, c.blockAlign, &data, &reconstructed), c.frames);
    // Counted after encoding and right before decoding, so the difference is the decoder's alone.
    const std::uint32_t live = snddrv::MemLiveBlocks();
    PcmWave wave;
    ASSERT_TRUE(DecodeIma(ImaDesc(data, c.channels, c.blockAlign, c.frames), &wave));
    EXPECT_EQ(snddrv::MemLiveBlocks(), live);
    EXPECT_EQ(wave.formatTag, kQVWaveFormatPcm);
    EXPECT_EQ(wave.channels, c.channels);
    EXPECT_EQ(wave.rate, kRate);
    // Must stop the test on a mismatch: the loop and SnrDb below index both vectors by this length
    // without checking.
    ASSERT_EQ(wave.samples.size(), std::size_t{c.frames} * c.channels);
    for (std::size_t i = 0; i < wave.samples.size(); ++i) ASSERT_EQ(wave.samples[i], reconstructed[i]) << "sample " << i;
    // Skips 100 frames, which is 200 samples in stereo.
    EXPECT_GT(SnrDb(tone, wave.samples, 100 * c.channels), 20.0);
}

// A mono block of 512 bytes holds 1017 frames, so 5000 frames fill four blocks and part of a
// fifth. Blocks of 36 bytes hold 65 frames, so 777 make eleven and a part. The stereo block of 256
// holds (256 - 8) * 8 / 4 / 2 + 1 = 249, exactly one block.
INSTANTIATE_TEST_SUITE_P(Layouts, ImaAdpcmDecoding,
                         ::testing::Values(ImaCase{"Mono512", 1, 512, 5000}, ImaCase{"Stereo1024", 2, 1024, 4000},
                                           ImaCase{"MonoSmallBlocks", 1, 36, 777},
                                           ImaCase{"StereoOneBlock", 2, 256, 249}),
                         [](const ::testing::TestParamInfo<ImaCase>& info) { return info.param.name; });

TEST(ImaAdpcmDecoding, CutLastBlockGivesThePartsFrameCountWithoutReadingPastIt) {
    // Mono, blocks of 512 bytes, 1025 bytes of data and no "fact": 3 x 1017 frames.
    const auto tone = wave_Tone(440.0, kRate, 3 * 1017, 0.5);
    std::vector<std::uint8_t> data;
    std::vector<std::int16_t> reconstructed;
    wave_EncodeImaAdpcm(tone, 1, 512, &data, &reconstructed);
    // Two whole blocks take 1024 bytes, which leaves a single byte for the third.
    data.resize(1025);
    // Asks the vector to give up its spare capacity, so that a read past the cut leaves the
    // allocation, where a memory checker can see it.
    data.shrink_to_fit();
    // Blocks are rounded up: (1025 + 511) / 512 = 3. Each gives 508 * 2 = 1016 samples from its
    // 4-bit codes plus the one stored in its header, 1017 in all.
    const std::uint32_t frames = static_cast<std::uint32_t>((1025 + 511) / 512 * ((512 - 4) * 8 / 4 + 1));
    ASSERT_EQ(frames, 3051u);
    PcmWave wave;
    ASSERT_TRUE(DecodeIma(ImaDesc(data, 1, 512, frames), &wave));
    ASSERT_EQ(wave.samples.size(), 3051u);
    // 2034 is 2 * 1017, the frames of the two whole blocks, which the cut must leave untouched.
    for (std::size_t i = 0; i < 2034; ++i) ASSERT_EQ(wave.samples[i], reconstructed[i]) << "frame " << i;
    // One byte cannot hold the third block's header: its frames are silent.
    for (std::size_t i = 2034; i < 3051; ++i) ASSERT_EQ(wave.samples[i], 0) << "frame " << i;
}

TEST(ImaAdpcmDecoding, FrameCountIsCappedByWhatTheBlocksHold) {
    const auto tone = wave_Tone(440.0, kRate, 1017, 0.5);
    std::vector<std::uint8_t> data;
    wave_EncodeImaAdpcm(tone, 1, 512, &data);
    PcmWave wave;
    // The claimed count would need nearly 4 GiB of 16-bit samples; the single block of 512 bytes
    // limits the result to 1017.
    ASSERT_TRUE(DecodeIma(ImaDesc(data, 1, 512, 0x7FFFFFFF), &wave));
    EXPECT_EQ(wave.samples.size(), 1017u);
}

// Compares two decodes instead of fixed samples: an index past the table's end must act just as
// the last valid index does.
TEST(ImaAdpcmDecoding, StepIndexOutsideTheTableIsClamped) {
    const auto tone = wave_Tone(300.0, kRate, 2034, 0.5);
    std::vector<std::uint8_t> data;
    wave_EncodeImaAdpcm(tone, 1, 512, &data);
    std::vector<std::uint8_t> clamped = data;
    // A mono block starts with a 16-bit sample followed by the step index, so this is the index of
    // the second block. The IMA step table has 89 entries, 0 to 88, and 200 lies outside it.
    data[512 + 2] = 200;
    clamped[512 + 2] = 88;
    PcmWave damaged;
    PcmWave expected;
    ASSERT_TRUE(DecodeIma(ImaDesc(data, 1, 512, 2034), &damaged));
    ASSERT_TRUE(DecodeIma(ImaDesc(clamped, 1, 512, 2034), &expected));
    EXPECT_EQ(damaged.samples, expected.samples);
}

// In stereo the channels take turns of 4 bytes, 8 samples each, after two headers of 4 bytes.
TEST(ImaAdpcmDecoding, StereoBlockCutInsideATurnKeepsItsWholeTurns) {
    const auto tone = wave_Tone(500.0, kRate, 249, 0.5, 2);
    std::vector<std::uint8_t> data;
    std::vector<std::int16_t> reconstructed;
    wave_EncodeImaAdpcm(tone, 2, 256, &data, &reconstructed);
    // The headers, two whole pairs of turns and half of the next.
    data.resize(8 + 16 + 5);
    data.shrink_to_fit();
    PcmWave wave;
    ASSERT_TRUE(DecodeIma(ImaDesc(data, 2, 256, 249), &wave));
    // The length stays the 249 frames announced, although most of the block is gone.
    ASSERT_EQ(wave.samples.size(), 249u * 2);
    // One frame comes from the headers and 8 from each whole pair of turns: 1 + 2 * 8 = 17. The
    // last 5 bytes hold a full left turn but a single byte of the right one, so that pair is
    // dropped and the rest is silence.
    for (std::size_t i = 0; i < 17 * 2; ++i) ASSERT_EQ(wave.samples[i], reconstructed[i]) << "sample " << i;
    for (std::size_t i = 17 * 2; i < wave.samples.size(); ++i) ASSERT_EQ(wave.samples[i], 0) << "sample " << i;
}

// Every row spoils one field of a fresh description, so a refusal can be put down to that field.
TEST(ImaAdpcmDecoding, RefusesWhatIsNoImaAdpcm) {
    const std::vector<std::uint8_t> data(512, 0x11);
    struct Refusal {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*spoil)(QVSoundSampleDesc*);
    };
    const Refusal refusals[] = {
        {"PCM tag", [](QVSoundSampleDesc* d) { d->formatTag = kQVWaveFormatPcm; }},
        {"8 bits", [](QVSoundSampleDesc* d) { d->bitsPerSample = 8; }},
        {"no channels", [](QVSoundSampleDesc* d) { d->channels = 0; }},
        {"three channels", [](QVSoundSampleDesc* d) { d->channels = 3; }},
        {"block no bigger than its headers", [](QVSoundSampleDesc* d) { d->blockAlign = 8; }},
        {"no samples", [](QVSoundSampleDesc* d) { d->samples = nullptr; }},
        {"no rate", [](QVSoundSampleDesc* d) { d->samplesPerSec = 0; }},
    };
    snddrv::CSoundSys driver;
    const std::uint32_t live = snddrv::MemLiveBlocks();
    for (const Refusal& refusal : refusals) {
        // Two channels mean 8 bytes of headers, which is why the row that sets blockAlign to 8
        // leaves no room for samples.
        QVSoundSampleDesc desc = ImaDesc(data, 2, 512, 100);
        refusal.spoil(&desc);
        // The outputs start out non-null and non-zero, so the checks below prove that a refusal
        // clears them rather than leaves them alone.
        void* image = &desc;
        std::uint32_t size = 7;
        EXPECT_FALSE(driver.DecodeImaAdpcm(&desc, &image, &size)) << refusal.name;
        EXPECT_EQ(image, nullptr) << refusal.name;
        EXPECT_EQ(size, 0u) << refusal.name;
    }
    void* image = nullptr;
    std::uint32_t size = 0;
    // A missing description is refused like a bad one, and the count below covers this call too.
    EXPECT_FALSE(driver.DecodeImaAdpcm(nullptr, &image, &size));
    EXPECT_EQ(snddrv::MemLiveBlocks(), live);
}

// Returns the whole RIFF/WAVE file; through desc the caller can also get the bare MPEG frames in
// its data. The encoding is checked with EXPECT because ASSERT cannot be used in a function that
// returns a value.
std::vector<std::uint8_t> Mp3File(std::uint32_t frames, std::uint16_t channels, WaveFileDesc* desc = nullptr) {
    WaveFileDesc file;
    EXPECT_TRUE(wave_Mp3(wave_Tone(1000.0, 44100, frames, 0.5, channels), channels, 44100, 128000, &file));
    if (desc) *desc = file;
    return wave_Write(file);
}

// Runs mono and stereo, each from two forms of the same sound, and allows for what the codec adds
// at both ends.
TEST(Mp3Decoding, ToneDecodesToItsFrequencyAndLengthWithinTheCodecDelay) {
    for (const std::uint16_t channels : {1, 2}) {
        WaveFileDesc desc;
        const auto file = Mp3File(22050, channels, &desc);
        snddrv::CSoundSys driver;
        const std::uint32_t live = snddrv::MemLiveBlocks();
        // As a whole RIFF/WAVE file, and as its bare frames.
        const std::vector<std::uint8_t>* const inputs[] = {&file, &desc.data};
        // Both forms are passed with the same hint, so the decoder has to tell them apart by their
        // bytes.
        for (const auto* bytes : inputs) {
            void* image = nullptr;
            std::uint32_t size = 0;
            ASSERT_TRUE(driver.DecodeFile(bytes->data(), static_cast<std::uint32_t>(bytes->size()), ".mp3", &image,
                                          &size, nullptr));
            PcmWave wave;
            ASSERT_TRUE(ReadPcmWave(image, size, &wave));
            driver.MemFree(image);
            ASSERT_EQ(wave.channels, channels);
            EXPECT_EQ(wave.rate, 44100u);
            const std::size_t frames = wave.samples.size() / channels;
            // The encoder's delay and its last frame's padding, at most three frames of 1152.
            EXPECT_GE(frames, 22050u);
            EXPECT_LE(frames, 22050u + 3 * 1152u);
            // The measuring helpers take interleaved stereo. For mono the second index equals the
            // first, so both sides get the same sample; for stereo it picks the right one.
            Frames stereo(frames * 2);
            for (std::size_t i = 0; i < frames; ++i) {
                stereo[i * 2] = wave.samples[i * channels];
                stereo[i * 2 + 1] = wave.samples[i * channels + channels - 1];
            }
            // The window leaves out the codec's start and end, and the length check above puts
            // frame 20000 inside the sound.
            EXPECT_NEAR(Frequency(stereo, 0, 44100, 2000, 20000), 1000.0, 5.0);
            // A sine's RMS is its peak over the square root of two: 16383.5 / 1.414 is about
            // 11585, and 800 allows some 7 percent either way.
            EXPECT_NEAR(Rms(stereo, 0, 2000, 20000), 0.5 * 32767 / std::sqrt(2.0), 800.0);
        }
        EXPECT_EQ(snddrv::MemLiveBlocks(), live);
    }
}

// Hint and content must both fit: real MP3 is refused under a wrong or missing hint, and other
// content is refused under the right one.
TEST(Mp3Decoding, RefusesWrongHintsAndContent) {
    const auto mp3 = Mp3File(4410, 1);
    const auto pcm = wave_Write(wave_Pcm16(wave_Tone(1000.0, 44100, 100, 0.5), 1, 44100));
    // This repeated byte forms neither a RIFF tag nor the run of set bits that starts an MPEG
    // frame.
    const std::vector<std::uint8_t> junk(2000, 0x5A);
    struct Refusal {
        const char* name;
        const std::vector<std::uint8_t>* bytes;
        const char* hint;
    };
    const Refusal refusals[] = {
        {"a wave hint", &mp3, ".wav"},
        {"no hint", &mp3, nullptr},
        {"PCM under an mp3 hint", &pcm, ".mp3"},
        {"junk", &junk, ".mp3"},
    };
    snddrv::CSoundSys driver;
    const std::uint32_t live = snddrv::MemLiveBlocks();
    for (const Refusal& refusal : refusals) {
        void* image = nullptr;
        std::uint32_t size = 0;
        EXPECT_FALSE(driver.DecodeFile(refusal.bytes->data(), static_cast<std::uint32_t>(refusal.bytes->size()),
                                       refusal.hint, &image, &size, nullptr))
            << refusal.name;
        EXPECT_EQ(image, nullptr) << refusal.name;
    }
    void* image = nullptr;
    std::uint32_t size = 0;
    // A null pointer is refused even though the size claims 100 bytes.
    EXPECT_FALSE(driver.DecodeFile(nullptr, 100, ".mp3", &image, &size, nullptr));
    EXPECT_EQ(snddrv::MemLiveBlocks(), live);
}

TEST(WaveLayout, FindsTheChunksWhereverTheyAre) {
    WaveFileDesc desc = wave_Pcm16(wave_Tone(1000.0, 44100, 1001, 0.5), 1, 44100);
    // The odd length matters: RIFF pads chunks to even sizes, and a reader that ignored the pad
    // byte would look for the next chunk one byte too early.
    desc.before.push_back({"LIST", std::vector<std::uint8_t>(7, 'x')});
    desc.after.push_back({"cue ", std::vector<std::uint8_t>(28, 0)});
    const auto file = wave_Write(desc);
    const snddrv::MemorySource source(file.data(), file.size());
    snddrv::WaveLayout layout;
    ASSERT_EQ(snddrv::ReadWaveLayout(source, &layout), snddrv::WaveError::None);
    // "RIFF" + size + "WAVE", "fmt " of 16, a 7-byte chunk padded to 8, the data's header.
    EXPECT_EQ(layout.dataOffset, 12u + 24u + 16u + 8u);
    // 1001 mono frames of 2 bytes; the "cue " chunk that follows must not be counted.
    EXPECT_EQ(layout.dataSize, 2002u);
    EXPECT_EQ(layout.format.samplesPerSec, 44100u);
    EXPECT_EQ(layout.format.bitsPerSample, 16u);
}

TEST(WaveLayout, RefusesWhatCannotBePlayed) {
    // With a 16-byte "fmt " directly followed by "data", the fields sit at fixed offsets: the
    // format's size at 16, tag at 20, channels at 22, rate at 24, bits at 34, "data" at 36 and its
    // size at 40. The rows below write to these, so another chunk in this file would break them.
    const auto good = wave_Write(wave_Pcm16(wave_Tone(1000.0, 44100, 100, 0.5), 1, 44100));
    struct Refusal {
        const char* name;
        void (*spoil)(std::vector<std::uint8_t>*);
        snddrv::WaveError error;
    };
    // The fields are little-endian and their values small, so writing the lowest byte sets the
    // whole field. A "fmt " of 14 bytes ends just before the bits per sample.
    const Refusal refusals[] = {
        {"no RIFF", [](std::vector<std::uint8_t>* f) { (*f)[0] = 'X'; }, snddrv::WaveError::NotRiffWave},
        {"no WAVE", [](std::vector<std::uint8_t>* f) { (*f)[8] = 'X'; }, snddrv::WaveError::NotRiffWave},
        {"fmt renamed", [](std::vector<std::uint8_t>* f) { (*f)[12] = 'x'; }, snddrv::WaveError::NoFormat},
        {"fmt of 14 bytes", [](std::vector<std::uint8_t>* f) { (*f)[16] = 14; }, snddrv::WaveError::NoFormat},
        {"data renamed", [](std::vector<std::uint8_t>* f) { (*f)[36] = 'x'; }, snddrv::WaveError::NoData},
        {"empty data", [](std::vector<std::uint8_t>* f) { std::memset(&(*f)[40], 0, 4); }, snddrv::WaveError::NoData},
        {"format tag 2", [](std::vector<std::uint8_t>* f) { (*f)[20] = 2; }, snddrv::WaveError::BadFormat},
        {"three channels", [](std::vector<std::uint8_t>* f) { (*f)[22] = 3; }, snddrv::WaveError::BadFormat},
        {"no rate", [](std::vector<std::uint8_t>* f) { std::memset(&(*f)[24], 0, 4); }, snddrv::WaveError::BadFormat},
        {"12 bits", [](std::vector<std::uint8_t>* f) { (*f)[34] = 12; }, snddrv::WaveError::BadFormat},
    };
    for (const Refusal& refusal : refusals) {
        // A fresh copy for each row keeps the damage from adding up.
        std::vector<std::uint8_t> file = good;
        refusal.spoil(&file);
        const snddrv::MemorySource source(file.data(), file.size());
        snddrv::WaveLayout layout;
        EXPECT_EQ(snddrv::ReadWaveLayout(source, &layout), refusal.error) << refusal.name;
    }
}

// The frames a stream reader gives over the bytes, to their end; 0 when it
// does not open.
std::uint64_t StreamedFrames(const std::vector<std::uint8_t>& bytes) {
    const auto reader = snddrv::StreamReader::OpenMemory(bytes.data(), bytes.size());
    // Callers cannot tell a refusal from a sound without frames; both count as 0.
    if (!reader) return 0;
    std::uint64_t total = 0;
    // Reads in portions of 1000 frames until a read gives none. The bytes themselves are not
    // looked at here.
    std::vector<std::uint8_t> out;
    while (const std::uint32_t got = reader->Read(1000, &out)) total += got;
    return total;
}

// Every reader meets every cut of a valid file: a cut file is refused or
// read as far as it goes, never past its end.
TEST(WaveLayout, EveryCutOfAValidFileIsReadSafely) {
    // The sounds are short because every length of every file is parsed, decoded and streamed in
    // turn.
    WaveFileDesc ima = wave_ImaAdpcm(wave_Tone(700.0, kRate, 600, 0.5), 1, kRate, 128);
    WaveFileDesc mp3;
    ASSERT_TRUE(wave_Mp3(wave_Tone(700.0, 44100, 1500, 0.5), 1, 44100, 64000, &mp3));
    const std::vector<std::vector<std::uint8_t>> files = {
        wave_Write(wave_Pcm16(wave_Tone(700.0, kRate, 300, 0.5), 2, kRate)), wave_Write(ima), wave_Write(mp3)};
    const std::uint32_t live = snddrv::MemLiveBlocks();
    for (const auto& file : files) {
        const snddrv::MemorySource whole(file.data(), file.size());
        snddrv::WaveLayout full;
        ASSERT_EQ(snddrv::ReadWaveLayout(whole, &full), snddrv::WaveError::None);
        const std::uint64_t fullFrames = StreamedFrames(file);
        // Without this a reader that opens nothing would pass all the comparisons below with 0.
        ASSERT_GT(fullFrames, 0u);
        // Starts at the empty file, whose data pointer may be null, and stops one byte short of
        // the whole.
        for (std::size_t length = 0; length < file.size(); ++length) {
            // A copy of exactly the cut, so that any read past it shows.
            const std::vector<std::uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
            const snddrv::MemorySource source(cut.data(), cut.size());
            snddrv::WaveLayout layout;
            // A cut may be refused, but if accepted it must hold at least one byte of data and
            // report just what is there. For the PCM file, whose data starts at 44, a cut at 50
            // must give 6.
            if (snddrv::ReadWaveLayout(source, &layout) == snddrv::WaveError::None) {
                ASSERT_GT(length, full.dataOffset);
                ASSERT_EQ(layout.dataSize, length - full.dataOffset);
            }
            snddrv::DecodedPcm pcm;
            std::uint32_t dataBytes = 0;
            // An accepted cut must yield some PCM and must not report more data than the whole
            // file has.
            if (snddrv::DecodeWaveImage(cut.data(), cut.size(), &pcm, &dataBytes)) {
                ASSERT_LE(dataBytes, full.dataSize);
                ASSERT_FALSE(pcm.bytes.empty());
            }
            ASSERT_LE(StreamedFrames(cut), fullFrames) << "cut at " << length;
        }
    }
    EXPECT_EQ(snddrv::MemLiveBlocks(), live);
}

}  // namespace
