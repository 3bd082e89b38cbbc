// The record a client shell receives for every console print; it may change
// the colour, the level or the text, and a null text drops the line.
#pragma once

#include <cstdint>

struct QVConsolePrintRecord {
    std::uint8_t blue;
    std::uint8_t green;
    std::uint8_t red;
    std::uint8_t alpha;
    std::int32_t level;
    const char* text;
};
