/*
 * Compiles the text form of a sound into the bytes of a WAVE file. The commands fill one Source,
 * with the samples made or read as soon as their line is met; the loop and the coding are only
 * stored and are checked once the whole text is known. Then the samples are coded into a
 * WaveFileDesc, turned into a chunk tree, given the extra chunks and written out. The rate and
 * channels must be settled before the sound, because the samples are built from them.
 */
#include "tools/wave/wave_source.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tools/common/source_words.h"
#include "tools/wave/wave_writer.h"

const char* const kWaveSourceFormat =
    "A sound source: one command per line, '#' starts a comment line.\n"
    "  rate HZ                 samples per second, 1000-192000 (default 22050; before a tone or noise)\n"
    "  channels N              1 or 2 (default 1; before a tone or noise)\n"
    "  tone HZ SECONDS [AMP]   a sine tone, amplitude 0-1 of full scale (default 0.5)\n"
    "  noise SECONDS [AMP]     noise of that amplitude (default 0.5)\n"
    "  samples PATH            the samples of a PCM WAVE file (8 or 16 bits), its rate and channels\n"
    "  loop START LENGTH       a loop region, in seconds, within the sound\n"
    "  flags N                 the engine's sound flags: 1 streamed, 2 decode at load, 4 decode on play\n"
    "  pitchvariation V        the random pitch spread of each play, 0-1\n"
    "  coding pcm              16-bit PCM (the default)\n"
    "  coding ima BLOCK        IMA ADPCM in blocks of BLOCK bytes (at least 8 a channel, in steps of 4 a channel)\n"
    "  coding mp3 BITRATE      MPEG layer 3 at BITRATE bits per second\n"
    "Exactly one of tone, noise and samples gives the sound.\n";

namespace {

// What the lines read so far add up to, starting from the defaults in kWaveSourceFormat. Once
// haveSound is set, the rate and channels are fixed, as the samples already depend on them.
struct Source {
    std::uint32_t rate = 22050;
    std::uint16_t channels = 1;
    std::vector<std::int16_t> samples;
    bool haveSound = false;
    bool haveLoop = false;
    float loopStart = 0.0f;
    float loopLength = 0.0f;
    bool haveVrek = false;
    std::uint32_t flags = 0;
    float pitchVariation = 0.0f;
    std::string coding = "pcm";
    std::uint32_t codingValue = 0;
};

std::uint32_t U16At(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | p[1] << 8); }
// Built from bytes, so it works at any alignment and on any byte order: 10 27 00 00 reads as
// 10000.
std::uint32_t U32At(const std::uint8_t* p) { return U16At(p) | U16At(p + 2) << 16; }

bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool Frames(CSourceWords& words, float seconds, const Source& source, std::uint32_t* frames) {
    // The negated test also refuses NaN. The upper limit keeps the frame count well inside 32
    // bits: 600 s at 192000 Hz is 115200000.
    if (!(seconds > 0.0f) || seconds > 600.0f) return words.Fail("a length outside 0-600 seconds");
    *frames = static_cast<std::uint32_t>(std::lround(seconds * static_cast<float>(source.rate)));
    // A positive length can still round to nothing: 0.00001 s at 22050 Hz is 0.22 of a frame.
    return *frames > 0 ? true : words.Fail("a sound of no samples");
}

bool Amplitude(CSourceWords& words, float* amplitude) {
    *amplitude = 0.5f;
    // The amplitude is optional, so a line that ends here keeps the default set above.
    if (!words.More()) return true;
    if (!words.Number(*amplitude)) return false;
    return *amplitude >= 0.0f && *amplitude <= 1.0f ? true : words.Fail("an amplitude outside 0-1");
}

}  // namespace

// Walks the chunks until the first data chunk and returns its samples as interleaved 16-bit
// values. Chunks other than the format and the data are skipped, and whatever follows the data is
// not looked at. The channels and rate may already be overwritten when it fails.
bool wave_ReadPcm(const std::vector<std::uint8_t>& file, std::vector<std::int16_t>* samples,
                  std::uint16_t* channels, std::uint32_t* rate, std::string* error) {
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "WAVE", 4) != 0) {
        return (*error = "not a RIFF/WAVE file", false);
    }
    std::uint32_t bits = 0;
    bool haveFormat = false;
    // The condition guarantees a whole 8-byte chunk header, which also keeps the subtraction below
    // from wrapping.
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::uint8_t* const header = file.data() + at;
        const std::size_t size = U32At(header + 4);
        const std::size_t body = at + 8;
        if (size > file.size() - body) return (*error = "a chunk runs past the end of the file", false);
        if (std::memcmp(header, "fmt ", 4) == 0) {
            // 16 bytes reach to the end of the bit depth at offset 14, the last field read here.
            if (size < 16 || U16At(file.data() + body) != 1) return (*error = "not PCM", false);
            *channels = static_cast<std::uint16_t>(U16At(file.data() + body + 2));
            *rate = U32At(file.data() + body + 4);
            bits = U16At(file.data() + body + 14);
            if (*channels < 1 || *channels > 2 || (bits != 8 && bits != 16)) {
                return (*error = "PCM of 1 or 2 channels and 8 or 16 bits only", false);
            }
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            // Without the format, neither the sample width nor the channel count is known, so the
            // data could not be split up.
            if (!haveFormat) return (*error = "samples before their format", false);
            samples->clear();
            const std::uint8_t* const data = file.data() + body;
            if (bits == 8) {
                // 8-bit samples are unsigned with silence at 128: 0 becomes -32768, 128 becomes 0
                // and 255 becomes 32512.
                for (std::size_t i = 0; i < size; ++i) samples->push_back(static_cast<std::int16_t>((data[i] - 128) * 256));
            } else {
                // An odd last byte is half a sample and is left out.
                for (std::size_t i = 0; i + 1 < size; i += 2) samples->push_back(static_cast<std::int16_t>(U16At(data + i)));
            }
            // Cuts a trailing partial frame: 5 samples in stereo become 4.
            samples->resize(samples->size() / *channels * *channels);
            return samples->empty() ? (*error = "no samples", false) : true;
        }
        // Chunks start at even offsets, so an odd size is followed by a pad byte: a chunk at 12
        // with size 5 puts the next one at 12 + 8 + 5 + 1 = 26.
        at = body + size + (size & 1);
    }
    return (*error = "no data chunk", false);
}

// On failure only the error is set; out is written at the very end.
bool wave_CompileSource(const std::string& text, const std::string& folder, std::vector<std::uint8_t>* out,
                        std::string* error) {
    Source source;
    CSourceWords words;
    const auto command = [&]() -> bool {
        std::string name;
        if (!words.Word(name)) return false;
        // Tested ahead of the commands themselves, so a second sound is refused before it can
        // replace the first.
        if ((name == "tone" || name == "noise" || name == "samples") && source.haveSound) {
            return words.Fail("the sound is given twice");
        }
        if ((name == "rate" || name == "channels") && source.haveSound) {
            return words.Fail("'" + name + "' after the sound");
        }
        if (name == "rate") {
            if (!words.Integer(source.rate)) return false;
            return source.rate >= 1000 && source.rate <= 192000 ? true : words.Fail("a rate outside 1000-192000");
        }
        if (name == "channels") {
            std::uint32_t channels = 0;
            if (!words.Integer(channels)) return false;
            if (channels < 1 || channels > 2) return words.Fail("channels other than 1 or 2");
            source.channels = static_cast<std::uint16_t>(channels);
            return true;
        }
        if (name == "tone" || name == "noise") {
            float frequency = 0.0f;
            float seconds = 0.0f;
            float amplitude = 0.0f;
            std::uint32_t frames = 0;
            if (name == "tone" && !words.Number(frequency)) return false;
            // A tone at or above half the rate cannot be represented by the samples. At 22050 Hz,
            // 11025 itself is already refused.
            if (name == "tone" && !(frequency > 0.0f && frequency < static_cast<float>(source.rate) / 2)) {
                return words.Fail("a frequency outside 0 to half the rate");
            }
            // The calls follow the order of the words on the line, and the first failure stops the
            // rest from reading on.
            if (!words.Number(seconds) || !Frames(words, seconds, source, &frames) || !Amplitude(words, &amplitude)) {
                return false;
            }
            source.samples = name == "tone" ? wave_Tone(frequency, source.rate, frames, amplitude, source.channels)
                                            : wave_Noise(frames, amplitude, source.channels);
            source.haveSound = true;
            return true;
        }
        if (name == "samples") {
            std::string path;
            if (!words.Word(path)) return false;
            // A path that does not start with '/' is taken from the given folder, not from the
            // working directory.
            const std::string full = !path.empty() && path[0] == '/' ? path : folder + "/" + path;
            std::vector<std::uint8_t> file;
            if (!ReadFileBytes(full, &file)) return words.Fail("cannot read " + full);
            std::string why;
            // Writes into the source directly, so the file's rate and channels replace any set by
            // earlier lines. The separate message lets the path be put in front of it.
            if (!wave_ReadPcm(file, &source.samples, &source.channels, &source.rate, &why)) {
                return words.Fail(full + ": " + why);
            }
            source.haveSound = true;
            return true;
        }
        if (name == "loop") {
            if (!words.Number(source.loopStart) || !words.Number(source.loopLength)) return false;
            // Only the sign is checked here, since a loop line may come before its sound; the end
            // is compared with the sound after the last line.
            if (!(source.loopStart >= 0.0f) || !(source.loopLength > 0.0f)) return words.Fail("a loop of no length");
            source.haveLoop = true;
            return true;
        }
        if (name == "flags") {
            if (!words.Integer(source.flags)) return false;
            // Either this line or 'pitchvariation' brings in the list chunk; the value not given
            // goes in with its default.
            source.haveVrek = true;
            // 7 is 1 + 2 + 4, so any mix of the three flags passes.
            return source.flags <= 7 ? true : words.Fail("sound flags other than 1, 2 and 4");
        }
        if (name == "pitchvariation") {
            if (!words.Number(source.pitchVariation)) return false;
            source.haveVrek = true;
            return source.pitchVariation >= 0.0f && source.pitchVariation <= 1.0f ? true
                                                                                  : words.Fail("a variation outside 0-1");
        }
        if (name == "coding") {
            if (!words.Word(source.coding)) return false;
            if (source.coding == "pcm") return true;
            if (source.coding != "ima" && source.coding != "mp3") return words.Fail("coding other than pcm, ima or mp3");
            // The number is checked later: what makes a valid IMA block depends on the channel
            // count, which a later line may still set.
            return words.Integer(source.codingValue);
        }
        return words.Fail("unknown command '" + name + "'");
    };
    if (!source_CompileLines(text, words, command, *error)) return false;
    if (!source.haveSound) return (*error = "no 'tone', 'noise' or 'samples' line", false);
    const std::uint32_t frames = static_cast<std::uint32_t>(source.samples.size() / source.channels);
    if (source.haveLoop) {
        // Half a frame of leeway absorbs rounding in the decimal seconds. With 22050 frames at
        // 22050 Hz, a loop from 0.5 of length 0.5 ends exactly at the end, while a length of
        // 0.50004 ends at 22050.88 and is refused.
        const double end = (static_cast<double>(source.loopStart) + source.loopLength) * source.rate;
        if (end > frames + 0.5) return (*error = "the loop runs past the end of the sound", false);
    }

    WaveFileDesc desc;
    if (source.coding == "pcm") {
        desc = wave_Pcm16(source.samples, source.channels, source.rate);
    } else if (source.coding == "ima") {
        // The step keeps the encoder's 4-byte turns whole for each channel: stereo accepts 16 or
        // 24 but not 20. The upper bound makes the 16-bit cast below lossless.
        if (source.codingValue < 8u * source.channels || source.codingValue > 65535 ||
            source.codingValue % (4u * source.channels) != 0) {
            return (*error = "an IMA ADPCM block of at least 8 bytes a channel, in steps of 4 a channel", false);
        }
        desc = wave_ImaAdpcm(source.samples, source.channels, source.rate, static_cast<std::uint16_t>(source.codingValue));
    } else if (!wave_Mp3(source.samples, source.channels, source.rate, source.codingValue, &desc)) {
        return (*error = "the MPEG layer 3 encoder refused the sound or the bit rate", false);
    }
    RiffNode tree = wave_Tree(desc);
    if (source.haveLoop) {
        // The loop is stored in sample frames, so 0.5 s at 22050 Hz becomes 11025. Both chunks get
        // the same id 1, which ties the length to its cue point.
        const auto start = static_cast<std::uint32_t>(std::lround(source.loopStart * source.rate));
        const auto length = static_cast<std::uint32_t>(std::lround(source.loopLength * source.rate));
        tree.children.push_back(wave_CueChunk(1, start));
        tree.children.push_back(wave_LabelList(1, length));
    }
    if (source.haveVrek) tree.children.push_back(wave_VrekList(source.flags, source.pitchVariation));
    *out = wave_WriteTree(tree);
    return true;
}
