/*
 * Hands out one shared statistics holder and resets blocks while their count runs on.
 */
#include "render/scene/render_stats.h"

RenderStatsHolder& GetRenderStatsHolder() {
    static RenderStatsHolder holder;
    return holder;
}

void r_ResetRenderStats(RenderStats& block) {
    ++block.count;
    for (std::uint32_t& word : block.words) word = 0;
}
