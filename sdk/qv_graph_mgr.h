// Performance graphs "IQVGraphMgr.Default" (version 0): named rings of
// samples that the game creates and feeds, with a running average per
// series, an optional CSV log and display settings. The engine prepares a
// shown graph's render data; it draws no graph. Shared by the engine and the
// game modules; the declaration order is the slot order.
//
// Every operation that takes a graph returns QV_INVALIDPARAMS for a null
// graph or one that no longer exists, QV_OK otherwise.
#pragma once

#include <cstdint>

#include "qv_registry.h"
#include "qv_result.h"

inline constexpr const char* kQVGraphMgrName = "IQVGraphMgr.Default";
inline constexpr std::uint32_t kQVGraphMgrVersion = 0;

class CPerfGraph;  // opaque to the game

class IQVGraphMgr : public IQVInterface {
public:
    // 0: GetClassName, "IQVGraphMgr"; 1 is the destructor's slot.
    const char* GetName() const { return GetClassName(); }

    // A graph holding one reference for the caller; null when a graph of
    // that name (any case) exists or memory runs out. The image it shows in
    // is at most 1024 x 1024 and no taller than the history.
    virtual CPerfGraph* CreateGraph(const char* name, std::uint32_t historyLength, std::uint32_t seriesCount,
                                    std::uint32_t height, std::uint32_t width, const char* info) = 0;  // 2
    virtual QVResult AddRef(CPerfGraph* graph) = 0;                                                  // 3
    // At the last reference the graph goes, with its render data and log.
    virtual QVResult Release(CPerfGraph* graph) = 0;  // 4
    // The smaller value becomes the minimum.
    virtual QVResult SetRange(CPerfGraph* graph, float a, float b) = 0;  // 5
    // One sample per series; series beyond count get 0.
    virtual QVResult AddValues(CPerfGraph* graph, const float* values, std::uint32_t count) = 0;  // 6
    // QV_INVALIDPARAMS for a series not below the series count.
    virtual QVResult SetSeriesColour(CPerfGraph* graph, std::uint32_t series, std::uint32_t colour) = 0;  // 7
    virtual QVResult SetBackground(CPerfGraph* graph, std::uint32_t colour) = 0;                          // 8
    // The series' sum over the history divided by the history length; the
    // output is 0 on any failure.
    virtual QVResult GetAverage(CPerfGraph* graph, std::uint32_t series, float* average) = 0;  // 9
    virtual QVResult SetSecondColour(CPerfGraph* graph, std::uint32_t colour) = 0;             // 10
    virtual QVResult SetOption(CPerfGraph* graph, std::uint32_t value) = 0;                    // 11

protected:
    ~IQVGraphMgr() = default;
};
