/*
 * Turns 4-bit IMA ADPCM blocks into 16-bit samples. ImaDecode sizes the output from the block
 * layout and walks the data block by block; ImaDecodeBlock loads each channel's starting state
 * from the block's header and feeds the nibbles through Channel::Step, which carries predictor and
 * step index from one sample to the next. Nibbles must therefore be decoded in order within a
 * block, while blocks do not depend on one another.
 */
#include "modules/sound_driver/ima_adpcm.h"

#include <algorithm>

namespace snddrv {
namespace {

constexpr int kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Bit 3 of a nibble is the sign, so both halves match: small magnitudes shrink the step, large
// ones grow it.
constexpr int kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
constexpr int kMaxIndex = 88;
constexpr std::uint32_t kHeaderBytes = 4;
// Bytes of one channel's turn in a stereo block, and the frames they hold.
constexpr std::uint32_t kTurnBytes = 4;
constexpr std::uint32_t kTurnFrames = 8;

struct Channel {
    int predictor = 0;
    int index = 0;

    // The nibble must be 0 to 15, as it indexes kIndexTable. From predictor 0 and index 0 the step
    // is 7, so nibble 7 adds 0 + 1 + 3 + 7 = 11 and moves the index to 8, where the step is 16;
    // nibble 15 would give -11 instead.
    std::int16_t Step(unsigned nibble) {
        const int step = kStepTable[index];
        int diff = step >> 3;
        if (nibble & 1) diff += step >> 2;
        if (nibble & 2) diff += step >> 1;
        if (nibble & 4) diff += step;
        predictor = std::clamp(nibble & 8 ? predictor - diff : predictor + diff, -32768, 32767);
        index = std::clamp(index + kIndexTable[nibble], 0, kMaxIndex);
        return static_cast<std::int16_t>(predictor);
    }
};

}  // namespace

std::uint32_t ImaFramesPerBlock(std::uint32_t blockAlign, std::uint32_t channels) {
    if (channels < 1 || channels > 2) return 0;
    const std::uint32_t headers = kHeaderBytes * channels;
    if (blockAlign <= headers) return 0;
    // The extra frame is the sample stored in the header: a mono block of 1024 bytes gives 1020 *
    // 8 / 4 + 1 = 2041 frames, a stereo one 1017.
    return (blockAlign - headers) * 8 / headers + 1;
}

std::uint32_t ImaDecodeBlock(const std::uint8_t* block, std::size_t size, std::uint32_t channels,
                             std::uint32_t maxFrames, std::int16_t* out) {
    if (channels < 1 || channels > 2 || maxFrames == 0 || size < kHeaderBytes * channels) return 0;
    Channel state[2];
    for (std::uint32_t c = 0; c < channels; ++c) {
        const std::uint8_t* header = block + c * kHeaderBytes;
        // The cast restores the sign of the little-endian pair: bytes FF FF become -1, not 65535.
        state[c].predictor = static_cast<std::int16_t>(header[0] | (header[1] << 8));
        // An index outside the table is damage; the nearest one keeps going.
        state[c].index = std::min<int>(header[2], kMaxIndex);
        out[c] = static_cast<std::int16_t>(state[c].predictor);
    }
    std::uint32_t frames = 1;
    const std::uint8_t* const body = block + kHeaderBytes * channels;
    const std::size_t bodySize = size - kHeaderBytes * channels;
    if (channels == 1) {
        for (std::size_t i = 0; i < bodySize && frames < maxFrames; ++i) {
            out[frames++] = state[0].Step(body[i] & 0x0F);
            // Checked again because the limit can fall between the two nibbles of a byte.
            if (frames < maxFrames) out[frames++] = state[0].Step(body[i] >> 4);
        }
        return frames;
    }
    // Stereo: a turn of 4 bytes each, 8 frames per pair of turns; only
    // whole pairs can be played.
    for (std::size_t pair = 0; (pair + 1) * kTurnBytes * 2 <= bodySize && frames < maxFrames; ++pair) {
        // The last pair may be used in part: with maxFrames 10, the header gives 1 frame, the
        // first pair 8 and the second just 1.
        const std::uint32_t count = std::min(kTurnFrames, maxFrames - frames);
        for (std::uint32_t c = 0; c < 2; ++c) {
            const std::uint8_t* turn = body + pair * kTurnBytes * 2 + c * kTurnBytes;
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::uint8_t byte = turn[i / 2];
                // Each channel fills every other slot, so the first pair's opening samples land in
                // out[2] and out[3], after the two header samples.
                out[(frames + i) * 2 + c] = state[c].Step(i % 2 ? byte >> 4 : byte & 0x0F);
            }
        }
        frames += count;
    }
    return frames;
}

std::uint64_t ImaFramesInData(std::uint64_t size, std::uint32_t blockAlign, std::uint32_t channels) {
    const std::uint32_t perBlock = ImaFramesPerBlock(blockAlign, channels);
    if (perBlock == 0) return 0;
    // Rounds up to whole blocks: 2500 mono bytes at block align 1024 count as 3 blocks, or 6123
    // frames.
    return (size + blockAlign - 1) / blockAlign * perBlock;
}

bool ImaDecode(const std::uint8_t* data, std::size_t size, std::uint32_t channels, std::uint32_t blockAlign,
               std::uint32_t frames, std::vector<std::int16_t>* out) {
    const std::uint32_t perBlock = ImaFramesPerBlock(blockAlign, channels);
    if (perBlock == 0 || (!data && size)) return false;
    // Capping by what the data can hold keeps an overlarge frame count from sizing the buffer.
    const std::uint64_t total = std::min<std::uint64_t>(frames, ImaFramesInData(size, blockAlign, channels));
    // The zeros written here are the silence left wherever a block decodes to fewer frames than
    // wanted.
    out->assign(static_cast<std::size_t>(total * channels), 0);
    std::uint64_t done = 0;
    for (std::size_t at = 0; at < size && done < total; at += blockAlign) {
        const std::size_t length = std::min<std::size_t>(blockAlign, size - at);
        const auto want = static_cast<std::uint32_t>(std::min<std::uint64_t>(perBlock, total - done));
        ImaDecodeBlock(data + at, length, channels, want, out->data() + done * channels);
        // A cut block leaves the rest of its frames silent.
        done += want;
    }
    return true;
}

}  // namespace snddrv
