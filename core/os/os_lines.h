// Line-oriented text: configuration lists, asset lists.
#pragma once

#include <cstdint>

// Receives each line, terminated, and the caller's value. The result is not
// used: every line is reported.
using OsLineCallback = bool (*)(const char* line, void* user);

// Longest line, in kept characters, is one less than this.
inline constexpr std::uint32_t kOsMaxLineLength = 1024;

// Splits a text into lines. A line ends at a line feed, a carriage return
// followed by a line feed, a zero byte and the end of the text; a lone
// carriage return is an ordinary character except as the very last one.
// Spaces and characters of code 0x14 are dropped. A line whose first kept
// character is ';' is a comment and is not reported; every other line is,
// empty ones too (so a final line break yields one empty last line). A line
// that reaches kOsMaxLineLength kept characters stops the parse with false,
// after the lines before it were reported.
bool os_ParseLines(const char* text, std::uint32_t length, OsLineCallback callback, void* user);

// Reads the whole file (an engine path) and parses it; false when it does
// not open, is not a regular file, cannot be read, is larger than 4 GiB - 1,
// or parsing fails.
bool os_ReadFileLines(const char* file, OsLineCallback callback, void* user);
