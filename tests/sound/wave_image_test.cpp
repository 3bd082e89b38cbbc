// The sound buffers' reading of PCM files held whole in memory.
#include <gtest/gtest.h>

#include "sound/buffers/wave_image.h"
#include "support/sound_mgr_rig.h"

using namespace sound_test;

namespace {

// Passes the vector's own size as the length, so a shortened copy is parsed as a shorter file.
bool Parse(const std::vector<std::uint8_t>& bytes, WaveFileInfo& info) {
    return ParseWaveImage(bytes.data(), bytes.size(), info);
}

TEST(WaveImage, ReadsTheFormatTheSamplesAndTheEnginesChunk) {
    // One hundred mono 16-bit samples make 200 data bytes and 100 frames; 100 / 22050 s is about
    // 4.54 ms, which must come back as 5, not cut down to 4.
    const auto bytes = PcmFile(std::vector<std::int16_t>(100, 7), 22050, {VrekList(kSoundFlagStreamed, 0.25f)});
    WaveFileInfo info;
    ASSERT_TRUE(Parse(bytes, info));
    EXPECT_EQ(info.format.samplesPerSec, 22050u);
    EXPECT_EQ(info.format.bitsPerSample, 16);
    EXPECT_EQ(info.dataSize, 200u);
    EXPECT_EQ(info.sampleFrames, 100u);
    // Samples are stored low byte first, so 7 is the bytes 07 00 and dataOffset must land on the
    // 07.
    EXPECT_EQ(bytes[info.dataOffset], 7);
    EXPECT_EQ(info.soundFlags, kSoundFlagStreamed);
    EXPECT_FLOAT_EQ(info.pitchVariation, 0.25f);
    EXPECT_EQ(WaveDurationMs(info), 5u);
}

TEST(WaveImage, RefusesWhatIsNotPlainPcm) {
    struct Case {
        const char* name;
        std::function<void(WaveFileDesc&)> change;
    };
    const Case cases[] = {
        {"ms_adpcm", [](WaveFileDesc& d) { d.formatTag = 2; }},
        {"ima_adpcm", [](WaveFileDesc& d) { d.formatTag = 17; }},
        {"24_bit", [](WaveFileDesc& d) { d.bitsPerSample = 24; }},
        {"three_channels", [](WaveFileDesc& d) { d.channels = 3; }},
        {"no_byte_rate", [](WaveFileDesc& d) { d.avgBytesPerSec = 0xFFFFFFFF; d.samplesPerSec = 0; }},
        {"wrong_block_align", [](WaveFileDesc& d) { d.blockAlign = 3; }},
        {"half_a_frame", [](WaveFileDesc& d) { d.data.push_back(1); }},
    };
    for (const Case& c : cases) {
        // Rebuilt for each case, so that one change never carries over into the next. The start is
        // mono, 16 bits, 20 data bytes at 2 bytes a frame; the byte pushed by the last case makes
        // 21, which whole frames cannot fill.
        WaveFileDesc desc = wave_Pcm16(std::vector<std::int16_t>(10, 1), 1, 44100);
        c.change(desc);
        WaveFileInfo info;
        EXPECT_FALSE(Parse(wave_Write(desc), info)) << c.name;
        EXPECT_EQ(info.dataSize, 0u) << "nothing half-read";
    }
    WaveFileInfo info;
    EXPECT_FALSE(ParseWaveImage(nullptr, 0, info));
}

TEST(WaveImage, EveryCutIsRefusedUnlessWhatIsLeftIsAWholeFile) {
    const auto whole = PcmFile(std::vector<std::int16_t>(40, 3), 44100, {VrekList(0, 0.1f)});
    WaveFileInfo full;
    ASSERT_TRUE(Parse(whole, full));
    // Stops one byte short of the whole file, which has parsed above. Refused cuts are passed
    // over; an accepted one must still hold all 80 sample bytes.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        const std::vector<std::uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        WaveFileInfo info;
        if (!Parse(part, info)) continue;
        // Only the chunks after the samples can be lost.
        EXPECT_GE(cut, full.dataOffset + full.dataSize) << cut;
        EXPECT_EQ(info.dataSize, full.dataSize) << cut;
    }
}

}  // namespace
