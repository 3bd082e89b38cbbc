// What the client interface's performance query tells the game about the
// machine (32 bytes, in this order).
#pragma once

#include <cstdint>

struct PerformanceStats {
    float cpuGHz;                  // 0 in quick mode
    std::uint32_t processorCount;
    std::uint32_t physicalMemoryMB;
    float pixelShaderVersion;      // major + min(minor x 0.1, 0.999)
    float vertexShaderVersion;
    std::uint32_t videoMemoryMB;   // 0 when unknown
    float fillRatePS11;            // millions of pixels per second
    float fillRatePS20;
};

static_assert(sizeof(PerformanceStats) == 32);
