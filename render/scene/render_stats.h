// The current render statistics block: a built-in one unless the game has
// handed over its own.
#pragma once

#include "qv_renderer.h"

inline constexpr std::uint32_t kStatTextureMemAvailable = 5;
inline constexpr std::uint32_t kStatTextureMemSecond = 8;
inline constexpr std::uint32_t kStatTextureMemThird = 9;

class RenderStatsHolder {
public:
    // Null goes back to the built-in block.
    void SetTarget(RenderStats* block) { current_ = block ? block : &builtIn_; }
    RenderStats* GetTarget() const { return current_; }
    RenderStats& GetBuiltIn() { return builtIn_; }

private:
    RenderStats builtIn_{1, {}};
    RenderStats* current_ = &builtIn_;
};

RenderStatsHolder& GetRenderStatsHolder();
// The words zeroed, the count raised by one.
void r_ResetRenderStats(RenderStats& block);
