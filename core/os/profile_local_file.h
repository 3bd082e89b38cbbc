// Whole-file reads for the few text files the core reads itself (profiles,
// command files). Engine paths use '\'; both separators are accepted. Only
// regular files are read.
#pragma once

#include <cstdint>
#include <string>

struct LocalFileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const LocalFileId&) const = default;
};

// The file's whole contents; false when it does not open, is not a regular
// file or cannot be read.
bool LocalReadWholeFile(const char* path, std::string* contents);
// The identity of the file a path names (the same file under two names
// gives the same identity); false when there is none.
bool LocalGetFileId(const char* path, LocalFileId* id);
