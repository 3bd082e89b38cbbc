/*
 * Finds, by trying every pair of 5-bit or 6-bit endpoints, the pair that best reproduces each
 * 8-bit value under each rule. The search runs once, on the first lookup, and later lookups only
 * index the finished tables.
 */
#include "render/image/dxt_single_colour.h"

#include <cstdlib>

namespace {

struct Tables {
    SingleColourEntry entries[2][kRuleCount][256];  // 5 bits, 6 bits
};

int Produce(SingleColourRule rule, int first, int second) {
    switch (rule) {
        case kRuleEndpoint: return first;
        case kRuleHalf: return (first + second) / 2;
        // One third of the way from second to first, rounded to nearest by the + 1; the half rule
        // above rounds down.
        default: return (first + 2 * second + 1) / 3;
    }
}

Tables BuildTables() {
    Tables tables{};
    for (int table = 0; table < 2; ++table) {
        const int bits = table == 0 ? 5 : 6;
        const int top = (1 << bits) - 1;
        for (int rule = 0; rule < kRuleCount; ++rule) {
            for (int value = 0; value < 256; ++value) {
                int bestError = 1 << 20, bestDistance = 1 << 20;
                SingleColourEntry best{};
                for (int first = 0; first <= top; ++first) {
                    // The endpoint rule ignores second, so only pairs with second equal to first
                    // are tried.
                    const int lastSecond = rule == kRuleEndpoint ? first : top;
                    for (int second = rule == kRuleEndpoint ? first : 0; second <= lastSecond; ++second) {
                        const int a = r_ExpandBits(first, bits), b = r_ExpandBits(second, bits);
                        const int error = std::abs(Produce(static_cast<SingleColourRule>(rule), a, b) - value);
                        const int distance = std::abs(a - b);
                        // Error decides first, then distance; on a full tie the earlier pair
                        // stays. For value 4 at 5 bits under the half rule, (0, 1) expands to 0
                        // and 8 and gives 4 exactly, and the later (1, 0) does not replace it.
                        if (error < bestError || (error == bestError && distance < bestDistance)) {
                            bestError = error;
                            bestDistance = distance;
                            best = {static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second),
                                    static_cast<std::uint8_t>(error)};
                        }
                    }
                }
                tables.entries[table][rule][value] = best;
            }
        }
    }
    return tables;
}

}  // namespace

const SingleColourEntry& r_SingleColourEntry(int bits, SingleColourRule rule, std::uint8_t value) {
    // Initialisation of a local static is thread-safe, and the returned reference stays valid
    // while the program runs.
    static const Tables tables = BuildTables();
    return tables.entries[bits == 6 ? 1 : 0][rule][value];
}
