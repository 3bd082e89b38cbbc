// Sound buffers loaded through the "wav" resource type on the recording
// driver: loop regions, refused files, the 8-bit option, decoding at load and
// on play, the voice allocator's duplicate test, freed and reloaded images,
// and streamed files in archives.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "files/resources/resource_mgr.h"
#include "files/streams/streams.h"
#include "sound/buffers/sound_buffer.h"
#include "sound/sound_settings.h"
#include "support/print_capture.h"
#include "support/sound_mgr_rig.h"
#include "tools/archive/archive_writer.h"

using namespace sound_test;

namespace {

// Gives each test its own rig, started with the default settings. If Init fails, the fatal
// assertion in SetUp keeps the test body from running.
class SoundBuffers : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(rig.Init(), QV_OK); }

    CSoundInstance* Play(const std::string& name, std::uint32_t flags = 0) {
        return rig.PlayClient(SoundMgrRig::Info(flags, name.c_str()));
    }
    // Writes the file and plays it once, so a buffer that comes back already has one instance
    // attached. Tests that count players or free buffers must reckon with that. Null means that
    // the play was refused. The caller does not own the buffer.
    CSoundBuffer* Load(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        rig.WriteFile(name, bytes);
        CSoundInstance* const sound = Play(name);
        return sound ? sound->GetBuffer() : nullptr;
    }
    // The lookup hands out a reference, which is given back at once so that tests needn't release
    // it. The pointer returned is borrowed, and is null when no type handles the name.
    IResourceType* WavType() {
        IResourceType* type = nullptr;
        GetResourceMgr().FindTypeForName("x.wav", &type);
        // The manager keeps its own reference for as long as the test runs.
        if (type) type->Release();
        return type;
    }

    SoundMgrRig rig;
};

// One second of mono 16-bit PCM at 22050 Hz, with the chunks given.
std::vector<std::uint8_t> Second(std::vector<RiffNode> chunks) {
    // At two bytes a frame this is 44100 bytes a second, so a data size or cue position converts
    // easily: 4410 bytes are 100 ms, and so are 2205 frames. The chunks given go after those the
    // wave already has.
    RiffNode tree = wave_Tree(wave_Pcm16(std::vector<std::int16_t>(22050, 3), 1, 22050));
    for (RiffNode& chunk : chunks) tree.children.push_back(std::move(chunk));
    return wave_WriteTree(tree);
}

// Blocks of 256 bytes in mono hold 505 frames: one in the 4-byte header and two in each of the
// other 252 bytes. The default 2000 frames thus fill four blocks, which decode to 2020 frames.
WaveFileDesc Ima(std::uint32_t frames = 2000) {
    return wave_ImaAdpcm(wave_Tone(440.0, 22050, frames, 0.5), 1, 22050, 256);
}

std::vector<std::uint8_t> WithVrek(const WaveFileDesc& desc, std::uint32_t soundFlags) {
    RiffNode tree = wave_Tree(desc);
    tree.children.push_back(wave_VrekList(soundFlags, 0.0f));
    return wave_WriteTree(tree);
}

// The cue's position and the label's length are in sample frames, while the expected start and end
// are in milliseconds. The cue chunk always has id 1, so labelId says whether the label belongs to
// it.
struct LoopCase {
    const char* name;
    std::string cueChunk;
    std::uint32_t position;
    std::uint32_t labelId;
    std::uint32_t length;
    bool region;
    std::uint32_t start;
    std::uint32_t end;
};

// At 22050 Hz, position 2205 is 100 ms and length 4410 is 200 ms, which gives the region 100 to
// 300. The case that runs past the end starts at 500 ms and asks for 2000 more, so its end is held
// at the sound's 1000. Where a region is refused, start and end fall back to the whole sound, 0 to
// 1000.
TEST_F(SoundBuffers, TheLoopRegionComesFromTheCueOnTheDataAndItsLabel) {
    const LoopCase cases[] = {
        {"region", "data", 2205, 1, 4410, true, 100, 300},
        {"cue_on_another_chunk", "slnt", 2205, 1, 4410, false, 0, 1000},
        {"label_of_another_cue", "data", 2205, 2, 4410, false, 0, 1000},
        {"starts_past_the_end", "data", 30000, 1, 4410, false, 0, 1000},
        {"runs_past_the_end", "data", 11025, 1, 44100, true, 500, 1000},
        {"no_length", "data", 2205, 1, 0, false, 0, 1000},
    };
    for (const LoopCase& c : cases) {
        // The case name is also the file name, so each case loads a new file and not a buffer from
        // an earlier one.
        CSoundBuffer* const buffer = Load(std::string(c.name) + ".wav",
                                          Second({wave_CueChunk(1, c.position, c.cueChunk), wave_LabelList(c.labelId, c.length)}));
        ASSERT_NE(buffer, nullptr) << c.name;
        EXPECT_EQ(buffer->GetDuration(), 1000u) << c.name;
        EXPECT_EQ(buffer->HasLoopRegion(), c.region) << c.name;
        EXPECT_EQ(buffer->GetLoopStart(), c.start) << c.name;
        EXPECT_EQ(buffer->GetLoopEnd(), c.end) << c.name;
    }
}

// One frame is one byte and lasts one millisecond here, so frame numbers come back unchanged as
// times: a cue at 4500000 with a length of 100000 ends at 4600000. Multiplied by 1000, each of
// these positions is past what 32 bits hold, so the conversion needs a wider type.
TEST_F(SoundBuffers, DurationsAndRegionsOfLongSoundsDoNotWrap) {
    // 5 000 000 bytes of 8-bit mono at 1000 Hz: x 1000 wraps 32 bits twice over.
    WaveFileDesc desc;
    desc.channels = 1;
    desc.samplesPerSec = 1000;
    desc.avgBytesPerSec = 1000;
    desc.blockAlign = 1;
    desc.bitsPerSample = 8;
    // 0x80 is the midpoint of unsigned 8-bit samples, that is, silence.
    desc.data.assign(5000000, 0x80);
    RiffNode tree = wave_Tree(desc);
    tree.children.push_back(wave_CueChunk(1, 4500000));
    tree.children.push_back(wave_LabelList(1, 100000));
    CSoundBuffer* const buffer = Load("long.wav", wave_WriteTree(tree));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetDuration(), 5000000u);
    EXPECT_EQ(buffer->GetLoopStart(), 4500000u);
    EXPECT_EQ(buffer->GetLoopEnd(), 4600000u);
}

struct RefusedCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

// Each case breaks one rule of the header or the chunk tree. The play must return null, the buffer
// taken for it must go back, and the message must appear at debug level 2 but not at 1.
TEST_F(SoundBuffers, RefusedFilesLeaveNothingAndAreReportedFromDebugLevel2) {
    WaveFileDesc msAdpcm = wave_Pcm16(std::vector<std::int16_t>(100, 1), 1, 22050);
    // Just the tag changes; the rest still describes valid 16-bit PCM, so the refusal can come
    // from nothing but the format.
    msAdpcm.formatTag = 2;
    WaveFileDesc noRate = wave_Pcm16(std::vector<std::int16_t>(100, 1), 1, 22050);
    // The duration is the data size divided by this rate, so a file with a zero here has no length
    // that could be worked out.
    noRate.avgBytesPerSec = 0;
    WaveFileDesc smallBlocks = Ima();
    smallBlocks.channels = 2;
    // Six bytes for two channels leave 3 each, less than the 4-byte header with which every
    // channel starts an IMA ADPCM block.
    smallBlocks.blockAlign = 6;
    WaveFileDesc threeChannels = Ima();
    threeChannels.channels = 3;
    WaveFileDesc eightBitIma = Ima();
    eightBitIma.bitsPerSample = 8;
    const RefusedCase cases[] = {
        {"ms_adpcm", wave_Write(msAdpcm)},
        {"no_byte_rate", wave_Write(noRate)},
        {"ima_blocks_below_4_bytes_a_channel", wave_Write(smallBlocks)},
        {"ima_three_channels", wave_Write(threeChannels)},
        {"ima_8_bits", wave_Write(eightBitIma)},
        {"nested_nine_deep", Second({wave_Nested(wave_VrekList(0, 0.0f), 7)})},
        {"header_only", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}},
    };
    // Both counts are taken after Init, so whatever the sound system holds for itself doesn't
    // matter in the comparison at the end.
    const std::uint32_t freeBuffers = rig.Mgr().GetFreeBufferCount();
    const std::uint32_t listed = rig.Mgr().Buffers().count;
    for (const RefusedCase& c : cases) {
        for (const std::int32_t level : {1, 2}) {
            // The level is part of the name, so the second pass asks for a file that has not been
            // tried yet.
            const std::string name = std::string(c.name) + std::to_string(level) + ".wav";
            rig.WriteFile(name, c.bytes);
            DebugLevelScope debug(level);
            PrintCapture prints;
            EXPECT_EQ(Play(name), nullptr) << name;
            // Compares two truth values, so the check fails both when the message is missing at
            // level 2 and when it is printed at level 1.
            EXPECT_EQ(prints.Contains("Corrupt sound file " + name), level >= 2) << name;
        }
    }
    EXPECT_EQ(rig.Mgr().GetFreeBufferCount(), freeBuffers) << "no buffer kept";
    EXPECT_EQ(rig.Mgr().Buffers().count, listed);
    EXPECT_EQ(rig.Mgr().GetPlayingCount(), 0u);
}

TEST_F(SoundBuffers, ACutFilePlaysWhatItHolds) {
    const std::vector<std::uint8_t> whole = Second({});
    // The 44 bytes are the RIFF header (12), the format chunk (24) and the header of the data
    // chunk (8). That leaves 4410 of the 44100 bytes which the data chunk still claims, so size
    // and duration must follow what is there: 100 ms.
    CSoundBuffer* const buffer = Load("cut.wav", wave_Cut(whole, 44 + 4410));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetSampleBytes(), 4410u);
    EXPECT_EQ(buffer->GetDuration(), 100u);
    EXPECT_EQ(buffer->GetImageBytes(), 44u + 4410u);
}

// The option is read at Init, and SetUp has already started the system without it, so the system
// is ended and started again with the flag.
TEST_F(SoundBuffers, The8BitOptionHalvesTheSamplesAndKeepsTheBytesAroundThem) {
    rig.Mgr().TermSound(true);
    QVSoundInitInfo info = SoundMgrRig::DefaultInit();
    info.initFlags = kSoundInit8Bit;
    ASSERT_EQ(rig.Init(info), QV_OK);
    std::vector<std::int16_t> samples(5000);
    // Steps of 13 run from -32768 up to 32219, nearly the whole 16-bit range without wrapping, so
    // both signs and many high bytes get tested.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i * 13 - 32768);
    WaveFileDesc desc = wave_Pcm16(samples, 1, 22050);
    // Chunks on both sides of the data show whether the reduction moves or damages anything that
    // is not a sample.
    desc.before.push_back({"junk", {1, 2, 3, 4, 5, 6}});
    desc.after.push_back({"note", {9, 8, 7, 6}});
    const std::vector<std::uint8_t> file = wave_Write(desc);
    CSoundBuffer* const buffer = Load("reduced.wav", file);
    ASSERT_NE(buffer, nullptr);
    const std::uint32_t offset = static_cast<std::uint32_t>(buffer->GetInfo().dataOffset);
    EXPECT_EQ(buffer->GetSampleBytes(), 5000u);
    EXPECT_EQ(buffer->GetImageBytes(), file.size() - 5000);
    EXPECT_EQ(buffer->GetFormat().bitsPerSample, 8);
    EXPECT_EQ(buffer->GetFormat().blockAlign, 1);
    EXPECT_EQ(buffer->GetFormat().avgBytesPerSec, 22050u);
    EXPECT_EQ(buffer->GetSampleFormatCode(), 0u);
    // 5000 frames at 22050 Hz last 226.8 ms, given as 227. Bytes and byte rate are both halved, so
    // the length stays.
    EXPECT_EQ(buffer->GetDuration(), 227u) << "the same length as before";
    const unsigned char* const image = buffer->GetImage();
    // These bytes include the format chunk and the data size, which therefore still describe the
    // 16-bit file. After the reduction the true values come from GetFormat and GetSampleBytes, not
    // from the headers in the image.
    EXPECT_EQ(std::memcmp(image, file.data(), offset), 0) << "the bytes before the samples";
    // The samples shrank from 10000 bytes to 5000, so what followed them has moved 5000 bytes
    // towards the front.
    EXPECT_EQ(std::memcmp(image + offset + 5000, file.data() + offset + 10000, file.size() - offset - 10000), 0)
        << "the bytes after them";
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Adding 0x8000 turns the signed sample into an unsigned one, and the shift keeps its high
        // byte: -32768 becomes 0, silence becomes 128 and 32219 becomes 253.
        ASSERT_EQ(image[offset + i], static_cast<std::uint16_t>(samples[i] + 0x8000) >> 8) << i;
    }
    // The reduction can leave the samples in a new block of memory, and voices are loaded through
    // this descriptor, so its pointer must follow.
    EXPECT_EQ(static_cast<const unsigned char*>(buffer->GetSampleDesc().samples), image + offset)
        << "the descriptor names the new image";
}

// Stereo adds 2 to the code and 16 bits add 1, so mono 8-bit is 0 and stereo 16-bit is 3.
TEST_F(SoundBuffers, TheSampleFormatCodeNamesChannelsAndBits) {
    const struct {
        std::uint16_t channels;
        std::uint16_t bits;
        std::uint32_t code;
    } cases[] = {{1, 8, 0}, {1, 16, 1}, {2, 8, 2}, {2, 16, 3}};
    for (const auto& c : cases) {
        WaveFileDesc desc = wave_Pcm16(std::vector<std::int16_t>(200, 1), c.channels, 22050);
        desc.bitsPerSample = c.bits;
        // The helper filled in the header for 16-bit samples, so block size and byte rate are
        // worked out again to agree with the bits of the case. The data stays 400 bytes, a whole
        // number of blocks in all four cases.
        desc.blockAlign = static_cast<std::uint16_t>(c.channels * c.bits / 8);
        desc.avgBytesPerSec = 22050u * desc.blockAlign;
        CSoundBuffer* const buffer = Load("code" + std::to_string(c.code) + ".wav", wave_Write(desc));
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->GetSampleFormatCode(), c.code);
    }
}

TEST_F(SoundBuffers, DecodingAtLoadReplacesTheCompressedImageByPcm) {
    rig.Script().decodes = true;
    const std::uint32_t freeBefore = rig.Mgr().GetFreeBufferCount();
    const WaveFileDesc ima = Ima(2000);
    CSoundBuffer* const buffer = Load("decoded.wav", WithVrek(ima, kSoundFlagDecodeAtLoad));
    ASSERT_NE(buffer, nullptr);
    // The 2000 frames encoded fill four blocks of 505, so the data really holds 2020 and the
    // decoder is asked for that many. At two bytes each they make the 4040 sample bytes checked
    // below.
    EXPECT_EQ(rig.Fake().CountOf("DecodeImaAdpcm(2020)"), 1u) << "a fact before the data gives way to its count";
    EXPECT_EQ(buffer->GetFormat().formatTag, kQVWaveFormatPcm);
    EXPECT_EQ(buffer->GetFormat().bitsPerSample, 16);
    EXPECT_EQ(buffer->GetSampleBytes(), 4040u);
    EXPECT_EQ(std::memcmp(buffer->GetImage(), "RIFF", 4), 0);
    const auto* const samples = static_cast<const unsigned char*>(buffer->GetSamples());
    // Puts the sample together from its low and high byte, so the check depends neither on
    // alignment nor on the byte order of the machine.
    EXPECT_EQ(samples[0] | samples[1] << 8, kDecodedSample);
    EXPECT_EQ(buffer->GetCompanion(), nullptr);
    EXPECT_EQ(buffer->GetDuration(), 92u) << "from the compressed file's own header";
    EXPECT_EQ(rig.Mgr().GetFreeBufferCount(), freeBefore - 1) << "the companion went back";

    // The same file contents now fail to decode. The free count must stay one below the start, for
    // the buffer of decoded.wav, and not drop further.
    rig.Script().decodes = false;
    DebugLevelScope debug(2);
    EXPECT_EQ(Load("undecodable.wav", WithVrek(ima, kSoundFlagDecodeAtLoad)), nullptr);
    EXPECT_EQ(rig.Mgr().GetFreeBufferCount(), freeBefore - 1);
}

// The data is no real layer 3 stream; the fake decoder answers from its script, so what counts is
// the call it receives. The size passed is that of the whole file, headers included, together with
// the hint ".mp3".
TEST_F(SoundBuffers, LayerThreeDecodesFromTheWholeImage) {
    rig.Script().decodes = true;
    WaveFileDesc mp3 = wave_Pcm16(std::vector<std::int16_t>(100, 1), 1, 22050);
    mp3.formatTag = kQVWaveFormatMpegLayer3;
    mp3.bitsPerSample = 0;
    mp3.avgBytesPerSec = 4000;
    const std::vector<std::uint8_t> file = WithVrek(mp3, kSoundFlagDecodeAtLoad);
    CSoundBuffer* const buffer = Load("layer3.wav", file);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(rig.Fake().CountOf("DecodeFile("), 1u);
    EXPECT_NE(rig.Fake().CallsOf("DecodeFile(")[0].find(std::to_string(file.size()) + ", \".mp3\""), std::string::npos)
        << rig.Fake().CallsOf("DecodeFile(")[0];
    EXPECT_EQ(buffer->GetFormat().formatTag, kQVWaveFormatPcm);
    // The descriptor names no frame count for layer 3, so the script's 1000 frames are used, at
    // two bytes each.
    EXPECT_EQ(buffer->GetSampleBytes(), 2000u);

    rig.Script().decodes = false;
    EXPECT_EQ(Load("layer3_bad.wav", file), nullptr);
    // The log was not cleared, so a count of one also shows that the successful decode before did
    // not report a failure.
    EXPECT_EQ(rig.Fake().CountOf("OnDecodeFailed"), 1u);
}

// Follows one compressed buffer through two instances. The first attach decodes into a companion
// buffer, the second shares it, and removing the last instance frees it while the compressed file
// stays loaded.
TEST_F(SoundBuffers, DecodingOnPlayMakesTheCompanionAtTheFirstAttachAndFreesItAtTheLast) {
    rig.Script().decodes = true;
    rig.WriteFile("onplay.wav", WithVrek(Ima(2000), kSoundFlagDecodeOnPlay));
    // Writing the file takes no buffer, so this count is from before the load. Two fewer are free
    // while it plays, one for the file and one for the companion, and one fewer after the last
    // instance is gone.
    const std::uint32_t freeBefore = rig.Mgr().GetFreeBufferCount();
    CSoundInstance* const first = Play("onplay.wav");
    ASSERT_NE(first, nullptr);
    CSoundBuffer* const buffer = first->GetBuffer();
    EXPECT_EQ(buffer->GetFormat().formatTag, kQVWaveFormatImaAdpcm) << "the file stays compressed";
    CSoundBuffer* const companion = buffer->GetCompanion();
    ASSERT_NE(companion, nullptr);
    EXPECT_EQ(companion->GetFormat().formatTag, kQVWaveFormatPcm);
    EXPECT_EQ(rig.Mgr().GetFreeBufferCount(), freeBefore - 2);
    // While a companion exists, the memory reported is the size of its image in place of the
    // compressed one, not the sum of both. Once it is freed, the buffer's own image counts again.
    EXPECT_EQ(WavType()->GetMemory(buffer), companion->GetImageBytes() + sizeof(CSoundBuffer));

    CSoundInstance* const second = Play("onplay.wav");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(buffer->GetCompanion(), companion);
    EXPECT_EQ(rig.Fake().CountOf("DecodeImaAdpcm("), 1u);
    // Clears the decode call from the log, so the count that follows covers just the start of the
    // voice.
    rig.Fake().ClearCalls();
    ASSERT_EQ(second->Start2DVoice(), QV_OK);
    EXPECT_EQ(rig.Fake().CountOf("Load2DVoicePcm("), 1u) << "voices play the companion";
    EXPECT_EQ(second->GetRate(), 22050u);

    rig.Mgr().RemoveInstance(first);
    EXPECT_EQ(buffer->GetCompanion(), companion);
    rig.Mgr().RemoveInstance(second);
    EXPECT_EQ(buffer->GetCompanion(), nullptr);
    EXPECT_EQ(rig.Mgr().GetFreeBufferCount(), freeBefore - 1);
    EXPECT_EQ(WavType()->GetMemory(buffer), buffer->GetImageBytes() + sizeof(CSoundBuffer));

    // The companion was freed above, so the next play has to decode again and can fail although
    // the file itself is loaded. The failed attach must leave no player on the buffer and no
    // instance in the manager.
    rig.Script().decodes = false;
    EXPECT_EQ(Play("onplay.wav"), nullptr) << "a failed decode attaches nothing";
    EXPECT_EQ(buffer->Players().count, 0u);
    EXPECT_EQ(rig.Mgr().GetPlayingCount(), 0u);
}

TEST_F(SoundBuffers, CompressedDataWithoutDecodingReachesTheVoiceAsAWholeFile) {
    // The comma runs Load first, which writes the file and plays it once. The second Play gives
    // the instance that is tested.
    CSoundInstance* const sound = (Load("plain_ima.wav", wave_Write(Ima())), Play("plain_ima.wav"));
    ASSERT_NE(sound, nullptr);
    CSoundBuffer* const buffer = sound->GetBuffer();
    rig.Fake().ClearCalls();
    ASSERT_EQ(sound->Start2DVoice(), QV_OK);
    const auto loads = rig.Fake().CallsOf("Load2DVoiceFile(");
    ASSERT_EQ(loads.size(), 1u);
    // The commas around the number make sure that the whole size argument matches and not a part
    // of a longer number.
    EXPECT_NE(loads[0].find(", " + std::to_string(buffer->GetImageBytes()) + ", "), std::string::npos) << loads[0];
    EXPECT_EQ(rig.Fake().CountOf("Load2DVoicePcm("), 0u);
}

// Both instances start at the same moment. Asking CanTakeVoice is not a pure query: a refusal as a
// duplicate raises the instance's count, so the number of calls here matters.
TEST_F(SoundBuffers, ADuplicateWithin5MsOfALaterVoiceIsRefusedAndCounted) {
    CSoundInstance* const first = Play("tone.wav");
    CSoundInstance* const second = Play("tone.wav");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    CSoundBuffer* const buffer = first->GetBuffer();
    EXPECT_TRUE(buffer->CanTakeVoice(*second)) << "no one else holds a voice";
    // Asked before any voice is started, because the test compares against other instances that
    // already hold one.
    ASSERT_EQ(second->Start2DVoice(), QV_OK);
    EXPECT_FALSE(buffer->CanTakeVoice(*first));
    EXPECT_EQ(first->GetRefusalCount(), 1);
    EXPECT_FALSE(buffer->CanTakeVoice(*first));
    EXPECT_EQ(first->GetRefusalCount(), 2);
    first->AdvancePlayTime(0);  // the first step only clears the start
    // Puts the two instances 6 ms apart, just over the 5 ms within which they count as duplicates.
    first->AdvancePlayTime(6);
    EXPECT_TRUE(buffer->CanTakeVoice(*first)) << "6 ms apart";
    first->Pause();
    EXPECT_FALSE(buffer->CanTakeVoice(*first)) << "paused";
    EXPECT_EQ(first->GetRefusalCount(), 2) << "a paused instance is not counted";
}

// Freeing the samples does not drop the buffer: the next play finds the same object and reads the
// file into it again. With the file deleted that reading fails, and the play returns null.
TEST_F(SoundBuffers, AFreedImageIsReadAgainAtTheNextAttach) {
    CSoundInstance* const sound = Play("tone.wav");
    ASSERT_NE(sound, nullptr);
    CSoundBuffer* const buffer = sound->GetBuffer();
    // The instance is removed first, so nothing plays from the samples when they are freed.
    rig.Mgr().RemoveInstance(sound);
    buffer->FreeSampleData();
    EXPECT_FALSE(buffer->HasData());
    CSoundInstance* const again = Play("tone.wav");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetBuffer(), buffer);
    EXPECT_TRUE(buffer->HasData());
    EXPECT_EQ(buffer->GetSampleBytes(), 88200u);

    rig.Mgr().RemoveInstance(again);
    buffer->FreeSampleData();
    // The buffer is still known by its name, so this play reaches the reload and fails there for
    // want of the file.
    std::remove(rig.folder.Disk("content/tone.wav").c_str());
    const std::int32_t before = cv::SoundDebugLevel;
    // A missing file is already reported at level 1, whereas a corrupt one takes level 2.
    cv::SoundDebugLevel = 1;
    PrintCapture prints;
    EXPECT_EQ(Play("tone.wav"), nullptr);
    cv::SoundDebugLevel = before;
    EXPECT_TRUE(prints.Contains("Missing sound file tone.wav"));
}

TEST_F(SoundBuffers, WavLoadsOnlyWhileTheSoundSystemRuns) {
    const std::vector<std::uint8_t> file = Second({});
    IInStream* stream = CreateMemInStream(file.data(), static_cast<std::uint32_t>(file.size()), false);
    IResourceType* const type = WavType();
    ASSERT_NE(type, nullptr);
    void* const staged = type->Load(stream, nullptr);
    EXPECT_NE(staged, nullptr);
    // A staged load that will not be finalised has to be given back through Discard. This is done
    // before TermSound, while the driver whose memory holds it is still running.
    type->Discard(staged, nullptr);
    rig.Mgr().TermSound(true);
    EXPECT_EQ(type->Load(stream, nullptr), nullptr) << "no driver memory to load into";
    SafeReleaseStream(&stream);
}

// The driver opens a stream by path and offset and reads the disk itself. That works for a member
// stored as it is, but a packed one has no run of raw sample bytes in the archive to point at.
TEST_F(SoundBuffers, StreamedFilesPlayFromTheirArchiveOnlyWhenStoredUnpacked) {
    const std::vector<std::uint8_t> music = Second({wave_VrekList(kSoundFlagStreamed, 0.0f)});
    CArchiveWriter writer;
    std::string error;
    ASSERT_TRUE(writer.AddMember("stored.wav", music, false, &error)) << error;
    ASSERT_TRUE(writer.AddMember("packed.wav", music, true, &error)) << error;
    const std::string archive = rig.folder.Disk("music.qvar");
    ASSERT_TRUE(writer.WriteToFile(archive, &error)) << error;
    ASSERT_NE(GetFileMgr().AddTree(archive.c_str()), nullptr);
    rig.TrackFile("stored.wav");
    rig.TrackFile("packed.wav");
    char path[261] = {};
    std::uint64_t offset = 0;
    EXPECT_FALSE(GetFileMgr().LocateFile("packed.wav", path, sizeof path, &offset)) << "no raw offset to give";
    EXPECT_TRUE(GetFileMgr().LocateFile("stored.wav", path, sizeof path, &offset));

    CSoundInstance* const stored = Play("stored.wav");
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->GetBuffer()->IsStreamed());
    // A streamed buffer holds the header's facts and no samples in memory.
    EXPECT_FALSE(stored->GetBuffer()->HasData());
    ASSERT_EQ(stored->StartStream(), QV_OK);
    const auto opens = rig.Fake().CallsOf("OpenStream(");
    ASSERT_EQ(opens.size(), 1u);
    // The path given to the driver is that of the archive on disk, not the name of the member
    // inside it.
    EXPECT_NE(opens[0].find("music.qvar"), std::string::npos) << opens[0];

    DebugLevelScope debug(2);
    PrintCapture prints;
    // The refusal comes at load time, so no instance is made that would fail later when its stream
    // starts.
    EXPECT_EQ(Play("packed.wav"), nullptr) << "a packed member has no place on disk to stream from";
    EXPECT_TRUE(prints.Contains("Corrupt sound file packed.wav"));
}

}  // namespace
