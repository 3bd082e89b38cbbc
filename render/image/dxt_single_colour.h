// Endpoint tables for blocks of one colour.
#pragma once

#include <cstdint>

// The ways one 8-bit value can come out of a pair of quantised endpoints.
enum SingleColourRule : int { kRuleEndpoint = 0, kRuleHalf = 1, kRuleThird = 2, kRuleCount = 3 };

struct SingleColourEntry {
    std::uint8_t first;   // quantised endpoints (5 or 6 bits)
    std::uint8_t second;
    std::uint8_t error;   // |produced - wanted|
};

// For every 8-bit value and rule: the pair whose interpolation comes
// closest, the nearer endpoints among equals. Built once.
const SingleColourEntry& r_SingleColourEntry(int bits, SingleColourRule rule, std::uint8_t value);
// A quantised value expanded to 8 bits by repeating its top bits.
constexpr int r_ExpandBits(int value, int bits) { return value << (8 - bits) | value >> (2 * bits - 8); }
