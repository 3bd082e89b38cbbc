// The perf graphs of the process: every graph, sorted by name (any case),
// the graphs shown, in the order they were shown, and the display settings
// they share. The game reaches it through "IQVGraphMgr.Default"; the console
// through the "Graph" command. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/graphs/perf_graph.h"

class CPerfGraphMgr {
public:
    // Made on first use and kept until exit.
    static CPerfGraphMgr& Instance();

    // Null when a graph of that name (any case; a null name equals a null
    // name) exists or the graph cannot be made.
    CPerfGraph* CreateGraph(const char* name, std::uint32_t historyLength, std::uint32_t seriesCount,
                            std::uint32_t height, std::uint32_t width, const char* info);
    // Whether the graph is one of the manager's, still alive.
    bool IsListed(const CPerfGraph* graph) const;
    // The first graph of that name (any case), or null.
    CPerfGraph* FindGraph(const char* name) const;
    // At 0 references the graph is hidden, leaves both lists and goes.
    void Release(CPerfGraph* graph);

    // Makes the render data and appends the graph to the shown ones; true
    // when it is shown (it may have been already).
    bool Show(CPerfGraph* graph);
    // Releases the render data and takes the graph out of the shown ones.
    void Hide(CPerfGraph* graph);
    void HideAll();
    bool IsShown(const CPerfGraph* graph) const;

    const std::vector<CPerfGraph*>& GetPerfGraphList() const { return graphs_; }
    const std::vector<CPerfGraph*>& GetShownGraphs() const { return shown_; }
    // Every graph goes, whatever references remain: the client ends, and
    // with it the game module that held them.
    void ClearPerfGraphList();

    // The "Graph" console command (the words after its name).
    void HandleCommand(int argc, const char* const* argv);

    float alpha = 1.0f;
    float scale = 1.0f;
    float x = 1.0f;
    float y = 0.0f;

private:
    CPerfGraphMgr() = default;
    void Destroy(CPerfGraph* graph);
    void HandleMgrCommand(int argc, const char* const* argv);
    void HandleGraphCommand(CPerfGraph* graph, int argc, const char* const* argv);

    std::vector<CPerfGraph*> graphs_;
    std::vector<CPerfGraph*> shown_;
};

// The three helps of the "Graph" command, through sys_DebugPrint.
void graph_PrintMainHelp();
void graph_PrintMgrHelp();
void graph_PrintGraphHelp(const char* name);

// The client manager's view of the graphs: all of them, and their end when
// the client ends.
const std::vector<CPerfGraph*>& GetPerfGraphList();
void ClearPerfGraphList();
