// How the server's bandwidth target is shared among its clients: in the
// order of their requested rates, smallest first, each remote client gets
// what it asked for but at most an equal share of what is left (its whole
// share when it asked for nothing); the in-process client takes no share.
#pragma once

#include <cstdint>

struct BandwidthClaim {
    std::uint32_t requested = 0;  // bits per second; 0 for "an equal share"
    bool local = false;
    // Set by the sharing: the rate given (0 for the local client).
    std::uint32_t given = 0;
    // Whose claim it is.
    void* owner = nullptr;
};

// Puts the claims in ascending order of their requests (the smallest of the
// rest moves to each place in turn, so equal requests keep their order) and
// gives each remote claim its rate.
void sm_ShareBandwidth(std::uint32_t target, BandwidthClaim* claims, std::uint32_t count);
