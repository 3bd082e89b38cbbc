// How many answers to unconnected queries and pings go to one source
// address in a second. A small query can draw an answer of a whole
// datagram, so without a limit anyone could aim the host at a third party
// by forging the source. Listen thread only.
#pragma once

#include <cstdint>
#include <unordered_map>

class CUdpAnswerLimit {
public:
    void SetLimits(std::uint32_t perSecond, std::uint32_t sources) {
        perSecond_ = perSecond;
        sources_ = sources;
    }
    // True when one more answer may go to the address now (it is counted).
    bool Allow(const std::uint8_t address[4], std::uint32_t now);

private:
    std::uint32_t perSecond_ = 0;
    std::uint32_t sources_ = 0;
    bool started_ = false;
    std::uint32_t windowStart_ = 0;
    std::unordered_map<std::uint32_t, std::uint32_t> answered_;
};
