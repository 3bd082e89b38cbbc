// Our IMA ADPCM encoder: for each sample the nibble that brings the decoder
// nearest, with the decoder's own steps, so encoder and decoder never drift.
#include <algorithm>

#include "tools/wave/wave_writer.h"

namespace {

// Step sizes from fine to coarse, picked by Encoder::index. The last index is 88, which the clamp
// in Encode must match.
constexpr int kSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// How far the index moves after each nibble. The sign bit (8) has no effect, so both halves are
// alike: small magnitudes 0-3 make the step one entry finer, and 4-7 make it coarser by 2 to 8
// entries.
constexpr int kIndexShift[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// The decoder's state for one channel. Decode only tries a nibble; Encode picks one and moves the
// state on as a decoder would.
struct Encoder {
    int predictor = 0;
    int index = 0;

    int Decode(unsigned nibble) const {
        const int step = kSteps[index];
        // An eighth of the step is added whatever the nibble, and the three low bits add a
        // quarter, a half and a whole step. At index 0 (step 7), nibble 6 gives 0 + 3 + 7 = 10.
        int diff = step >> 3;
        if (nibble & 1) diff += step >> 2;
        if (nibble & 2) diff += step >> 1;
        if (nibble & 4) diff += step;
        return std::clamp(nibble & 8 ? predictor - diff : predictor + diff, -32768, 32767);
    }

    // Tries all 16 nibbles and keeps the lowest one on a tie. From a fresh state, sample 10 is met
    // exactly by nibble 6, so the predictor becomes 10 and the index 6.
    unsigned Encode(int sample) {
        unsigned best = 0;
        int bestError = 1 << 30;
        for (unsigned nibble = 0; nibble < 16; ++nibble) {
            const int error = std::abs(Decode(nibble) - sample);
            if (error < bestError) {
                bestError = error;
                best = nibble;
            }
        }
        // Must come before the index changes, since Decode uses the step the nibble was chosen
        // with.
        predictor = Decode(best);
        index = std::clamp(index + kIndexShift[best], 0, 88);
        return best;
    }
};

}  // namespace

// Returns the number of whole input frames, or 0 with empty output when the channels or block size
// cannot be used. The last block is padded with silence, so reconstructed can come out longer than
// samples.
std::uint32_t wave_EncodeImaAdpcm(const std::vector<std::int16_t>& samples, std::uint32_t channels,
                                  std::uint32_t blockAlign, std::vector<std::uint8_t>* out,
                                  std::vector<std::int16_t>* reconstructed) {
    out->clear();
    if (reconstructed) reconstructed->clear();
    if (channels < 1 || channels > 2 || blockAlign <= 4 * channels) return 0;
    // The header carries one sample per channel, and the rest of the block holds a nibble per
    // sample. A mono block of 256 bytes has 252 * 8 / 4 + 1 = 505 samples, as does a stereo block
    // of 512.
    const std::uint32_t perBlock = (blockAlign - 4 * channels) * 8 / (4 * channels) + 1;
    const std::size_t frames = samples.size() / channels;
    const auto at = [&](std::size_t frame, std::uint32_t channel) -> int {
        return frame < frames ? samples[frame * channels + channel] : 0;
    };
    // Kept across blocks: each header resets the predictor to a true sample, but the step index
    // carries on from the block before.
    Encoder state[2];
    for (std::size_t first = 0; first < frames; first += perBlock) {
        const std::size_t block = out->size();
        // The new bytes must be zero because nibbles are ORed in. Growing can also move the
        // storage, so the pointer is taken afresh for each block.
        out->resize(block + blockAlign, 0);
        std::uint8_t* const bytes = out->data() + block;
        for (std::uint32_t c = 0; c < channels; ++c) {
            state[c].predictor = at(first, c);
            const auto value = static_cast<std::uint16_t>(static_cast<std::int16_t>(state[c].predictor));
            bytes[c * 4] = static_cast<std::uint8_t>(value);
            bytes[c * 4 + 1] = static_cast<std::uint8_t>(value >> 8);
            // With the index in the header, a decoder can start at any block. The fourth header
            // byte stays 0.
            bytes[c * 4 + 2] = static_cast<std::uint8_t>(state[c].index);
        }
        std::uint8_t* const body = bytes + 4 * channels;
        if (reconstructed) {
            for (std::uint32_t c = 0; c < channels; ++c) reconstructed->push_back(static_cast<std::int16_t>(state[c].predictor));
        }
        for (std::uint32_t i = 1; i < perBlock; ++i) {
            const std::uint32_t n = i - 1;
            for (std::uint32_t c = 0; c < channels; ++c) {
                const unsigned nibble = state[c].Encode(at(first + i, c));
                if (reconstructed) reconstructed->push_back(static_cast<std::int16_t>(state[c].predictor));
                // Mono: two nibbles a byte; stereo: 4-byte turns of 8 nibbles per channel.
                const std::uint32_t byte = channels == 1 ? n / 2 : (n / 8) * 8 + c * 4 + (n % 8) / 2;
                // The earlier sample takes the low half of the byte. In stereo, n = 9 of channel 1
                // goes to byte 8 + 4 + 0 = 12, high half.
                body[byte] |= static_cast<std::uint8_t>((n % 2) ? nibble << 4 : nibble);
            }
        }
    }
    return static_cast<std::uint32_t>(frames);
}

WaveFileDesc wave_ImaAdpcm(const std::vector<std::int16_t>& samples, std::uint16_t channels, std::uint32_t rate,
                           std::uint16_t blockAlign) {
    WaveFileDesc desc;
    desc.formatTag = 17;
    desc.channels = channels;
    desc.samplesPerSec = rate;
    desc.bitsPerSample = 4;
    desc.blockAlign = blockAlign;
    const std::uint32_t perBlock = (blockAlign - 4u * channels) * 8 / (4u * channels) + 1;
    // The product needs 64 bits at high rates with large blocks. Mono at 22050 with blocks of 256
    // gives 22050 * 256 / 505 = 11177.
    desc.avgBytesPerSec = static_cast<std::uint32_t>(std::uint64_t{rate} * blockAlign / perBlock);
    desc.formatExtra = {static_cast<std::uint8_t>(perBlock), static_cast<std::uint8_t>(perBlock >> 8)};
    const std::uint32_t frames = wave_EncodeImaAdpcm(samples, channels, blockAlign, &desc.data);
    // The true length in frames, low byte first, which lets a reader leave out the silence that
    // pads the last block.
    desc.before.push_back({"fact",
                           {static_cast<std::uint8_t>(frames), static_cast<std::uint8_t>(frames >> 8),
                            static_cast<std::uint8_t>(frames >> 16), static_cast<std::uint8_t>(frames >> 24)}});
    return desc;
}
