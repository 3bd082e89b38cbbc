// The process entry, EngineMain, EngineConfigInit and the main loop.
//
// Before EngineProcessMain the executable sets the window backend
// (sys_SetWindowBackend, core/main_window.h) and the hooks into the client
// manager, renderer and sound (sys_SetStartupHooks, core/startup/startup_hooks.h).
#pragma once

#include <cstdint>

#include "core/startup/client_globals.h"

inline constexpr std::int32_t kMainWindowWidth = 320;
inline constexpr std::int32_t kMainWindowHeight = 200;
inline constexpr const char* kMainWindowClass = "Drossvale";
inline constexpr std::uint32_t kInactiveSleepMs = 5;
inline constexpr std::uint32_t kConfigPathChars = 260;

// The process entry: SIGINT and SIGTERM as a close, the single-instance rule
// (another instance running: 0 at once), the command line (a failure shows
// "Error processing command line." and start-up goes on), then EngineMain.
int EngineProcessMain(int argc, const char* const* argv, EngineInstance instance);

// Start-up, the main loop and the shutdown. Returns the loop's exit code,
// 0 after a failed configuration or the out-of-memory exit, and -1 when the
// system-dependent start-up failed.
int EngineMain(EngineInstance instance);

// Reads the start-up options into the globals and initialises the client
// manager with the three configuration files; true when it was initialised.
bool EngineConfigInit(ClientGlobals& globals);
