// Little-endian fields appended to a writer's output.
#pragma once

#include <cstdint>
#include <vector>

inline void tool_AppendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}
