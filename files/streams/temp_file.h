// Unique temporary files for extracted archive members.
#pragma once

#include <string>

// Creates a new empty file in the temporary folder ($TMPDIR, else /tmp)
// whose name starts with the prefix (letters, digits, '_' and '-' kept,
// anything else written as '_'). The disk path goes to *path; false when no
// file can be made.
bool files_CreateTempFile(const char* prefix, std::string* path);
