// The renderer work behind two of the client interface's calls.
#pragma once

#include "qv_render_mode.h"
#include "qv_result.h"

struct PerformanceStats;

// The game's render-mode change: the running renderer goes down, the mode
// starts (0, and the game's keep-down request is forgotten); when it cannot,
// the mode last started comes back (QV_KEPTSAMEMODE), and when that fails
// too QV_UNABLETORESTOREVIDEO.
QVResult r_SetRenderModeForGame(const RenderMode& mode);

// The shader versions and the video memory of the performance statistics:
// from the running renderer when it answers, else from a 640 x 480 test
// device of a display system of its own, made and released here. No display
// system or no device: QV_UNSUPPORTED with a warning line.
QVResult r_QueryDeviceStats(PerformanceStats& stats);
