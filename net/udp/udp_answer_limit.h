// How many answers to unconnected queries and pings go to one source
// address in a second. A small query can draw an answer of a whole
// datagram, so without a limit anyone could aim the host at a third party
// by forging the source. Addresses are counted in two fixed rows of slots
// picked by a keyed hash: forged sources cannot grow the table, and to
// silence an honest address they would have to fill both of its slots,
// which they cannot pick. Listen thread only.
#pragma once

#include <cstdint>
#include <vector>

class CUdpAnswerLimit {
public:
    CUdpAnswerLimit();
    // Answers per address and second, and the slots per row (0 answers
    // nobody). Not while the listen thread runs.
    void SetLimits(std::uint32_t perSecond, std::uint32_t slots);
    // True when one more answer may go to the address now (it is counted).
    bool Allow(const std::uint8_t address[4], std::uint32_t now);

private:
    std::uint32_t perSecond_ = 0;
    std::uint32_t slots_ = 0;
    std::uint64_t key_ = 0;
    bool started_ = false;
    std::uint32_t windowStart_ = 0;
    // Answers this second: row 0, then row 1.
    std::vector<std::uint32_t> answered_;
};
