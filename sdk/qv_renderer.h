// What the game shares with the renderer interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

inline constexpr std::uint32_t kRenderStatWordCount = 56;

// A reset count and the statistics words. The game may hand the renderer a
// block of its own; the renderer writes word 5 (available texture memory in
// bytes) and words 8 and 9, and leaves every other word 0 after a reset.
struct RenderStats {
    std::uint32_t count = 0;
    std::uint32_t words[kRenderStatWordCount] = {};
};
static_assert(sizeof(RenderStats) == 4 + 4 * kRenderStatWordCount && std::is_standard_layout_v<RenderStats>);
static_assert(offsetof(RenderStats, words) == 4);
