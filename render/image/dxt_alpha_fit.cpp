/*
 * Packs sixteen 8-bit alpha values into 8-byte DXT alpha blocks, as plain 4-bit values, by a quick
 * minimum and maximum, or by a search for the best endpoints. The search runs FitCandidate on up
 * to five choices of texels and palette size, keeps the one with the least squared error, then
 * orders the endpoints. That order carries the palette form: first above second means eight
 * interpolated values, otherwise six plus fixed 0 and 255. Both interpolated encoders finish in
 * WriteAlphaBlock.
 */
#include "render/image/dxt_alpha_fit.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "render/image/dxt_decode.h"

namespace {

// In the six-value form, indices 6 and 7 decode to exactly 0 and 255 whatever the endpoints are,
// so texels with those values can be left out of the fit at no cost.
constexpr std::uint8_t kIndexFixedZero = 6;
constexpr std::uint8_t kIndexFixedFull = 7;
// These caps bound the search in FitCandidate even if the assignments keep changing.
constexpr int kMaxRounds = 64;
constexpr int kMaxMoves = 64;

// Sixteen 3-bit indices make 48 bits, with texel 0 lowest. They are gathered in one 64-bit word
// because an index can cross a byte border: texel 5 starts at bit 15 and lies in block bytes 3 and
// 4.
void WriteAlphaBlock(std::uint8_t a0, std::uint8_t a1, const std::uint8_t indices[16], std::uint8_t block[8]) {
    block[0] = a0;
    block[1] = a1;
    std::uint64_t bits = 0;
    for (int texel = 0; texel < 16; ++texel) bits |= std::uint64_t{indices[texel] & 7u} << (3 * texel);
    for (int byte = 0; byte < 6; ++byte) block[2 + byte] = static_cast<std::uint8_t>(bits >> (8 * byte));
}

// One candidate: which texels are fitted and with how many palette levels.
struct AlphaCandidate {
    bool fitted[16];
    int levels;  // 8 or 6
};

// The indices count low as entry 0 and high as entry 1, so writing the endpoints the other way
// round means renumbering them.
struct AlphaResult {
    int low = 0, high = 0;  // quantised endpoints, low first
    std::uint8_t indices[16] = {};
    std::int64_t error = 0;
};

struct Assignment {
    int level[16];
};

// Least-squares endpoints (centred values) for the levels assigned.
void SolveEndpoints(const double* values, int count, const int* levels, int palette, double mean, double* low,
                    double* high) {
    // Sums for the 2 x 2 normal equations, with each value modelled as (1 - t) * low + t * high,
    // where t runs from 0 at the first level to 1 at the last. The caller must pass at least one
    // value, as the fallback divides by count.
    double aa = 0, ab = 0, bb = 0, ax = 0, bx = 0;
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(levels[i]) / (palette - 1);
        aa += (1 - t) * (1 - t);
        ab += t * (1 - t);
        bb += t * t;
        ax += (1 - t) * values[i];
        bx += t * values[i];
    }
    const double det = aa * bb - ab * ab;
    if (std::fabs(det) < 1e-12) {
        // Every value on one level: the endpoints meet at their mean.
        double sum = 0;
        for (int i = 0; i < count; ++i) sum += values[i];
        *low = *high = sum / count;
    } else {
        *low = (bb * ax - ab * bx) / det;
        *high = (aa * bx - ab * ax) / det;
    }
    // Keep the endpoints within [0, 1] before centring.
    const auto clamp = [mean](double value) { return value + mean < 0 ? -mean : (value + mean > 1 ? 1 - mean : value); };
    *low = clamp(*low);
    *high = clamp(*high);
}

// Measured against unrounded endpoints, so it only steers the search; FitCandidate takes the error
// that decides between candidates from the rounded palette.
double ContinuousError(const double* values, int count, const int* levels, int palette, double low, double high) {
    double error = 0;
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(levels[i]) / (palette - 1);
        const double d = (1 - t) * low + t * high - values[i];
        error += d * d;
    }
    return error;
}

bool Assign(const double* values, int count, int palette, double low, double high, int* levels) {
    bool changed = false;
    const double step = (high - low) / (palette - 1);
    for (int i = 0; i < count; ++i) {
        int level = 0;
        // Equal endpoints would divide by zero, so everything goes to level 0.
        if (step != 0) {
            level = static_cast<int>(std::floor((values[i] - low) / step + 0.5));
            if (level < 0) level = 0;
            if (level > palette - 1) level = palette - 1;
        }
        if (level != levels[i]) changed = true;
        levels[i] = level;
    }
    return changed;
}

// Tries moving the largest value of a level up, then the smallest of a level
// down; takes the first move that lowers the error.
bool TryLevelMove(const double* values, int count, int palette, double mean, int* levels, double* low, double* high,
                  double* error) {
    int population[8] = {};
    int used = 0;
    for (int i = 0; i < count; ++i) {
        if (population[levels[i]]++ == 0) ++used;
    }
    for (int direction : {+1, -1}) {
        for (int level = 0; level < palette; ++level) {
            const int target = level + direction;
            if (target < 0 || target >= palette || population[level] == 0) continue;
            // With two levels or fewer in use, a lone value stays put: moving it could merge both
            // levels into one, and a single level cannot determine two endpoints.
            if (population[level] < 2 && used <= 2) continue;
            int pick = -1;
            for (int i = 0; i < count; ++i) {
                if (levels[i] != level) continue;
                if (pick < 0 || (direction > 0 ? values[i] > values[pick] : values[i] < values[pick])) pick = i;
            }
            levels[pick] = target;
            double trialLow, trialHigh;
            SolveEndpoints(values, count, levels, palette, mean, &trialLow, &trialHigh);
            const double trial = ContinuousError(values, count, levels, palette, trialLow, trialHigh);
            // The margin keeps rounding noise from passing as progress.
            if (trial < *error - 1e-12) {
                *low = trialLow;
                *high = trialHigh;
                *error = trial;
                return true;
            }
            // A rejected move is undone, so a false return leaves levels, endpoints and error as
            // they came in.
            levels[pick] = level;
        }
    }
    return false;
}

// Rounds to the nearest byte: 0.5 gives floor(0.5 + 127.5) = 128. The clamp catches values
// slightly outside 0 to 1.
int Quantise(double value) {
    const int q = static_cast<int>(std::floor(0.5 + 255.0 * value));
    return q < 0 ? 0 : (q > 255 ? 255 : q);
}

AlphaResult FitCandidate(const std::uint8_t alphas[16], const AlphaCandidate& candidate) {
    AlphaResult result;
    double values[16];
    int texelOf[16];
    int count = 0;
    double mean = 0;
    for (int texel = 0; texel < 16; ++texel) {
        if (!candidate.fitted[texel]) continue;
        texelOf[count] = texel;
        values[count] = alphas[texel] / 255.0;
        mean += values[count++];
    }
    // Happens when the candidate leaves out every texel, as with a block of only 0 and 255. The
    // default result has error 0, which is right because the fixed entries are exact.
    if (count == 0) return result;
    mean /= count;
    double low = 1e9, high = -1e9;
    for (int i = 0; i < count; ++i) {
        // Fitting works on values centred on their mean; the mean is added back before quantising.
        values[i] -= mean;
        if (values[i] < low) low = values[i];
        if (values[i] > high) high = values[i];
    }
    const int palette = candidate.levels;
    int levels[16] = {};
    Assign(values, count, palette, low, high, levels);
    double error = ContinuousError(values, count, levels, palette, low, high);
    // Each pass lets endpoints and levels settle in turn, then tries one move to get out of a
    // local minimum. The search ends when no move helps or the cap is reached.
    for (int moves = 0; moves <= kMaxMoves; ++moves) {
        for (int round = 0; round < kMaxRounds; ++round) {
            SolveEndpoints(values, count, levels, palette, mean, &low, &high);
            if (!Assign(values, count, palette, low, high, levels)) break;
        }
        error = ContinuousError(values, count, levels, palette, low, high);
        if (!TryLevelMove(values, count, palette, mean, levels, &low, &high, &error)) break;
    }
    result.low = Quantise(low + mean);
    result.high = Quantise(high + mean);
    // The fitting palette rounds its levels.
    int entries[8];
    entries[0] = result.low;
    entries[1] = result.high;
    // Half the divisor, added so that the integer division rounds to nearest. With eight levels,
    // low 0 and high 255, entry 3 is (3 + 2 * 255) / 7 = 73, where plain truncation gives 72.
    const int half = (palette - 2) / 2;
    for (int j = 2; j <= palette - 1; ++j) {
        entries[j] = (half + (palette - j) * result.low + (j - 1) * result.high) / (palette - 1);
    }
    // The levels of the search are dropped here, and each texel takes the nearest entry of the
    // rounded palette. A tie keeps the lower index.
    for (int i = 0; i < count; ++i) {
        const int target = alphas[texelOf[i]];
        int best = 0;
        int bestDistance = std::abs(entries[0] - target);
        for (int entry = 1; entry < palette; ++entry) {
            const int distance = std::abs(entries[entry] - target);
            if (distance < bestDistance) {
                best = entry;
                bestDistance = distance;
            }
        }
        result.indices[texelOf[i]] = static_cast<std::uint8_t>(best);
        result.error += std::int64_t{bestDistance} * bestDistance;
    }
    return result;
}

}  // namespace

// The maximum goes first, which selects the eight-value form whenever the block is not flat. In a
// flat block both endpoints equal the value, so entry 0 fits exactly and every index is 0.
void r_EncodeMinMaxAlphaBlock(const std::uint8_t values[16], std::uint8_t block[8]) {
    std::uint8_t low = 255, high = 0;
    for (int texel = 0; texel < 16; ++texel) {
        if (values[texel] < low) low = values[texel];
        if (values[texel] > high) high = values[texel];
    }
    std::uint8_t palette[8];
    r_BuildAlphaPalette(high, low, palette);
    std::uint8_t indices[16];
    for (int texel = 0; texel < 16; ++texel) {
        int best = 0;
        int bestDistance = 256;
        for (int entry = 0; entry < 8; ++entry) {
            const int distance = std::abs(palette[entry] - values[texel]);
            if (distance < bestDistance) {
                best = entry;
                bestDistance = distance;
            }
        }
        indices[texel] = static_cast<std::uint8_t>(best);
    }
    WriteAlphaBlock(high, low, indices, block);
}

void r_EncodeExplicitAlphaBlock(const std::uint8_t values[16], std::uint8_t block[8]) {
    for (int row = 0; row < 4; ++row) {
        std::uint32_t bits = 0;
        for (int column = 0; column < 4; ++column) {
            // Works in integers: 128 gives (3840 + 255) / 510 = 8, and 255 gives 15.
            const std::uint32_t four = (30u * values[row * 4 + column] + 255u) / 510u;  // floor(0.5 + 15 a / 255)
            bits |= four << (4 * column);
        }
        // Each row fills two bytes, with column 0 in the low four bits of the first.
        block[2 * row] = static_cast<std::uint8_t>(bits);
        block[2 * row + 1] = static_cast<std::uint8_t>(bits >> 8);
    }
}

void r_EncodeInterpolatedAlphaBlock(const std::uint8_t values[16], std::uint8_t block[8]) {
    bool hasZero = false, hasFull = false;
    for (int texel = 0; texel < 16; ++texel) {
        hasZero = hasZero || values[texel] == 0;
        hasFull = hasFull || values[texel] == 255;
    }
    AlphaCandidate candidates[5];
    // A candidate that leaves out 0 or 255 is tried only if the block has such a texel, as it
    // would otherwise repeat candidate 1. The first two always run, so there is always a winner.
    bool enabled[5] = {true, true, hasZero, hasFull, hasZero || hasFull};
    for (int texel = 0; texel < 16; ++texel) {
        const std::uint8_t value = values[texel];
        candidates[0].fitted[texel] = true;
        candidates[1].fitted[texel] = true;
        candidates[2].fitted[texel] = value != 0;
        candidates[3].fitted[texel] = value != 255;
        candidates[4].fitted[texel] = value != 0 && value != 255;
    }
    candidates[0].levels = 8;
    for (int c = 1; c < 5; ++c) candidates[c].levels = 6;

    int winner = -1;
    AlphaResult best;
    for (int c = 0; c < 5; ++c) {
        if (!enabled[c]) continue;
        const AlphaResult result = FitCandidate(values, candidates[c]);
        // Excluded texels add no error because they decode exactly, so the sums compare fairly. On
        // a tie the earlier candidate stays.
        if (winner < 0 || result.error < best.error) {
            winner = c;
            best = result;
        }
    }
    const AlphaCandidate& chosen = candidates[winner];
    bool sixValues = chosen.levels == 6;
    for (int texel = 0; texel < 16; ++texel) {
        if (!chosen.fitted[texel]) best.indices[texel] = values[texel] == 0 ? kIndexFixedZero : kIndexFixedFull;
    }
    int a0 = best.low, a1 = best.high;
    if (a0 == a1) {
        // One value for every fitted texel; excluded texels keep their fixed
        // 0 and 255, which the six-value form still has.
        sixValues = true;
        std::uint8_t fittedIndex = 0;
        // One endpoint moves a step and the fitted texels point at the one that kept its value.
        // Two ends of 100 become 100 and 101 with index 0; two of 255 become 254 and 255 with
        // index 1, as there is no room above.
        if (a1 < 255) {
            a1 += 1;
        } else {
            a0 -= 1;
            fittedIndex = 1;
        }
        for (int texel = 0; texel < 16; ++texel) {
            if (chosen.fitted[texel]) best.indices[texel] = fittedIndex;
        }
    }
    // The form must agree with the endpoint order. An eight-value fit from 10 to 80 is therefore
    // written as 80, 10, while a six-value fit keeps the smaller end first.
    const bool swap = sixValues ? a0 > a1 : a0 < a1;
    if (swap) {
        const int keep = a0;
        a0 = a1;
        a1 = keep;
        for (std::uint8_t& index : best.indices) {
            if (index < 2) {
                index ^= 1;
            } else if (!sixValues) {
                // Swapping the ends reverses the entries between them: 2 and 7 change places, as
                // do 3 and 6, and 4 and 5. In the six-value form 2 pairs with 5 and 3 with 4,
                // while 6 and 7 stay because they do not depend on the endpoints.
                index = static_cast<std::uint8_t>(9 - index);
            } else if (index < 6) {
                index = static_cast<std::uint8_t>(7 - index);
            }
        }
    }
    WriteAlphaBlock(static_cast<std::uint8_t>(a0), static_cast<std::uint8_t>(a1), best.indices, block);
}
