/*
 * Turns a frame's length into a rate, adds it to the graph and shows the average.
 */
#include "client/graphs/frame_rate_graph.h"

#include <cstdint>

#include "qv_graph_mgr.h"

namespace {

QV_HOLDER(IQVGraphMgr, g_pGraphMgr, kQVGraphMgrName, kQVGraphMgrVersion);

}  // namespace

void FeedFrameRateGraph(CPerfGraph* graph, float frameSeconds) {
    // Written as a negated comparison so that NaN is refused along with zero and negative lengths.
    if (!graph || !g_pGraphMgr || !(frameSeconds > 0.0f)) return;
    const float rate = 1.0f / frameSeconds;
    g_pGraphMgr->AddValues(graph, &rate, 1);
    float shown = 0.0f;
    if (g_pGraphMgr->GetAverage(graph, 0, &shown) != QV_OK) return;
    constexpr float kLargest = 4294967040.0f;  // the largest float below 2^32
    // Bounded because converting a float outside the target's range is undefined; NaN becomes 0.
    const float kept = shown > 0.0f ? (shown < kLargest ? shown : kLargest) : 0.0f;
    g_pGraphMgr->SetOption(graph, static_cast<std::uint32_t>(kept));
}

void ReleaseFrameRateGraph(CPerfGraph*& graph) {
    if (graph && g_pGraphMgr) g_pGraphMgr->Release(graph);
    graph = nullptr;
}
