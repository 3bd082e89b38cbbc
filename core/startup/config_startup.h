// The client's configuration at start-up and its saved settings at
// shutdown. The client manager calls, in this order:
//
//   at start-up, once the console store is set up (con_Init) and before
//   anything reads the settings it may change, with the three files that
//   start-up chose ("-config", "-display", "-settings" or their defaults):
//       con_RunStartupConfig(&state, kStartupConfigFileCount, files, args);
//
//   at shutdown, before the console store is terminated:
//       con_SaveStartupConfig(&state, files[kStartupSettingsFile]);
#pragma once

#include <cstdint>

#include "core/console/console_state.h"

class ICommandLineArgs;

inline constexpr std::int32_t kStartupConfigFileCount = 3;
inline constexpr std::int32_t kStartupAutoexecFile = 0;
inline constexpr std::int32_t kStartupDisplayFile = 1;
inline constexpr std::int32_t kStartupSettingsFile = 2;

// Longest command-line console line, in characters.
inline constexpr std::uint32_t kCommandLineConsoleChars = 1023;

// The console settings of the command line: each argument that starts with
// '+' opens a line whose first word is the argument without the '+'; the
// following arguments join it as further words, until an option (a '-'
// followed by a letter) or the next '+' argument. Each word reads back
// exactly as given (blanks, quotes, semicolons included). Each line runs
// with the options and the command-line flag (kConsoleVarCommandLine), so
// variables whose declaration has flags are left alone.
void con_ApplyCommandLineConsole(ConsoleState* state, const ICommandLineArgs* args, std::uint32_t options);

// The two configuration passes and the command-line settings between them:
//   1. every file with variables only, each variable set marked for saving;
//   2. the command line with variables only;
//   3. every file again with commands only (one-word lines print values);
//   4. the command line with commands only.
// Missing files are skipped; args may be null. A pending close request
// stops the passes (with a warning) and is left for the main loop.
void con_RunStartupConfig(ConsoleState* state, std::int32_t fileCount, const char* const* files,
                          const ICommandLineArgs* args);

// Writes every variable marked for saving to the settings file; false when
// it cannot be written.
bool con_SaveStartupConfig(ConsoleState* state, const char* settingsFile);
