// "IQVGraphMgr.Default": the game's door to the perf graphs. A graph the
// manager does not list (null, released, or never one) is refused, so a
// stale pointer of the game never reaches freed memory.
#include "core/graphs/perf_graph_mgr.h"
#include "qv_graph_mgr.h"

namespace {

// Holds no state: the calls go to the manager or to the graph itself. Each method that takes a
// graph must ask Known before the first use of the pointer, and a new method has to do the same.
class CQVGraphMgr final : public IQVGraphMgr {
public:
    const char* GetClassName() const override { return "IQVGraphMgr"; }

    CPerfGraph* CreateGraph(const char* name, std::uint32_t historyLength, std::uint32_t seriesCount,
                            std::uint32_t height, std::uint32_t width, const char* info) override {
        return Manager().CreateGraph(name, historyLength, seriesCount, height, width, info);
    }
    QVResult AddRef(CPerfGraph* graph) override {
        if (!Known(graph)) return QV_INVALIDPARAMS;
        // A graph starts with one reference, so each AddRef needs a Release of its own besides the
        // creator's.
        graph->AddRef();
        return QV_OK;
    }
    QVResult Release(CPerfGraph* graph) override {
        if (!Known(graph)) return QV_INVALIDPARAMS;
        // Goes through the manager because the graph's DropRef just lowers the count and deletes
        // nothing. The graph may be gone afterwards, so it is not used again here.
        Manager().Release(graph);
        return QV_OK;
    }
    QVResult SetRange(CPerfGraph* graph, float a, float b) override {
        if (!Known(graph)) return QV_INVALIDPARAMS;
        graph->SetRange(a, b);
        return QV_OK;
    }
    QVResult AddValues(CPerfGraph* graph, const float* values, std::uint32_t count) override {
        if (!Known(graph)) return QV_INVALIDPARAMS;
        // A null or short array is no error; the graph fills the missing series with 0.
        graph->AddValues(values, count);
        return QV_OK;
    }
    QVResult SetSeriesColour(CPerfGraph* graph, std::uint32_t series, std::uint32_t colour) override {
        if (!Known(graph)) return QV_INVALIDPARAMS;
        // The same code stands for an unlisted graph and for a series not below the count.
        return graph->SetSeriesColour(series, colour) ? QV_OK : QV_INVALIDPARAMS;
    }
    QVResult SetBackground(CPerfGraph* graph, std::uint32_t colour) override {
        if (!Known(graph)) return QV_INVALIDPARAMS;
        graph->SetBackground(colour);
        return QV_OK;
    }
    QVResult GetAverage(CPerfGraph* graph, std::uint32_t series, float* average) override {
        // Cleared before the check, so a refused graph leaves 0 and not an old value. A null
        // average passes this line and is refused by the graph's own GetAverage.
        if (average) *average = 0.0f;
        if (!Known(graph)) return QV_INVALIDPARAMS;
        return graph->GetAverage(series, average) ? QV_OK : QV_INVALIDPARAMS;
    }
    QVResult SetSecondColour(CPerfGraph* graph, std::uint32_t colour) override {
        if (!Known(graph)) return QV_INVALIDPARAMS;
        graph->SetSecondColour(colour);
        return QV_OK;
    }
    QVResult SetOption(CPerfGraph* graph, std::uint32_t value) override {
        if (!Known(graph)) return QV_INVALIDPARAMS;
        graph->SetOption(value);
        return QV_OK;
    }

private:
    // Fetched on each call and not kept in a member, so constructing g_graphMgr at program start
    // does not touch the manager.
    static CPerfGraphMgr& Manager() { return CPerfGraphMgr::Instance(); }
    static bool Known(const CPerfGraph* graph) { return Manager().IsListed(graph); }
};

CQVGraphMgr g_graphMgr;
QV_REGISTER_IMPL(g_graphMgr, kQVGraphMgrName, kQVGraphMgrVersion);

}  // namespace
