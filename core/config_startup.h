// The client's configuration at start-up and its saved settings at
// shutdown. The client manager calls, in this order:
//
//   at start-up, once the console store is set up (con_Init) and before
//   anything reads the settings it may change:
//       StartupConfigFiles files;
//       con_GetStartupConfigFiles(args, &files);   // "-config", "-display", "-settings"
//       con_RunStartupConfig(&state, kStartupConfigFileCount, files.names, args);
//
//   at shutdown, before the console store is terminated:
//       con_SaveStartupConfig(&state, files.names[kStartupSettingsFile]);
#pragma once

#include <cstdint>

#include "core/console_state.h"
#include "core/os_path.h"

class ICommandLineArgs;

inline constexpr std::int32_t kStartupConfigFileCount = 3;
inline constexpr std::int32_t kStartupAutoexecFile = 0;
inline constexpr std::int32_t kStartupDisplayFile = 1;
inline constexpr std::int32_t kStartupSettingsFile = 2;

// Longest command-line console line, in characters.
inline constexpr std::uint32_t kCommandLineConsoleChars = 1023;

// The three configuration files in the order they run: the autoexec file
// (option "config", else "autoexec.cfg" in the current folder), the display
// file (option "display", else "display.cfg" in the user data folder) and
// the settings file (option "settings", else "settings.cfg" there too).
struct StartupConfigFiles {
    char displayDefault[kOsMaxPath];
    char settingsDefault[kOsMaxPath];
    // Point at the command line's values or at the defaults above; valid
    // while both live.
    const char* names[kStartupConfigFileCount];
};

// Fills files from the command line (null: every default). False when the
// user data folder is not available; the defaults are then the bare names
// in the current folder.
bool con_GetStartupConfigFiles(const ICommandLineArgs* args, StartupConfigFiles* files);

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
// Missing files are skipped; args may be null.
void con_RunStartupConfig(ConsoleState* state, std::int32_t fileCount, const char* const* files,
                          const ICommandLineArgs* args);

// Writes every variable marked for saving to the settings file; false when
// it cannot be written.
bool con_SaveStartupConfig(ConsoleState* state, const char* settingsFile);
