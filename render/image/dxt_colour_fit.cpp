// Colour blocks: endpoints fitted along the colours' principal axis by an
// iterative search over orderings, then quantised by trying both 5:6:5 steps
// around every fitted channel.
#include "render/image/dxt_colour_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "render/image/dxt_encode.h"
#include "render/image/dxt_single_colour.h"

namespace {

using Vec3 = std::array<float, 3>;

// These factors turn plain squared distance between points into the weighted channel error, and
// they double as the upper corner of the box of valid colours. EvaluateCandidate divides by them,
// so none may be zero.
constexpr Vec3 kWeights = {static_cast<float>(kDXTWeightRed), static_cast<float>(kDXTWeightGreen), static_cast<float>(kDXTWeightBlue)};
constexpr int kChannelBits[3] = {5, 6, 5};
// FitCache is sized for two searches of this many rounds, so raising the number of searches that
// share a cache means enlarging its arrays as well.
constexpr int kMaxOrderRounds = 17;
// One less than the round limit is enough: the last round compares against at most 16 earlier
// orderings, so the ring overwrites nothing that is still needed.
constexpr int kOrderMemory = 16;
constexpr int kConstrainedRounds = 9;
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr double kInfinityD = std::numeric_limits<double>::infinity();

Vec3 operator+(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 operator-(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 operator*(float s, const Vec3& a) { return {s * a[0], s * a[1], s * a[2]}; }
float Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

struct UniqueColour {
    int rgb[3];
    Vec3 point;  // weighted, value / 255 x weight
    // Share of the 16 texels, so the weights of a block sum to 1.
    float weight;
    int count;
};

struct Colours {
    UniqueColour unique[16];
    int count = 0;
    // Maps a texel to its slot in unique, which is how palette indices chosen per colour get back
    // to texels.
    int texelColour[16];
};

// Merges equal colours so that the fit works on at most 16 weighted points. Slots are numbered in
// order of first appearance, and the alpha byte is masked out, so texels that differ in alpha
// alone share a slot.
Colours Gather(const std::uint32_t texels[16]) {
    Colours colours;
    for (int texel = 0; texel < 16; ++texel) {
        const int rgb[3] = {static_cast<int>((texels[texel] >> 16) & 0xFF), static_cast<int>((texels[texel] >> 8) & 0xFF),
                            static_cast<int>(texels[texel] & 0xFF)};
        int found = -1;
        for (int u = 0; u < colours.count; ++u) {
            if (colours.unique[u].rgb[0] == rgb[0] && colours.unique[u].rgb[1] == rgb[1] &&
                colours.unique[u].rgb[2] == rgb[2]) {
                found = u;
                break;
            }
        }
        if (found < 0) {
            found = colours.count++;
            UniqueColour& colour = colours.unique[found];
            for (int c = 0; c < 3; ++c) {
                colour.rgb[c] = rgb[c];
                colour.point[c] = static_cast<float>(rgb[c]) / 255.0f * kWeights[c];
            }
            colour.count = 0;
        }
        ++colours.unique[found].count;
        colours.texelColour[texel] = found;
    }
    // The counts are final only after the scan. Four equal texels give 4 / 16 = 0.25, and
    // sixteenths are exact in float.
    for (int u = 0; u < colours.count; ++u) colours.unique[u].weight = static_cast<float>(colours.unique[u].count) / 16.0f;
    return colours;
}

// --- least-squares fit over orderings ---------------------------------------

struct Fit {
    Vec3 a{}, b{};
    bool threeColours = false;
    // The omitted term is the weighted sum of the squared points, the same for all splits of one
    // block, so errors compare correctly within a block but not between blocks. The value can be
    // negative.
    float error = kInfinity;  // without the constant term
};

// With one endpoint held, the error is a separate parabola in each channel of the other, so
// clamping the free optimum gives the exact optimum inside the box.
Vec3 ClampToBox(const Vec3& point) {
    Vec3 clamped;
    for (int c = 0; c < 3; ++c) clamped[c] = std::clamp(point[c], 0.0f, kWeights[c]);
    return clamped;
}

bool InBox(const Vec3& point) {
    for (int c = 0; c < 3; ++c) {
        if (point[c] < 0 || point[c] > kWeights[c]) return false;
    }
    return true;
}

// Error of endpoints a, b for the normal-equation sums (constant term left out).
inline float SplitError(float aa, float ab, float bb, const Vec3& ax, const Vec3& bx, const Vec3& a, const Vec3& b) {
    return aa * Dot(a, a) + bb * Dot(b, b) + 2 * ab * Dot(a, b) - 2 * Dot(a, ax) - 2 * Dot(b, bx);
}

// Best endpoints for palette weights t over runs of the ordering, kept in
// the range of valid colours. The unconstrained error bounds the constrained
// one from below, so a split that cannot beat the best so far stops there.
// aa, ab, bb, ax, bx: the sums of w (1 - t)^2, w t (1 - t), w t^2, w (1 - t) x
// and w t x over the colours of a split.
inline bool SolveSplit(float aa, float ab, float bb, const Vec3& ax, const Vec3& bx, float bestError, Fit* fit) {
    // The determinant vanishes when all the weight sits at one palette position. With every colour
    // in the first run, aa is 1 and ab and bb are 0, so b is undetermined and the split is
    // rejected.
    const float det = aa * bb - ab * ab;
    if (det < 1e-9f) return false;
    // The least-squares error times det, so that most splits end without a
    // division.
    const float scaled = -(bb * Dot(ax, ax) - 2 * ab * Dot(ax, bx) + aa * Dot(bx, bx));
    // det is positive here, so multiplying by it keeps the direction of the comparison. An
    // infinite bestError lets the first solvable split through.
    if (scaled >= bestError * det) return false;
    const float inverse = 1 / det;
    Vec3 a, b;
    // Cramer's rule for aa a + ab b = ax and ab a + bb b = bx, solved per channel because the
    // channels share the same sums.
    for (int c = 0; c < 3; ++c) {
        a[c] = inverse * (bb * ax[c] - ab * bx[c]);
        b[c] = inverse * (aa * bx[c] - ab * ax[c]);
    }
    // At the least-squares solution the error is -(a.ax + b.bx).
    float error = -(Dot(a, ax) + Dot(b, bx));
    if (error >= bestError) return false;
    if (!InBox(a) || !InBox(b)) {
        // Refit each endpoint with the other held, inside the range.
        a = ClampToBox(a);
        b = ClampToBox(b);
        // b is refitted against the new a, not the old one, so apart from float rounding no step
        // raises the error. The loop ends early once neither endpoint changes.
        for (int round = 0; round < kConstrainedRounds; ++round) {
            const Vec3 nextA = aa > 0 ? ClampToBox((1 / aa) * (ax - ab * b)) : a;
            const Vec3 nextB = bb > 0 ? ClampToBox((1 / bb) * (bx - ab * nextA)) : b;
            const bool settled = nextA == a && nextB == b;
            a = nextA;
            b = nextB;
            if (settled) break;
        }
        error = SplitError(aa, ab, bb, ax, bx, a, b);
        // Clamping can only cost accuracy, so a split that passed the earlier test may fail now.
        // fit is written only on success.
        if (error >= bestError) return false;
    }
    fit->a = a;
    fit->b = b;
    fit->error = error;
    return true;
}

// Tries all ways to cut the ordering into consecutive runs, one per palette point, and keeps the
// cut with the lowest error. Sixteen colours give 969 four-colour cuts and 153 three-colour cuts,
// which is why the prefix sums matter: a run's total is one subtraction instead of a loop.
Fit FitOrdering(const Colours& colours, const int* order, bool allowThree) {
    const int n = colours.count;
    // Entry i sums the first i colours of the ordering, so 16 colours need 17 entries and entry 0
    // stays zero.
    float prefixW[17] = {};
    Vec3 prefixX[17] = {};
    for (int i = 0; i < n; ++i) {
        const UniqueColour& colour = colours.unique[order[i]];
        prefixW[i + 1] = prefixW[i] + colour.weight;
        prefixX[i + 1] = prefixX[i] + colour.weight * colour.point;
    }
    const float totalW = prefixW[n];
    const Vec3 totalX = prefixX[n];
    Fit best;
    // Runs [0, i), [i, j), [j, k), [k, n) on the points 0, 1/3, 2/3, 1.
    for (int i = 0; i <= n; ++i) {
        for (int j = i; j <= n; ++j) {
            for (int k = j; k <= n; ++k) {
                const float w0 = prefixW[i], w1 = prefixW[j] - prefixW[i], w2 = prefixW[k] - prefixW[j];
                const float w3 = totalW - prefixW[k];
                // At t = 1/3 a colour adds 4/9 of its weight to aa, 1/9 to bb and 2/9 to ab; at t
                // = 2/3 the first two swap.
                const float aa = w0 + (4 * w1 + w2) / 9, bb = w3 + (w1 + 4 * w2) / 9, ab = 2 * (w1 + w2) / 9;
                Vec3 ax, bx;
                for (int c = 0; c < 3; ++c) {
                    const float x0 = prefixX[i][c], x1 = prefixX[j][c] - prefixX[i][c];
                    const float x2 = prefixX[k][c] - prefixX[j][c], x3 = totalX[c] - prefixX[k][c];
                    ax[c] = x0 + (2 * x1 + x2) / 3;
                    bx[c] = x3 + (x1 + 2 * x2) / 3;
                }
                Fit fit;
                if (SolveSplit(aa, ab, bb, ax, bx, best.error, &fit)) best = fit;
            }
        }
    }
    // Continues from the four-colour best, so the three-colour form wins only with a strictly
    // lower error.
    if (allowThree) {
        // Runs [0, i), [i, j), [j, n) on the points 0, 1/2, 1.
        for (int i = 0; i <= n; ++i) {
            for (int j = i; j <= n; ++j) {
                const float w0 = prefixW[i], w1 = prefixW[j] - prefixW[i], w2 = totalW - prefixW[j];
                // At t = 1/2 all three products are 1/4.
                const float aa = w0 + w1 / 4, bb = w2 + w1 / 4, ab = w1 / 4;
                Vec3 ax, bx;
                for (int c = 0; c < 3; ++c) {
                    const float x1 = prefixX[j][c] - prefixX[i][c];
                    ax[c] = prefixX[i][c] + x1 / 2;
                    bx[c] = totalX[c] - prefixX[j][c] + x1 / 2;
                }
                Fit fit;
                if (SolveSplit(aa, ab, bb, ax, bx, best.error, &fit)) {
                    best = fit;
                    // Set after the copy, since SolveSplit leaves the flag alone and the copy
                    // would reset it.
                    best.threeColours = true;
                }
            }
        }
    }
    return best;
}

// Only the first count entries of index are set. Comparisons assume both orderings come from the
// same block and so have equal counts.
struct Ordering {
    int index[16];
    int count;
    bool operator==(const Ordering& other) const { return std::equal(index, index + count, other.index); }
    // A reversed ordering yields the same cuts with a and b exchanged, so it offers the search
    // nothing new.
    bool IsReverseOf(const Ordering& other) const {
        for (int i = 0; i < count; ++i) {
            if (index[i] != other.index[count - 1 - i]) return false;
        }
        return true;
    }
};

// Sorts the colours by their position along the axis. lastComeFirst reverses the order among
// colours with equal projections, which gives the search a second ordering from the same axis.
Ordering OrderAlong(const Colours& colours, const Vec3& axis, bool lastComeFirst) {
    Ordering ordering;
    ordering.count = colours.count;
    float projection[16];
    for (int u = 0; u < colours.count; ++u) {
        ordering.index[u] = u;
        projection[u] = Dot(colours.unique[u].point, axis);
    }
    std::stable_sort(ordering.index, ordering.index + ordering.count, [&](int left, int right) {
        // Ties are decided by slot number, so the result is deterministic and differs between the
        // two modes only inside groups of ties.
        if (projection[left] != projection[right]) return projection[left] < projection[right];
        return lastComeFirst ? left > right : left < right;
    });
    return ordering;
}

struct OrderMemory {
    Ordering tried[kOrderMemory];
    int count = 0, next = 0;
    bool Contains(const Ordering& ordering) const {
        for (int i = 0; i < count; ++i) {
            if (tried[i] == ordering || tried[i].IsReverseOf(ordering)) return true;
        }
        return false;
    }
    // next is the slot to overwrite and count saturates at the capacity, so Contains reads filled
    // slots only.
    void Add(const Ordering& ordering) {
        tried[next] = ordering;
        next = (next + 1) % kOrderMemory;
        if (count < kOrderMemory) ++count;
    }
};

// Fits of the orderings already solved in this block: both searches often
// walk through the same orderings, and a fit depends on its ordering alone.
struct FitCache {
    Ordering orderings[2 * kMaxOrderRounds];
    Fit fits[2 * kMaxOrderRounds];
    int count = 0;
    // Matches exact orderings only; a reversed one is solved again. allowThree is not part of the
    // key, so calls on one cache must all pass the same value. The returned reference stays valid
    // because the arrays do not move.
    const Fit& Get(const Colours& colours, const Ordering& ordering, bool allowThree) {
        for (int i = 0; i < count; ++i) {
            if (orderings[i] == ordering) return fits[i];
        }
        orderings[count] = ordering;
        fits[count] = FitOrdering(colours, ordering.index, allowThree);
        return fits[count++];
    }
};

// Alternates between ordering the colours along an axis and fitting endpoints to that ordering,
// whose difference becomes the next axis. The error need not fall from round to round, so the best
// fit is kept apart from the current one.
Fit SearchFrom(const Colours& colours, Vec3 axis, bool allowThree, FitCache& cache) {
    OrderMemory memory;
    Fit best;
    for (int round = 0; round < kMaxOrderRounds; ++round) {
        Ordering ordering = OrderAlong(colours, axis, false);
        // A known ordering would lead round the same cycle again. The other tie order is tried
        // once as a way out, and if that is known too the search ends.
        if (memory.Contains(ordering)) {
            ordering = OrderAlong(colours, axis, true);
            if (memory.Contains(ordering)) break;
        }
        memory.Add(ordering);
        const Fit fit = cache.Get(colours, ordering, allowThree);
        if (fit.error < best.error) best = fit;
        axis = fit.b - fit.a;
        // Coinciding endpoints give no direction to sort by. This also ends the search when no
        // split could be solved and both endpoints are still zero.
        if (Dot(axis, axis) < 1e-12f) break;
    }
    return best;
}

// Builds the weighted covariance matrix about the mean and raises it to a high power. Eight
// squarings reach the 256th power, where an eigenvalue 0.9 times the largest has shrunk to about
// 2e-12 of it.
Vec3 PrincipalAxis(const Colours& colours, const Vec3& mean) {
    float m[3][3] = {};
    for (int u = 0; u < colours.count; ++u) {
        const Vec3 d = colours.unique[u].point - mean;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) m[r][c] += colours.unique[u].weight * d[r] * d[c];
        }
    }
    // Repeated squaring leaves the dominant eigenvector in every column.
    for (int step = 0; step < 8; ++step) {
        float squared[3][3] = {};
        float largest = 0;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                for (int k = 0; k < 3; ++k) squared[r][c] += m[r][k] * m[k][c];
                largest = std::max(largest, std::fabs(squared[r][c]));
            }
        }
        // The caller answers a zero axis with the farthest pair. Without this exit the scaling
        // below would divide by zero.
        if (largest == 0) return {0, 0, 0};
        for (int r = 0; r < 3; ++r) {
            // Rescaling to a largest entry of 1 keeps repeated squaring from overflowing or fading
            // to zero; the direction is unaffected.
            for (int c = 0; c < 3; ++c) m[r][c] = squared[r][c] / largest;
        }
    }
    // A column is the eigenvector scaled by one of its own components, so it can be zero. Colours
    // that differ only in blue leave the red and green columns empty, hence the choice of the
    // longest.
    int column = 0;
    float bestNorm = -1;
    for (int c = 0; c < 3; ++c) {
        const float norm = m[0][c] * m[0][c] + m[1][c] * m[1][c] + m[2][c] * m[2][c];
        if (norm > bestNorm) {
            bestNorm = norm;
            column = c;
        }
    }
    return {m[0][column], m[1][column], m[2][column]};
}

// Compares all pairs and returns the difference of the most distant one, the first found on a tie.
// With at least two distinct colours the result is not zero.
Vec3 FarthestPairAxis(const Colours& colours) {
    float bestDistance = -1;
    Vec3 axis{};
    for (int i = 0; i < colours.count; ++i) {
        for (int j = i + 1; j < colours.count; ++j) {
            const Vec3 d = colours.unique[j].point - colours.unique[i].point;
            if (Dot(d, d) > bestDistance) {
                bestDistance = Dot(d, d);
                axis = d;
            }
        }
    }
    return axis;
}

// --- quantisation and packing -------------------------------------------------

struct Quantised {
    int endpoint[2][3];  // quantised channels (5, 6, 5 bits)
    bool threeColours = false;
    // Palette entry: 0 and 1 are the endpoints, 2 and 3 the interpolated points.
    int colourIndex[16];  // per unique colour
    // Measured on the real 8-bit palette and weighted by texel counts, so it is on a different
    // scale from Fit::error and must not be compared with it.
    double error = kInfinityD;
};

// Both quantisation steps around every fitted channel, each combination
// scored on its own palette. A channel's palette values depend only on that
// channel's two choices, so its distances are worked out once per choice pair.
void EvaluateCandidate(const Colours& colours, const Vec3& a, const Vec3& b, bool threeColours, Quantised* best) {
    int choices[2][3][2];
    for (int e = 0; e < 2; ++e) {
        const Vec3& point = e == 0 ? a : b;
        for (int c = 0; c < 3; ++c) {
            const int top = (1 << kChannelBits[c]) - 1;
            const double scaled = point[c] / kWeights[c] * top;
            // A red value scaled to 12.4 gives the choices 12 and 13. Points outside the box,
            // which the two-colour candidates can produce, are pulled to the ends of the range,
            // and at the top both choices are equal.
            const int low = std::clamp(static_cast<int>(std::floor(scaled)), 0, top);
            choices[e][c][0] = low;
            choices[e][c][1] = std::min(low + 1, top);
        }
    }
    const int entries = threeColours ? 3 : 4;
    const int n = colours.count;
    // distance[c][pair][entry][u]: weighted squared channel difference.
    double distance[3][4][4][16];
    for (int c = 0; c < 3; ++c) {
        const double weight = static_cast<double>(kWeights[c]);
        for (int pair = 0; pair < 4; ++pair) {
            // Bit 0 of pair selects the choice for the first endpoint and bit 1 the one for the
            // second.
            const int e0 = r_ExpandBits(choices[0][c][pair & 1], kChannelBits[c]);
            const int e1 = r_ExpandBits(choices[1][c][pair >> 1], kChannelBits[c]);
            // The rounding must match r_BuildColourPalette, or the search would minimise the error
            // of a palette that is not the one decoded. Expanded endpoints 0 and 8 give 3 and 5 in
            // between.
            const int values[4] = {e0, e1, threeColours ? (e0 + e1) / 2 : (2 * e0 + e1 + 1) / 3,
                                   threeColours ? (e0 + e1) / 2 : (e0 + 2 * e1 + 1) / 3};
            for (int entry = 0; entry < entries; ++entry) {
                for (int u = 0; u < n; ++u) {
                    const double d = weight * (values[entry] - colours.unique[u].rgb[c]);
                    distance[c][pair][entry][u] = d * d;
                }
            }
        }
    }
    // The low three bits pick the first endpoint's red, green and blue steps, the high three the
    // second's: 64 palettes, scored by adding up the precomputed distances.
    for (int combination = 0; combination < 64; ++combination) {
        int pairs[3];
        bool repeat = false;
        for (int c = 0; c < 3; ++c) {
            const int pick0 = (combination >> c) & 1, pick1 = (combination >> (3 + c)) & 1;
            if ((pick0 && choices[0][c][0] == choices[0][c][1]) || (pick1 && choices[1][c][0] == choices[1][c][1])) repeat = true;
            pairs[c] = pick0 | pick1 << 1;
        }
        if (repeat) continue;  // the same as a combination with that choice 0
        Quantised trial;
        trial.threeColours = threeColours;
        double error = 0;
        // Stops as soon as the running error reaches the best. The indices are then incomplete,
        // but the test after the loop rejects such a trial.
        for (int u = 0; u < n && error < best->error; ++u) {
            double nearest = kInfinityD;
            for (int entry = 0; entry < entries; ++entry) {
                const double d = distance[0][pairs[0]][entry][u] + distance[1][pairs[1]][entry][u] +
                                 distance[2][pairs[2]][entry][u];
                if (d < nearest) {
                    nearest = d;
                    trial.colourIndex[u] = entry;
                }
            }
            error += nearest * colours.unique[u].count;
        }
        if (error < best->error) {
            for (int c = 0; c < 3; ++c) {
                trial.endpoint[0][c] = choices[0][c][pairs[c] & 1];
                trial.endpoint[1][c] = choices[1][c][pairs[c] >> 1];
            }
            trial.error = error;
            *best = trial;
        }
    }
}

std::uint16_t Pack565(const int channels[3]) {
    return static_cast<std::uint16_t>(channels[0] << 11 | channels[1] << 5 | channels[2]);
}

// Endpoints and indices are stored low byte first, with texel 0 in the lowest two bits of byte 4
// and texel 15 in the highest two of byte 7.
void WriteColourBlock(std::uint16_t c0, std::uint16_t c1, const std::uint8_t indices[16], std::uint8_t block[8]) {
    block[0] = static_cast<std::uint8_t>(c0);
    block[1] = static_cast<std::uint8_t>(c0 >> 8);
    block[2] = static_cast<std::uint8_t>(c1);
    block[3] = static_cast<std::uint8_t>(c1 >> 8);
    std::uint32_t bits = 0;
    for (int texel = 0; texel < 16; ++texel) bits |= std::uint32_t{indices[texel] & 3u} << (2 * texel);
    for (int byte = 0; byte < 4; ++byte) block[4 + byte] = static_cast<std::uint8_t>(bits >> (8 * byte));
}

// Orders the endpoints as the form needs and writes the block.
void Pack(int e0[3], int e1[3], bool threeColours, std::uint8_t indices[16], std::uint8_t block[8]) {
    std::uint16_t c0 = Pack565(e0), c1 = Pack565(e1);
    if (c0 == c1) {
        // Index 0 is c0 in either form, so the wrap of 0xFFFF is harmless.
        c1 = static_cast<std::uint16_t>(c1 + 1);
        // Equal endpoints make all scored palette entries the same colour, so nothing is lost.
        // Index 3 could not stay, as it is transparent in the three-colour form of DXT1.
        for (int texel = 0; texel < 16; ++texel) indices[texel] = 0;
    } else if (threeColours ? c0 > c1 : c0 < c1) {
        std::swap(c0, c1);
        for (int texel = 0; texel < 16; ++texel) {
            // Swapping endpoints exchanges entries 0 and 1, and in the four-colour form 2 and 3 as
            // well. The three-colour midpoint is symmetric, so index 2 stays.
            if (indices[texel] < 2 || !threeColours) indices[texel] ^= 1;
        }
    }
    WriteColourBlock(c0, c1, indices, block);
}

// Takes the endpoints from precomputed tables instead of searching. All channels must use the same
// rule, because a texel has one index for all three, so the rules are compared by their summed
// weighted error.
void EncodeSingleColour(const int rgb[3], bool allowThree, std::uint8_t block[8]) {
    int bestRule = -1;
    double bestError = kInfinityD;
    for (int rule = 0; rule < kRuleCount; ++rule) {
        // The midpoint exists only in the three-colour form.
        if (rule == kRuleHalf && !allowThree) continue;
        double error = 0;
        for (int c = 0; c < 3; ++c) {
            const SingleColourEntry& entry = r_SingleColourEntry(kChannelBits[c], static_cast<SingleColourRule>(rule),
                                                                 static_cast<std::uint8_t>(rgb[c]));
            const double d = kWeights[c] * entry.error;
            error += d * d;
        }
        if (error < bestError) {
            bestError = error;
            bestRule = rule;
        }
    }
    int e0[3], e1[3];
    for (int c = 0; c < 3; ++c) {
        const SingleColourEntry& entry = r_SingleColourEntry(kChannelBits[c], static_cast<SingleColourRule>(bestRule),
                                                             static_cast<std::uint8_t>(rgb[c]));
        e0[c] = entry.first;
        e1[c] = entry.second;
    }
    // The endpoint itself, the midpoint (three colours) or the point a third
    // of the way from the second endpoint (four colours, index 3).
    const std::uint8_t index = bestRule == kRuleEndpoint ? 0 : (bestRule == kRuleHalf ? 2 : 3);
    std::uint8_t indices[16];
    for (std::uint8_t& i : indices) i = index;
    Pack(e0, e1, bestRule == kRuleHalf, indices, block);
}

}  // namespace

// One colour goes to the tables, two colours to a fixed list of candidates, and more to the
// ordering search. In the last two cases the indices are found per unique colour and spread to the
// texels at the end.
void r_EncodeColourBlock(const std::uint32_t texels[16], bool allowThreeColours, std::uint8_t block[8]) {
    const Colours colours = Gather(texels);
    if (colours.count == 1) {
        EncodeSingleColour(colours.unique[0].rgb, allowThreeColours, block);
        return;
    }
    Quantised best;
    if (colours.count == 2) {
        const Vec3 a = colours.unique[0].point, b = colours.unique[1].point;
        if (allowThreeColours) {
            EvaluateCandidate(colours, a, b, true, &best);
            // Extending the line by its own length puts a at the midpoint, so a can be hit by an
            // average of two quantised endpoints rather than by one alone.
            EvaluateCandidate(colours, 2 * a - b, b, true, &best);
            EvaluateCandidate(colours, a, 2 * b - a, true, &best);
        }
        // Each pair places the two colours on different palette entries. With a = 60 and b = 90,
        // the second pair is 60 and 150, whose first interpolated point is (120 + 150) / 3 = 90.
        const Vec3 four[][2] = {{a, b},
                                {a, 3 * b - 2 * a},
                                {3 * a - 2 * b, b},
                                {2 * a - b, 2 * b - a},
                                {1.5 * a - 0.5 * b, b},
                                {a, 1.5 * b - 0.5 * a}};
        for (const auto& pair : four) EvaluateCandidate(colours, pair[0], pair[1], false, &best);
    } else {
        Vec3 mean{};
        for (int u = 0; u < colours.count; ++u) mean = mean + colours.unique[u].weight * colours.unique[u].point;
        Vec3 axis = PrincipalAxis(colours, mean);
        // Without a direction all projections would tie and the first ordering would be arbitrary.
        if (Dot(axis, axis) == 0) axis = FarthestPairAxis(colours);
        FitCache cache;
        // Both searches can settle on different local optima, so the better one is kept; the
        // shared cache saves refitting orderings they have in common.
        const Fit principal = SearchFrom(colours, axis, allowThreeColours, cache);
        const Fit farthest = SearchFrom(colours, FarthestPairAxis(colours), allowThreeColours, cache);
        const Fit& fit = principal.error < farthest.error ? principal : farthest;
        EvaluateCandidate(colours, fit.a, fit.b, fit.threeColours, &best);
        if (fit.threeColours) {
            // The four-colour form can hold the same three points plus one more. For a = 60 and b
            // = 120 the first endpoint becomes 30, and the palette 30, 120, 60, 90 contains both
            // ends and the midpoint 90.
            EvaluateCandidate(colours, 1.5 * fit.a - 0.5 * fit.b, fit.b, false, &best);
            EvaluateCandidate(colours, fit.a, 1.5 * fit.b - 0.5 * fit.a, false, &best);
        }
    }
    std::uint8_t indices[16];
    for (int texel = 0; texel < 16; ++texel) indices[texel] = static_cast<std::uint8_t>(best.colourIndex[colours.texelColour[texel]]);
    Pack(best.endpoint[0], best.endpoint[1], best.threeColours, indices, block);
}
