// Little-endian fields appended to a writer's output.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

// Least significant byte first, whatever the host's byte order.
inline void tool_AppendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Copies the float's bit pattern, not its converted value, so 1.0f is appended as 00 00 80 3F.
inline void tool_AppendF32(std::vector<std::uint8_t>& out, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    tool_AppendU32(out, bits);
}
