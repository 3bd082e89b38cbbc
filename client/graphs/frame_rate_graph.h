// The client frame's frame-rate graph, reached as the game reaches graphs
// ("IQVGraphMgr.Default"). Main thread only.
#pragma once

class CPerfGraph;

// One frame of the given length: the rate goes into the graph, and the
// average of its first series becomes the value it shows. That value is
// kept as a whole number, so its fraction is dropped.
void FeedFrameRateGraph(CPerfGraph* graph, float frameSeconds);
// Gives the graph's reference back and clears the handle.
void ReleaseFrameRateGraph(CPerfGraph*& graph);
