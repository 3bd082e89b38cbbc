/*
 * Keeps the process's perf graphs in two lists of raw pointers: one owns every graph, the other
 * borrows those being shown. Creation refuses a name already taken and inserts by name, so the
 * owning list stays sorted. A graph joins the shown list only once its render data is made. The
 * last release and the clearing of the list share one teardown, which hides a graph before
 * deleting it, so the shown list keeps no pointer to it.
 */
#include "core/graphs/perf_graph_mgr.h"

#include <algorithm>

#include "core/base/strings.h"

CPerfGraphMgr& CPerfGraphMgr::Instance() {
    // Never destroyed: at exit the renderer that holds the render data of a
    // graph still shown is gone already.
    static CPerfGraphMgr* const manager = new CPerfGraphMgr();
    return *manager;
}

CPerfGraph* CPerfGraphMgr::CreateGraph(const char* name, std::uint32_t historyLength, std::uint32_t seriesCount,
                                       std::uint32_t height, std::uint32_t width, const char* info) {
    for (const CPerfGraph* graph : graphs_) {
        if (SafeStrEqualNoCase(graph->GetName(), name)) return nullptr;
    }
    CPerfGraph* const graph = CPerfGraph::Create(name, historyLength, seriesCount, height, width, info);
    if (!graph) return nullptr;
    // Stops at the first name not below the new one, so "fps" added to "cpu" and "net" lands
    // before "net".
    const auto place = std::find_if(graphs_.begin(), graphs_.end(), [&](const CPerfGraph* other) {
        return SafeStrcmpNoCase(other->GetName(), name) >= 0;
    });
    graphs_.insert(place, graph);
    return graph;
}

bool CPerfGraphMgr::IsListed(const CPerfGraph* graph) const {
    return graph && std::find(graphs_.begin(), graphs_.end(), graph) != graphs_.end();
}

CPerfGraph* CPerfGraphMgr::FindGraph(const char* name) const {
    for (CPerfGraph* graph : graphs_) {
        if (SafeStrEqualNoCase(graph->GetName(), name)) return graph;
    }
    return nullptr;
}

void CPerfGraphMgr::Release(CPerfGraph* graph) {
    // The lookup compares addresses without reading the graph, so one no longer listed is turned
    // away before DropRef would touch it.
    if (!IsListed(graph)) return;
    if (graph->DropRef() > 0) return;
    Destroy(graph);
}

void CPerfGraphMgr::Destroy(CPerfGraph* graph) {
    Hide(graph);
    graphs_.erase(std::remove(graphs_.begin(), graphs_.end(), graph), graphs_.end());
    delete graph;
}

bool CPerfGraphMgr::Show(CPerfGraph* graph) {
    if (!IsListed(graph)) return false;
    // Showing twice must not add a second entry or make the render data again.
    if (IsShown(graph)) return true;
    if (!graph->MakeRenderData()) return false;
    shown_.push_back(graph);
    return true;
}

void CPerfGraphMgr::Hide(CPerfGraph* graph) {
    if (!graph) return;
    // The image goes with the rest: showing makes everything anew.
    graph->ReleaseRenderData();
    shown_.erase(std::remove(shown_.begin(), shown_.end(), graph), shown_.end());
}

// Each Hide erases the last entry, which is what ends the loop.
void CPerfGraphMgr::HideAll() {
    while (!shown_.empty()) Hide(shown_.back());
}

bool CPerfGraphMgr::IsShown(const CPerfGraph* graph) const {
    return graph && std::find(shown_.begin(), shown_.end(), graph) != shown_.end();
}

void CPerfGraphMgr::ClearPerfGraphList() {
    while (!graphs_.empty()) Destroy(graphs_.back());
}

const std::vector<CPerfGraph*>& GetPerfGraphList() { return CPerfGraphMgr::Instance().GetPerfGraphList(); }

void ClearPerfGraphList() { CPerfGraphMgr::Instance().ClearPerfGraphList(); }
