// The display mode the game asks the renderer for, and the record in which
// the renderer lists the modes it offers. It crosses the boundary to the
// game module, so its fields keep this order and their natural 64-bit
// layout.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint32_t kRenderDeviceNameChars = 128;

struct RenderMode {
    // Hardware vertex processing: offered with it, or (in a request) only
    // modes that have it.
    std::uint8_t hardware = 0;
    // Terminated: the adapter of a listed mode, or the one to start on.
    char deviceName[kRenderDeviceNameChars] = {};
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bitDepth = 0;
    // The next record of a mode list; null at the end.
    RenderMode* next = nullptr;
};

static_assert(offsetof(RenderMode, deviceName) == 0x01);
static_assert(offsetof(RenderMode, width) == 0x84);
static_assert(offsetof(RenderMode, height) == 0x88);
static_assert(offsetof(RenderMode, bitDepth) == 0x8C);
static_assert(offsetof(RenderMode, next) == 0x90);
