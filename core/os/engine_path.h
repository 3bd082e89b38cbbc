// Engine paths and disk paths.
//
// The engine writes paths with '\' between the parts and ignores letter case,
// as its content was made on a system that does both. This is the one place
// that maps such a path onto the disk: '/' is accepted as well on input, and a
// part that does not exist under its exact name is looked up again ignoring
// (ASCII) case. A path starting with a separator is rooted at '/'.
//
// Names that come from content or from the network must stay inside their
// folder: they are resolved with PlatPathOrigin::Content, which refuses '..'
// parts, rooted paths and drive names. Paths the user or the engine itself
// gives (command line, configuration, the data folder) are Trusted.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum class PlatPathOrigin {
    Trusted,  // from the user or the engine: may be rooted and may climb with '..'
    Content,  // from content or the network: must stay inside its folder
};

enum class PlatPathStatus {
    Ok,
    Empty,    // nothing but separators and '.' parts, or no text at all
    TooLong,  // the disk path or one of its parts exceeds what the system allows
    Escapes,  // a '..' part or a rooted path where content is resolved
    Drive,    // a drive name ("C:..."): there are no drives here
    BadName,  // a disk name that cannot be written as an engine path
};

// Longest disk path, terminator excluded, and longest single name.
inline constexpr std::size_t kPlatMaxDiskPath = 4095;
inline constexpr std::size_t kPlatMaxNameLength = 255;

inline bool plat_IsSeparator(char c) { return c == '\\' || c == '/'; }

// True when the path may be used as a name from content: relative, no drive,
// no '..' part, not empty.
bool plat_IsContentPath(std::string_view enginePath);

// Maps an engine path to a disk path. Every part that exists on disk is taken
// with its disk spelling (the exact name first, else a case-insensitive match,
// the byte-wise smallest when several match); from the first part that does
// not exist on, the rest is kept as given, so the result can name a file or
// folder about to be created. The result has no trailing separator (except
// the root "/"). On failure the output is emptied.
PlatPathStatus plat_ResolvePath(std::string_view enginePath, PlatPathOrigin origin, std::string* diskPath);

// Resolves a content path below a disk folder (a tree root): the path is
// checked as content, so the result never leaves the folder by its name.
PlatPathStatus plat_ResolvePathUnder(std::string_view diskFolder, std::string_view contentPath,
                                     std::string* diskPath);

// Writes a disk path in engine form ('/' becomes '\'). Fails with BadName
// when a name holds a '\', which the engine would read as a separator.
PlatPathStatus plat_ToEnginePath(std::string_view diskPath, std::string* enginePath);

// ASCII-only, locale-free case-insensitive comparison of two names.
bool plat_NamesEqualNoCase(std::string_view a, std::string_view b);
