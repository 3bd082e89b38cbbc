// Reference pieces for the encoder tests: the palette written out on its own
// (8-bit endpoints by repeating top bits, rounded thirds), colours 5:6:5
// holds exactly, weighted errors and a naive min/max encoder to compare
// against.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>

#include "render/image/dxt_encode.h"

namespace dxt_test {

// The left shift moves the value to the top of the byte and the right shift fills the low bits
// with its own top bits. For 5 bits, 31 gives 248 | 7 = 255, and 0 stays 0. It needs 4 to 8 bits,
// or a shift count turns negative.
inline int Expand(int value, int bits) { return value << (8 - bits) | value >> (2 * bits - 8); }

// The order of the endpoints picks the mode unless fourAlways is set: c0 > c1 gives two blends, c0
// <= c1 gives one blend and black.
inline void EncoderPalette(std::uint16_t c0, std::uint16_t c1, bool fourAlways, int palette[4][3]) {
    const int e0[3] = {Expand(c0 >> 11, 5), Expand((c0 >> 5) & 63, 6), Expand(c0 & 31, 5)};
    const int e1[3] = {Expand(c1 >> 11, 5), Expand((c1 >> 5) & 63, 6), Expand(c1 & 31, 5)};
    for (int c = 0; c < 3; ++c) {
        palette[0][c] = e0[c];
        palette[1][c] = e1[c];
        if (c0 > c1 || fourAlways) {
            // Adding 1 before the division rounds to the nearest third: endpoints 255 and 0 give
            // 511 / 3 = 170 and 256 / 3 = 85.
            palette[2][c] = (2 * e0[c] + e1[c] + 1) / 3;
            palette[3][c] = (e0[c] + 2 * e1[c] + 1) / 3;
        } else {
            // The midpoint is cut down, not rounded: 255 and 0 give 127.
            palette[2][c] = (e0[c] + e1[c]) / 2;
            palette[3][c] = 0;
        }
    }
}

// A colour 5:6:5 holds exactly (each channel expanded by repeating its top
// bits), opaque.
template <class Random>
std::uint32_t Random565Colour(Random& random) {
    const auto pick = [&random](int bits) {
        return static_cast<std::uint32_t>(Expand(static_cast<int>(random() % (1u << bits)), bits));
    };
    const std::uint32_t r = pick(5), g = pick(6), b = pick(5);
    return 0xFF000000u | r << 16 | g << 8 | b;
}

// Sums over 16 texels and leaves alpha out. The weight is applied before squaring, so it counts
// squared in the result.
inline double WeightedError(const std::uint32_t* a, const std::uint32_t* b) {
    const double weights[3] = {kDXTWeightRed, kDXTWeightGreen, kDXTWeightBlue};
    double error = 0;
    for (int texel = 0; texel < 16; ++texel) {
        for (int c = 0; c < 3; ++c) {
            const int shift = 16 - 8 * c;
            const double d = weights[c] * (static_cast<int>((a[texel] >> shift) & 0xFF) - static_cast<int>((b[texel] >> shift) & 0xFF));
            error += d * d;
        }
    }
    return error;
}

// Endpoints at the per-channel minimum and maximum, rounded to 5:6:5, four
// colours, nearest indices.
inline double NaiveMinMaxError(const std::uint32_t texels[16]) {
    int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
    for (int texel = 0; texel < 16; ++texel) {
        for (int c = 0; c < 3; ++c) {
            const int value = static_cast<int>((texels[texel] >> (16 - 8 * c)) & 0xFF);
            low[c] = std::min(low[c], value);
            high[c] = std::max(high[c], value);
        }
    }
    const int bits[3] = {5, 6, 5};
    int q0[3], q1[3];
    for (int c = 0; c < 3; ++c) {
        const int top = (1 << bits[c]) - 1;
        // Adding 127 rounds to the nearest step: 128 in 5 bits is (3968 + 127) / 255 = 16.
        q0[c] = (high[c] * top + 127) / 255;
        q1[c] = (low[c] * top + 127) / 255;
    }
    const std::uint16_t c0 = static_cast<std::uint16_t>(q0[0] << 11 | q0[1] << 5 | q0[2]);
    const std::uint16_t c1 = static_cast<std::uint16_t>(q1[0] << 11 | q1[1] << 5 | q1[2]);
    int palette[4][3];
    // A solid block makes c0 equal to c1, so four colours are forced to keep black out of the
    // palette.
    EncoderPalette(c0, c1, true, palette);
    const double weights[3] = {kDXTWeightRed, kDXTWeightGreen, kDXTWeightBlue};
    double error = 0;
    for (int texel = 0; texel < 16; ++texel) {
        double nearest = 1e300;
        for (const auto& entry : palette) {
            double distance = 0;
            for (int c = 0; c < 3; ++c) {
                const double d = weights[c] * (entry[c] - static_cast<int>((texels[texel] >> (16 - 8 * c)) & 0xFF));
                distance += d * d;
            }
            nearest = std::min(nearest, distance);
        }
        error += nearest;
    }
    return error;
}

}  // namespace dxt_test
