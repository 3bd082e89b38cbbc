// Opening disk files. Only regular files open as files: a folder, a device or
// a pipe under a file's name is refused instead of being read or written.
#pragma once

#include <string>

enum class PlatOpenMode {
    Read,         // an existing file, for reading
    WriteCreate,  // for writing, created or truncated
    WriteOpen,    // for writing, opened as it is or created
    Append,       // for writing at its end, opened as it is or created
};

// Opens the disk path (see plat_ResolvePath) and returns a descriptor, or -1
// with errno set (EISDIR or EINVAL for something that is not a regular file).
// The descriptor is close-on-exec and blocking.
int plat_OpenRegularFile(const std::string& diskPath, PlatOpenMode mode);

// Reads until length bytes arrived, the file ended or an error occurred;
// returns the bytes read, or -1 on an error before any byte arrived.
long long plat_ReadFully(int fd, void* buffer, unsigned long long length);

// Writes every byte; false on an error.
bool plat_WriteFully(int fd, const void* buffer, unsigned long long length);

// Creates or truncates the regular file and writes every byte; false on an
// error (a partial file may remain).
bool plat_WriteWholeFile(const std::string& diskPath, const void* data, unsigned long long length);

// Appends every byte to the regular file, creating it; false on an error.
bool plat_AppendToFile(const std::string& diskPath, const void* data, unsigned long long length);
