// Files and folders named by disk paths, for code that keeps files of its
// own (private module copies, temporary extractions). Engine paths go
// through core/os/os_path.h instead.
#pragma once

#include <cstddef>
#include <string>

// What a disk path names. One trailing '/' is ignored, so "dir/" names "dir".
enum class DiskPathKind { None, Folder, Other };
DiskPathKind os_GetDiskPathKind(const std::string& path);
// True when code may be run from files of the folder's file system.
bool os_IsExecutableFileSystem(const std::string& folder);
// Makes a new folder of mode 0700 from the pattern, whose last six
// characters are "XXXXXX" and become unique; false when none can be made.
bool os_MakeUniqueFolder(std::string* pattern);
// Makes a new empty file of mode 0600 from the pattern: the six characters
// "XXXXXX" in front of its last suffixLength characters become unique.
bool os_MakeUniqueFile(std::string* pattern, std::size_t suffixLength);
// The absolute path with every link and "." or ".." part resolved; false
// when the path does not exist.
bool os_CanonicalDiskPath(const std::string& path, std::string* canonical);
// Removes an empty folder.
bool os_RemoveDiskFolder(const std::string& folder);
// Deletes a file; true when it is gone (a missing file counts).
bool os_DeleteDiskFile(const std::string& path);
// Moves a file to a target that must not exist yet: renamed within one file
// system, copied (then the source deleted) between two. A failed copy leaves
// no target.
bool os_MoveDiskFile(const std::string& source, const std::string& target);
