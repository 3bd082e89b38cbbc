// The game's content at start-up: the archives and folders named by the
// archive list ("default.archcfg", or the file after "-archcfg") and those
// given one by one after "-arch" on the command line.
//
// The list is plain text, one path per line as CFileMgr::AddTree takes it
// (relative to the working folder or absolute). Lines starting with ';' are
// comments; every space is removed, so a listed path cannot contain spaces
// (give such a path with "-arch" instead); a line of 1,024 characters or
// more fails the whole list.
//
// Search order: the "-arch" paths first (the last given first), then the
// list's lines (the last line first); trees mounted later come before all.
#pragma once

#include "qv_command_line.h"
#include "qv_result.h"

inline constexpr const char* kDefaultArchiveConfig = "default.archcfg";
// Longest list name "-archcfg" takes, in characters.
inline constexpr std::uint32_t kMaxArchiveConfigName = 259;

// Mounts the list's lines, then the "-arch" paths, printing one line per
// tree mounted and per failure. True when at least one tree mounted. An
// unreadable list (or an over-long line in it) fails at once, without the
// "-arch" paths; a missing list is not an error. The options come from the
// command line given (null reads as no options).
bool LoadArchiveConfig(const ICommandLineArgs* args);

// The start-up step for the client: QV_OK when game resources were mounted,
// else QV_CANTLOADGAMERESOURCES.
QVResult MountGameResources(const ICommandLineArgs* args);

// The list reader's line callback: mounts a non-empty line and counts it
// when it mounted; always goes on. `user` is the caller's u32 counter.
bool OnArchiveConfigLine(const char* line, void* user);
