// The "ShowFileAccess" trace: one line per asset read or extracted and per
// user file read or written, while the setting is non-zero.
#pragma once

inline constexpr const char* kFileAccessReadAsset = "Read Asset";
inline constexpr const char* kFileAccessExtractedAsset = "Extracted Asset";
inline constexpr const char* kFileAccessReadUserFile = "Read User File";
inline constexpr const char* kFileAccessWriteUserFile = "Write User File";

// Prints "File Access: <kind>: <path>" when "ShowFileAccess" is set.
void LogFileAccess(const char* kind, const char* path);
