// The sound buffers' RIFF/WAVE reader over files of every shape the writer
// in tools/ makes.
#include <gtest/gtest.h>

#include <functional>

#include "files/streams/streams.h"
#include "sound/buffers/wave_file.h"
#include "tools/wave/wave_writer.h"

namespace {

// Checks the WAVE parser against files built in memory, many of them one change away from a plain
// PCM or IMA file. Each row of the table pairs a file builder with the expected verdict and a
// check on the parsed info, and the parameterised test builds, parses and checks one row at a
// time. The bytes reach the parser through a memory stream that is released before the result is
// returned. Separate tests call the duration and frame arithmetic directly and parse a file cut at
// every possible length.
bool Parse(const std::vector<std::uint8_t>& bytes, WaveFileInfo& info) {
    IInStream* stream = CreateMemInStream(bytes.data(), static_cast<std::uint32_t>(bytes.size()), false);
    const bool parsed = ParseWaveFile(stream, info);
    SafeReleaseStream(&stream);
    return parsed;
}

// One 16-bit sample a frame, so the default 100 frames make the 200 data bytes that many rows
// expect.
WaveFileDesc Pcm(std::uint32_t frames = 100) { return wave_Pcm16(std::vector<std::int16_t>(frames, 7), 1, 22050); }

// A mono IMA ADPCM layout of 1025 data bytes in blocks of 512, no "fact".
WaveFileDesc Ima1025() {
    WaveFileDesc desc;
    desc.formatTag = 17;
    desc.channels = 1;
    desc.samplesPerSec = 22050;
    desc.avgBytesPerSec = 11100;
    desc.blockAlign = 512;
    desc.bitsPerSample = 4;
    // 0x03F9 with its low byte first, or 1017 frames a block: the 4 header bytes carry one sample
    // and the other 508 bytes two each, 508 * 2 + 1.
    desc.formatExtra = {0xF9, 0x03};
    // Two full blocks and one byte over, which makes the frame count depend on how a partial block
    // is treated.
    desc.data.assign(1025, 0x11);
    return desc;
}

// The node of the tree with that id, searched depth first.
RiffNode* Find(RiffNode& node, const std::string& id) {
    if (node.id == id) return &node;
    for (RiffNode& child : node.children) {
        // The pointer leads into the tree itself, so a change through it changes the file to be
        // written. Adding children afterwards may move the nodes.
        if (RiffNode* found = Find(child, id)) return found;
    }
    return nullptr;
}

struct Row {
    const char* name;
    // A function instead of the bytes, so the file is built when its row runs and not while the
    // static table is being initialised.
    std::function<std::vector<std::uint8_t>()> file;
    bool accepted;
    // Null in the refused rows, whose cleared info the test body checks itself.
    std::function<void(const WaveFileInfo&)> check;
};

// GoogleTest finds this overload by argument lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class WaveFileRows : public ::testing::TestWithParam<Row> {};

TEST_P(WaveFileRows, ReadsWhatTheFileHolds) {
    const Row& row = GetParam();
    WaveFileInfo info;
    EXPECT_EQ(Parse(row.file(), info), row.accepted);
    if (!row.accepted) {
        EXPECT_EQ(info.format.formatTag, 0) << "a refused file leaves the info cleared";
        EXPECT_EQ(info.dataSize, 0u);
    }
    if (row.check) row.check(info);
}

const Row kRows[] = {
    {"fmt_of_16_bytes_has_no_extra_size",
     [] {
         WaveFileDesc desc = Pcm();
         // Extra bytes are described although a fmt chunk of 16 bytes has no room for the extra
         // size field, which must then read as 0.
         desc.formatExtra = {9, 9};
         return wave_WriteTree(wave_Tree(desc, 16));
     },
     true,
     [](const WaveFileInfo& i) {
         EXPECT_EQ(i.format.extraSize, 0);
         EXPECT_EQ(i.format.samplesPerSec, 22050u);
         EXPECT_EQ(i.dataSize, 200u);
     }},
    {"fmt_of_40_bytes_keeps_its_first_18",
     [] { return wave_WriteTree(wave_Tree(Pcm(), 40)); }, true,
     [](const WaveFileInfo& i) {
         // 40 bytes less the 18 of the basic format leave 22.
         EXPECT_EQ(i.format.extraSize, 22);
         EXPECT_EQ(i.format.bitsPerSample, 16);
         EXPECT_EQ(i.dataSize, 200u) << "the chunk after it is found";
     }},
    {"odd_chunk_skips_its_pad",
     [] {
         RiffNode tree = wave_Tree(Pcm());
         // Placed between fmt and data, so the reader must step over 3 bytes and the pad to reach
         // the data.
         tree.children.insert(tree.children.begin() + 1, wave_Leaf("junk", {1, 2, 3}));
         return wave_WriteTree(tree);
     },
     true, [](const WaveFileInfo& i) { EXPECT_EQ(i.dataSize, 200u); }},
    {"odd_chunk_without_its_pad_hides_what_follows",
     [] {
         RiffNode tree = wave_Tree(Pcm());
         RiffNode junk = wave_Leaf("junk", {1, 2, 3});
         // The reader still skips 4 bytes for a body of 3, so it takes the next chunk's id from
         // its second letter and finds no data.
         junk.pad = false;
         tree.children.insert(tree.children.begin() + 1, junk);
         return wave_WriteTree(tree);
     },
     true, [](const WaveFileInfo& i) { EXPECT_EQ(i.dataSize, 0u) << "the data header is read one byte late"; }},
    {"chunk_claiming_past_the_end_ends_at_the_end",
     [] {
         RiffNode tree = wave_Tree(Pcm());
         Find(tree, "data")->claimedSize = 100000;
         tree.children.push_back(wave_VrekList(kSoundFlagStreamed, 0.5f));
         return wave_WriteTree(tree);
     },
     true,
     [](const WaveFileInfo& i) {
         // The list written behind the data takes 8 + 4 + 8 + 8 = 28 bytes, all of them inside the
         // claimed 100000.
         EXPECT_EQ(i.dataSize, 200u + 28u) << "clipped to what the file holds after the offset";
         EXPECT_EQ(i.soundFlags, 0u) << "what lies inside the claimed data is not read as chunks";
     }},
    {"cut_file_claims_no_samples_it_lacks",
     [] { return wave_Cut(wave_Write(Pcm()), 44 + 51); }, true,
     [](const WaveFileInfo& i) {
         // 12 bytes of RIFF header, 8 + 16 of fmt and 8 of data header make 44. The cut leaves 51
         // bytes after them, and the odd size is not rounded to whole samples.
         EXPECT_EQ(i.dataOffset, 44u);
         EXPECT_EQ(i.dataSize, 51u);
     }},
    {"mono_ima_block_512_data_1025_has_3051_frames", [] { return wave_Write(Ima1025()); }, true,
     [](const WaveFileInfo& i) { EXPECT_EQ(i.sampleFrames, 3051u); }},
    {"fact_before_data_is_replaced_by_the_count",
     [] {
         WaveFileDesc desc = Ima1025();
         // The bytes are 1000, low byte first. The data chunk comes later and its computed count,
         // 3 blocks of 1017, takes the place of that value.
         desc.before.push_back({"fact", {0xE8, 0x03, 0, 0}});
         return wave_Write(desc);
     },
     true, [](const WaveFileInfo& i) { EXPECT_EQ(i.sampleFrames, 3051u); }},
    {"fact_after_data_wins",
     [] {
         WaveFileDesc desc = Ima1025();
         // The same 1000, now read after the data chunk has set its count, so it stays.
         desc.after.push_back({"fact", {0xE8, 0x03, 0, 0}});
         return wave_Write(desc);
     },
     true, [](const WaveFileInfo& i) { EXPECT_EQ(i.sampleFrames, 1000u); }},
    {"fact_of_pcm_is_ignored",
     [] {
         WaveFileDesc desc = Pcm();
         desc.after.push_back({"fact", {0xE8, 0x03, 0, 0}});
         return wave_Write(desc);
     },
     true, [](const WaveFileInfo& i) { EXPECT_EQ(i.sampleFrames, 0u); }},
    {"vrek_inside_info_is_read",
     [] {
         RiffNode tree = wave_Tree(Pcm());
         tree.children.push_back(wave_VrekList(kSoundFlagDecodeOnPlay, 0.25f));
         return wave_WriteTree(tree);
     },
     true,
     [](const WaveFileInfo& i) {
         EXPECT_EQ(i.soundFlags, kSoundFlagDecodeOnPlay);
         EXPECT_FLOAT_EQ(i.pitchVariation, 0.25f);
     }},
    {"vrek_outside_info_is_ignored",
     [] {
         RiffNode tree = wave_Tree(Pcm());
         // The form is matched with exact case, so neither spelling counts. The bare chunk further
         // down would set the flags to 1 if it were read outside a list.
         tree.children.push_back(wave_VrekList(kSoundFlagStreamed, 0.25f, "INFO"));
         tree.children.push_back(wave_VrekList(kSoundFlagStreamed, 0.25f, "Info"));
         tree.children.push_back(wave_Leaf("vrek", {1, 0, 0, 0, 0, 0, 0, 0}));
         return wave_WriteTree(tree);
     },
     true,
     [](const WaveFileInfo& i) {
         EXPECT_EQ(i.soundFlags, 0u);
         EXPECT_EQ(i.pitchVariation, 0.0f);
     }},
    {"fmt_inside_a_list_is_ignored",
     [] {
         RiffNode tree = wave_Tree(Pcm());
         WaveFileDesc other = Pcm();
         other.samplesPerSec = 8000;
         // Child 0 is the fmt chunk, so the list carries a second format of 8000 Hz that must not
         // replace the first.
         tree.children.push_back(wave_List("WAVX", {wave_Tree(other).children[0]}));
         return wave_WriteTree(tree);
     },
     true, [](const WaveFileInfo& i) { EXPECT_EQ(i.format.samplesPerSec, 22050u); }},
    {"chunks_in_another_order_and_nested_lists",
     [] {
         RiffNode tree = wave_Tree(Pcm());
         // Puts data ahead of fmt; the reader must not depend on having seen the format first.
         std::swap(tree.children[0], tree.children[1]);
         // The RIFF itself, 6 wrappers and the vrek list make 8 containers, the deepest nesting
         // accepted.
         tree.children.push_back(wave_Nested(wave_VrekList(kSoundFlagStreamed, 0.0f), 6));
         return wave_WriteTree(tree);
     },
     true,
     [](const WaveFileInfo& i) {
         EXPECT_EQ(i.dataSize, 200u);
         EXPECT_EQ(i.soundFlags, kSoundFlagStreamed) << "eight containers deep is still read";
     }},
    {"nesting_deeper_than_eight_is_refused",
     [] {
         RiffNode tree = wave_Tree(Pcm());
         // One wrapper more gives 1 + 7 + 1 = 9 containers, and the whole file is refused even
         // though its fmt and data are sound.
         tree.children.push_back(wave_Nested(wave_VrekList(0, 0.0f), 7));
         return wave_WriteTree(tree);
     },
     false, nullptr},
    {"cue_on_data_with_its_label",
     [] {
         RiffNode tree = wave_Tree(Pcm());
         tree.children.push_back(wave_CueChunk(7, 20));
         // A label for another id comes first, so taking the first label without comparing ids
         // would give 5.
         tree.children.push_back(wave_LabelList(3, 5));
         tree.children.push_back(wave_LabelList(7, 50));
         return wave_WriteTree(tree);
     },
     true,
     [](const WaveFileInfo& i) {
         EXPECT_EQ(i.cuePresent, 1u);
         EXPECT_EQ(i.cueId, 7u);
         EXPECT_EQ(i.cuePosition, 20u);
         EXPECT_EQ(i.regionLength, 50u) << "the label of the cue's id";
     }},
    {"cue_on_another_chunk_is_no_cue",
     [] {
         RiffNode tree = wave_Tree(Pcm());
         tree.children.push_back(wave_CueChunk(7, 20, "slnt"));
         tree.children.push_back(wave_LabelList(7, 50));
         return wave_WriteTree(tree);
     },
     true,
     [](const WaveFileInfo& i) {
         EXPECT_EQ(i.cuePresent, 0u);
         // With no cue accepted, the label has no id to match and its 50 is not taken.
         EXPECT_EQ(i.regionLength, 0u);
     }},
    {"cue_of_two_bytes_is_skipped",
     [] {
         RiffNode tree = wave_Tree(Pcm());
         // Too short for the 4-byte count that opens a cue chunk. It sits before the data to show
         // that the walk goes on after it.
         tree.children.insert(tree.children.begin() + 1, wave_Leaf("cue ", {1, 0}));
         return wave_WriteTree(tree);
     },
     true,
     [](const WaveFileInfo& i) {
         EXPECT_EQ(i.cuePresent, 0u);
         EXPECT_EQ(i.dataSize, 200u);
     }},
    {"ms_adpcm_is_refused",
     [] {
         WaveFileDesc desc = Pcm();
         desc.formatTag = 2;
         return wave_Write(desc);
     },
     false, nullptr},
    {"mp3_is_taken",
     [] {
         WaveFileDesc desc = Pcm();
         desc.formatTag = 85;
         desc.bitsPerSample = 0;
         return wave_Write(desc);
     },
     true, [](const WaveFileInfo& i) { EXPECT_EQ(i.format.formatTag, 85); }},
    {"no_byte_rate_is_refused",
     [] {
         WaveFileDesc desc = Pcm();
         desc.avgBytesPerSec = 0;
         return wave_Write(desc);
     },
     false, nullptr},
    {"ima_block_below_4_bytes_a_channel_is_refused",
     [] {
         WaveFileDesc desc = Ima1025();
         desc.channels = 2;
         // Two channels need 2 * 4 = 8 header bytes in each block, so 7 is one short.
         desc.blockAlign = 7;
         return wave_Write(desc);
     },
     false, nullptr},
    {"ima_of_three_channels_is_refused",
     [] {
         WaveFileDesc desc = Ima1025();
         desc.channels = 3;
         return wave_Write(desc);
     },
     false, nullptr},
    {"ima_of_other_than_4_bits_is_refused",
     [] {
         WaveFileDesc desc = Ima1025();
         desc.bitsPerSample = 3;
         return wave_Write(desc);
     },
     false, nullptr},
    {"no_fmt_is_refused", [] { return wave_WriteTree(wave_List("WAVE", {wave_Leaf("data", {1, 2})})); }, false,
     nullptr},
};

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, WaveFileRows, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

TEST(WaveFile, DurationAndImaFramesStayIn64Bits) {
    WaveFileInfo info;
    info.format.avgBytesPerSec = 1000;
    info.dataSize = 5000000;  // x 1000 wraps 32 bits
    // The product is 5000000000, above the 32-bit limit of 4294967295, while the result itself
    // fits.
    EXPECT_EQ(snd_WaveDurationMs(info), 5000000u);
    info.format.avgBytesPerSec = 3;
    info.dataSize = 1;
    EXPECT_EQ(snd_WaveDurationMs(info), 333u) << "1000 / 3 + 0.5, truncated";
    info.format.avgBytesPerSec = 0;
    // A byte rate of zero gives a duration of 0 instead of a division by zero.
    EXPECT_EQ(snd_WaveDurationMs(info), 0u);
    // 1025 bytes count as 3 blocks, the last one partial, at 1017 frames each.
    EXPECT_EQ(snd_ImaFrames(1025, 512, 1), 3051u);
    // The headers of two channels take 8 of the 1024 bytes. Each channel keeps 508 bytes of two
    // samples, plus the one in its header: 1017.
    EXPECT_EQ(snd_ImaFrames(1024, 1024, 2), 1017u);
    // A block of 3 bytes cannot hold the 4-byte header, and one of 0 bytes could not be divided
    // by; both give no frames.
    EXPECT_EQ(snd_ImaFrames(100, 3, 1), 0u);
    EXPECT_EQ(snd_ImaFrames(100, 0, 1), 0u);
}

TEST(WaveFile, EveryCutOfAFileOfEveryChunkKindIsReadWithinTheCut) {
    WaveFileDesc desc = Ima1025();
    desc.before.push_back({"fact", {0xE8, 0x03, 0, 0}});
    RiffNode tree = wave_Tree(desc, 40);
    tree.children.push_back(wave_Leaf("junk", {1, 2, 3}));
    tree.children.push_back(wave_CueChunk(2, 100));
    tree.children.push_back(wave_LabelList(2, 300));
    tree.children.push_back(wave_Nested(wave_VrekList(kSoundFlagDecodeAtLoad, 0.1f), 2));
    const std::vector<std::uint8_t> whole = wave_WriteTree(tree);
    WaveFileInfo full;
    ASSERT_TRUE(Parse(whole, full));
    // These two values come from chunks near the end of the file, so they prove that the uncut
    // file is read all the way through before the cuts begin.
    ASSERT_EQ(full.regionLength, 300u);
    ASSERT_EQ(full.soundFlags, kSoundFlagDecodeAtLoad);
    // Runs from an empty file up to and including the uncut one.
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        WaveFileInfo info;
        // A cut may be refused, for example when the format is incomplete; the limits below apply
        // only to the accepted ones.
        if (!Parse(wave_Cut(whole, cut), info)) continue;
        EXPECT_LE(info.dataOffset + info.dataSize, cut) << cut;
        EXPECT_EQ(info.format.formatTag, full.format.formatTag) << cut;
    }
}

}  // namespace
