// The display mode the game asks the renderer for, and the record in which
// the renderer lists the modes it offers. It crosses into the game module,
// so its layout is fixed: 148 bytes up to the list link, which takes a
// pointer's size (152 bytes in all with 8-byte pointers).
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kRenderModeNameChars = 128;

struct RenderMode {
    // Offered with hardware vertex processing; in a request, only such modes match.
    std::uint8_t HardwareTnL;
    // Terminated. In a mode list the adapter of the mode; in a request the
    // adapter to start on (empty or unknown: the first one).
    char DeviceName[kRenderModeNameChars];
    std::uint32_t ScreenWidth;
    std::uint32_t ScreenHeight;
    std::uint32_t BitDepth;
    // The next record of a mode list; null at the end.
    RenderMode* next;
};

static_assert(offsetof(RenderMode, HardwareTnL) == 0x00);
static_assert(offsetof(RenderMode, DeviceName) == 0x01);
static_assert(offsetof(RenderMode, ScreenWidth) == 0x84);
static_assert(offsetof(RenderMode, ScreenHeight) == 0x88);
static_assert(offsetof(RenderMode, BitDepth) == 0x8C);
static_assert(offsetof(RenderMode, next) == 0x90);
static_assert(sizeof(RenderMode) == 0x90 + sizeof(void*));
