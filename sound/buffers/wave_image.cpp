/*
 * Reads a RIFF/WAVE image held in memory into a WaveFileInfo without copying the samples.
 * ParseWaveImage clears the info, Walk steps over the chunks and fills it in as they turn up, and
 * Plausible judges the values once the walk is over. Since the info is written along the way, a
 * refused image has it cleared again. WaveDurationMs works from the filled info alone.
 */
#include "sound/buffers/wave_image.h"

#include <cmath>
#include <cstring>

#include "core/base/le_fields.h"

namespace {

constexpr std::size_t kChunkHeader = 8;
constexpr std::uint32_t kMinFormatBytes = 16;
constexpr std::uint32_t kVrekBytes = 8;

std::uint16_t U16At(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

bool IsId(const unsigned char* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

struct WaveWalk {
    const unsigned char* image;
    std::size_t size;
    WaveFileInfo& info;
    bool haveFormat = false;
    bool haveData = false;

    void ReadFormat(const unsigned char* p, std::uint32_t length) {
        unsigned char bytes[kQVWaveFormatBytes] = {};
        // The zeroed buffer stands in for fields a short chunk lacks: a 16-byte chunk gives
        // extraSize 0. The copy stops at the buffer's size when the chunk is longer.
        std::memcpy(bytes, p, length < kQVWaveFormatBytes ? length : kQVWaveFormatBytes);
        QVWaveFormat& f = info.format;
        f.formatTag = U16At(bytes);
        f.channels = U16At(bytes + 2);
        f.samplesPerSec = le_DecodeU32(bytes + 4);
        f.avgBytesPerSec = le_DecodeU32(bytes + 8);
        f.blockAlign = U16At(bytes + 12);
        f.bitsPerSample = U16At(bytes + 14);
        f.extraSize = U16At(bytes + 16);
        haveFormat = true;
    }

    // The "vrek" chunk lives in a LIST of form "INFO".
    void ReadInfoList(std::size_t at, std::size_t end) {
        // A broken entry ends this list quietly and the file is still accepted, unlike a broken
        // top-level chunk. If there are several "vrek" entries, the last one counts.
        while (at + kChunkHeader <= end) {
            const std::uint32_t length = le_DecodeU32(image + at + 4);
            const std::size_t body = at + kChunkHeader;
            if (length > end - body) return;
            if (IsId(image + at, "vrek") && length >= kVrekBytes) {
                info.soundFlags = le_DecodeU32(image + body);
                const float variation = le_DecodeF32(image + body + 4);
                // NaN and infinity become 0, so later arithmetic on the pitch never meets them.
                info.pitchVariation = std::isfinite(variation) ? variation : 0.0f;
            }
            at = body + length + (length & 1u);
        }
    }

    bool Walk() {
        if (size < 12 || !IsId(image, "RIFF") || !IsId(image + 8, "WAVE")) return false;
        const std::size_t riffEnd = size < 8 + std::size_t{le_DecodeU32(image + 4)} ? size
                                                                                    : 8 + le_DecodeU32(image + 4);
        std::size_t at = 12;
        while (at + kChunkHeader <= riffEnd) {
            const unsigned char* const header = image + at;
            const std::uint32_t length = le_DecodeU32(header + 4);
            const std::size_t body = at + kChunkHeader;
            // The loop condition keeps body at or below riffEnd, so the subtraction cannot wrap.
            if (length > riffEnd - body) return false;
            if (IsId(header, "fmt ")) {
                if (length < kMinFormatBytes) return false;
                ReadFormat(image + body, length);
            } else if (IsId(header, "data") && !haveData) {
                // The first "data" chunk wins; later ones are stepped over.
                info.dataOffset = body;
                info.dataSize = length;
                haveData = true;
            } else if (IsId(header, "LIST") && length >= 4 && IsId(image + body, "INFO")) {
                ReadInfoList(body + 4, body + length);
            }
            // A chunk of 5 bytes at offset 12 has its body at 20 and the next header at 26. With
            // the last pad missing, this passes riffEnd by one and the loop ends.
            at = body + length + (length & 1u);
        }
        // Checking here lets "fmt " and "data" come in either order.
        return haveFormat && haveData && Plausible();
    }

    bool Plausible() const {
        const QVWaveFormat& f = info.format;
        if (f.formatTag != kQVWaveFormatPcm) return false;
        if (f.channels < 1 || f.channels > 2) return false;
        if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return false;
        if (f.samplesPerSec == 0 || f.avgBytesPerSec == 0) return false;
        // 16-bit stereo needs 2 * (16 / 8) = 4. The match also rules out a zero block size, which
        // the next line and ParseWaveImage divide by.
        if (f.blockAlign != f.channels * (f.bitsPerSample / 8)) return false;
        return info.dataSize % f.blockAlign == 0;
    }
};

}  // namespace

bool ParseWaveImage(const unsigned char* image, std::size_t size, WaveFileInfo& info) {
    info = WaveFileInfo{};
    if (!image) return false;
    WaveWalk walk{image, size, info};
    if (walk.Walk()) {
        info.sampleFrames = info.dataSize / info.format.blockAlign;
        return true;
    }
    info = WaveFileInfo{};
    return false;
}

std::uint32_t WaveDurationMs(const WaveFileInfo& info) {
    const std::uint32_t rate = info.format.avgBytesPerSec;
    if (rate == 0) return 0;
    // Half the rate is added to round: 1000 bytes at 44100 per second give 1022050 / 44100 = 23.
    // The product needs 64 bits.
    return static_cast<std::uint32_t>((std::uint64_t{info.dataSize} * 1000 + rate / 2) / rate);
}
