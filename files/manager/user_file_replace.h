// A user file replaced whole or not at all: the new content goes to
// "<name>.tmp" beside it, is committed to the disk and renamed over the old
// file. Until Commit succeeds the old file is untouched; a failure, or
// leaving without Commit, deletes the temporary file.
#pragma once

#include "core/os/os_path.h"
#include "qv_stream.h"

class CFileOutStream;

inline constexpr const char* kUserFileTempSuffix = ".tmp";

class CUserFileReplace {
public:
    CUserFileReplace() = default;
    ~CUserFileReplace() { Abandon(); }
    CUserFileReplace(const CUserFileReplace&) = delete;
    CUserFileReplace& operator=(const CUserFileReplace&) = delete;

    // Creates the temporary file (and missing folders) for the user file;
    // false when the path is refused or nothing can be made.
    bool Open(const char* path);
    // The temporary file's stream while open; null otherwise.
    IOutStream* Stream();
    // Flushes and closes the temporary file and renames it over the user
    // file. False, with the temporary file deleted, on any failure.
    bool Commit();
    // Closes and deletes the temporary file, if any.
    void Abandon();

private:
    CFileOutStream* stream_ = nullptr;
    char temp_[kOsMaxPath] = {};
    char target_[kOsMaxPath] = {};
};
