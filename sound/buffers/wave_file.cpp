/*
 * Walks the RIFF chunks of a wave file and gathers its format, sample position, loop cue and
 * engine flags into a WaveFileInfo. ParseWaveFile hands each top-level chunk to ParseRiffChunk,
 * which calls itself for the children of RIFF and LIST containers and passes their form type down.
 * Order in the file matters: the data and fact chunks look at the format read so far, and a label
 * counts only after its cue. The stream must be able to seek, since each chunk ends with a seek to
 * its end.
 */
#include "sound/buffers/wave_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/le_fields.h"

namespace {

constexpr std::uint32_t kIdRiff = snd_FourCC("RIFF");
constexpr std::uint32_t kIdList = snd_FourCC("LIST");
constexpr std::uint32_t kIdFormat = snd_FourCC("fmt ");
constexpr std::uint32_t kIdData = snd_FourCC("data");
constexpr std::uint32_t kIdFact = snd_FourCC("fact");
constexpr std::uint32_t kIdCue = snd_FourCC("cue ");
constexpr std::uint32_t kIdLabel = snd_FourCC("ltxt");
constexpr std::uint32_t kIdVrek = snd_FourCC("vrek");
constexpr std::uint32_t kFormWave = snd_FourCC("WAVE");
constexpr std::uint32_t kFormAdtl = snd_FourCC("adtl");
// Lower case, unlike the standard "INFO" list: the engine's own chunk lives
// only here.
constexpr std::uint32_t kFormInfo = snd_FourCC("info");

constexpr std::uint32_t kCuePointBytes = 24;
constexpr std::uint32_t kLabelBytes = 20;
constexpr std::uint32_t kVrekBytes = 8;

// Reads up to the buffer's size of the chunk's contents, never past its
// end; the rest of the buffer stays zero.
template <std::size_t N>
bool ReadInto(IInStream* stream, std::uint64_t available, unsigned char (&bytes)[N]) {
    std::memset(bytes, 0, N);
    const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(N, available));
    // An empty chunk succeeds without a read and yields zeros.
    return count == 0 || stream->Read(bytes, count) == QV_OK;
}

bool ReadU32(IInStream* stream, std::uint32_t* value) {
    unsigned char bytes[4];
    if (stream->Read(bytes, sizeof bytes) != QV_OK) return false;
    *value = le_DecodeU32(bytes);
    return true;
}

// Needs 18 readable bytes. A 16-byte format chunk has no extra size field; the zero fill of
// ReadInto makes it 0.
void ReadFormat(const unsigned char* p, QVWaveFormat& f) {
    f.formatTag = le_DecodeU16(p);
    f.channels = le_DecodeU16(p + 2);
    f.samplesPerSec = le_DecodeU32(p + 4);
    f.avgBytesPerSec = le_DecodeU32(p + 8);
    f.blockAlign = le_DecodeU16(p + 12);
    f.bitsPerSample = le_DecodeU16(p + 14);
    f.extraSize = le_DecodeU16(p + 16);
}

// 4 bytes per channel: 4 << 0 = 4 for mono, 4 << 1 = 8 for stereo.
std::uint32_t ImaBytesPerBlockHeader(std::uint32_t channels) { return 4u << (channels >> 1); }

bool Usable(const QVWaveFormat& f) {
    if (f.formatTag != kQVWaveFormatPcm && f.formatTag != kQVWaveFormatImaAdpcm &&
        f.formatTag != kQVWaveFormatMpegLayer3) {
        return false;
    }
    // Durations divide by it.
    if (f.avgBytesPerSec == 0) return false;
    if (f.formatTag == kQVWaveFormatImaAdpcm) {
        if (f.bitsPerSample != 4 || f.channels < 1 || f.channels > 2) return false;
        if (f.blockAlign < ImaBytesPerBlockHeader(f.channels)) return false;
    }
    return true;
}

}  // namespace

std::uint32_t snd_ImaFrames(std::uint32_t dataSize, std::uint32_t blockAlign, std::uint32_t channels) {
    // Checked here as well as in Usable, because the data chunk calls this before the format has
    // been judged. A zero blockAlign would divide by zero below.
    if (channels < 1 || channels > 2) return 0;
    const std::uint32_t header = ImaBytesPerBlockHeader(channels);
    if (blockAlign < header) return 0;
    const std::uint64_t blocks = (std::uint64_t{dataSize} + blockAlign - 1) / blockAlign;
    // The block header carries the first sample, hence the + 1, and each further byte two samples.
    // Mono with blocks of 1024: 1020 x 8 / 4 + 1 = 2041 frames. A cut last block counts in full,
    // so 2500 bytes make 3 blocks and 6123 frames.
    const std::uint64_t perBlock = std::uint64_t{blockAlign - header} * 8 / header + 1;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(blocks * perBlock, 0xFFFFFFFFu));
}

std::uint32_t snd_WaveDurationMs(const WaveFileInfo& info) {
    const std::uint64_t rate = info.format.avgBytesPerSec;
    if (rate == 0) return 0;
    // size x 1000 / rate + 0.5, truncated, in 64 bits.
    const std::uint64_t ms = (std::uint64_t{info.dataSize} * 2000 + rate) / (2 * rate);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(ms, 0xFFFFFFFFu));
}

bool ParseRiffChunk(IInStream* stream, std::uint32_t id, std::uint32_t size, std::uint32_t form, WaveFileInfo& info,
                    std::uint32_t depth, bool* refused) {
    const std::uint64_t length = stream->GetLen();
    const std::uint64_t start = stream->GetPos();
    // Chunks are padded to an even length: one of size 5 at 100 ends at 106, with 5 bytes
    // available. In a file of 103 bytes the end is 103 and 3 are available.
    const std::uint64_t end = std::min<std::uint64_t>(start + size + (size & 1u), length);
    const std::uint64_t available = end > start ? std::min<std::uint64_t>(size, end - start) : 0;
    bool going = true;

    if (id == kIdRiff || id == kIdList) {
        // Bounds the recursion, so a deeply nested file cannot exhaust the stack.
        if (depth >= kMaxRiffDepth) {
            *refused = true;
            return false;
        }
        std::uint32_t childForm = 0;
        // A container too small for its form type holds nothing.
        const bool hasForm = available >= 4 && ReadU32(stream, &childForm);
        while (hasForm && stream->GetPos() < end) {
            std::uint32_t childId = 0;
            std::uint32_t childSize = 0;
            if (!ReadU32(stream, &childId) || !ReadU32(stream, &childSize)) break;
            const std::uint64_t childStart = stream->GetPos();
            const bool more = ParseRiffChunk(stream, childId, childSize, childForm, info, depth + 1, refused);
            // A refusal ends the walk at every level, while a child that merely fails ends only
            // its own container.
            if (*refused) return false;
            // A child that claims to reach the container's end or beyond is the last one; the seek
            // at the bottom brings the stream back to the container's end.
            if (!more || childStart + childSize >= end) break;
        }
    } else if (id == kIdFormat && form == kFormWave) {
        unsigned char bytes[kQVWaveFormatBytes];
        going = ReadInto(stream, available, bytes);
        ReadFormat(bytes, info.format);
    } else if (id == kIdData && form == kFormWave) {
        // Counted from the start of the stream, so it also serves as an offset into the whole file
        // image.
        info.dataOffset = start;
        // A cut file claims samples it lacks.
        info.dataSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, length > start ? length - start : 0));
        info.sampleFrames = info.format.formatTag == kQVWaveFormatImaAdpcm
                                ? snd_ImaFrames(info.dataSize, info.format.blockAlign, info.format.channels)
                                : 0;
    } else if (id == kIdFact && form == kFormWave) {
        // Whichever of fact and data comes later in the file sets sampleFrames.
        if (info.format.formatTag == kQVWaveFormatImaAdpcm && available >= 4) going = ReadU32(stream, &info.sampleFrames);
    } else if (id == kIdCue) {
        // Fewer than 4 bytes hold not even the count.
        std::uint32_t count = 0;
        if (available >= 4 && ReadU32(stream, &count) && count != 0) {
            unsigned char point[kCuePointBytes];
            // Only the first cue point is read. If it is cut short before its chunk id, the zero
            // fill fails the test below and the cue is ignored.
            going = ReadInto(stream, available - 4, point);
            if (going && le_DecodeU32(point + 8) == kIdData) {
                info.cuePresent = 1;
                info.cueId = le_DecodeU32(point);
                info.cuePosition = le_DecodeU32(point + 4);
            }
        }
    } else if (id == kIdLabel && form == kFormAdtl) {
        unsigned char label[kLabelBytes];
        going = ReadInto(stream, available, label);
        // The label gives the region's length for the cue with the same id; a label met before the
        // cue is ignored.
        if (going && info.cuePresent && le_DecodeU32(label) == info.cueId) info.regionLength = le_DecodeU32(label + 4);
    } else if (id == kIdVrek && form == kFormInfo) {
        unsigned char vrek[kVrekBytes];
        going = ReadInto(stream, available, vrek);
        info.soundFlags = le_DecodeU32(vrek);
        const float variation = le_DecodeF32(vrek + 4);
        // An infinite or NaN variation becomes 0, so it cannot spread into later arithmetic.
        info.pitchVariation = std::isfinite(variation) ? variation : 0.0f;
    }
    return stream->SeekTo(end) == QV_OK && going;
}

bool ParseWaveFile(IInStream* stream, WaveFileInfo& info) {
    info = WaveFileInfo{};
    if (!stream || stream->SeekTo(0) != QV_OK) return false;
    const std::uint64_t length = stream->GetLen();
    bool refused = false;
    while (stream->GetPos() < length) {
        std::uint32_t id = 0;
        std::uint32_t size = 0;
        if (!ReadU32(stream, &id) || !ReadU32(stream, &size)) break;
        // A failure here ends the walk but does not reject the file: what was read before it still
        // counts if the format is usable. The form is 0 at this level, so format and data chunks
        // outside a RIFF container are skipped.
        if (!ParseRiffChunk(stream, id, size, 0, info, 0, &refused)) break;
    }
    if (refused || !Usable(info.format)) {
        info = WaveFileInfo{};
        return false;
    }
    return true;
}
