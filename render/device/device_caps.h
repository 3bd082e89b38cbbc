// What the renderer tells the engine's performance statistics about the
// device: shader versions and video memory.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx_device.h"

struct PerformanceStats;

// Major + min(minor x 0.1, 0.999), from the two low bytes of a version word.
float r_ShaderVersion(std::uint32_t versionWord);
// Bytes in a memory text: its leading number times 1024 with "KB" in it,
// times 2^30 with "GB", else times 2^20; 0 for null or a text without a number.
std::uint64_t r_ParseVideoMemoryText(const char* text);
// The video memory of the device's adapter in bytes; 0 when unknown.
std::uint64_t r_GetVideoMemory(gfx::IDevice* device, gfx::IShell* shell);
// Fills the shader versions and video memory of the record from the
// running device; false without a device or shell. Nothing else is touched.
bool r_GetDeviceCaps(PerformanceStats* stats);
