// Whole files in and out of the command-line tools.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/common/tool_usage.h"

inline bool tool_ReadFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    bytes = text.str();
    return true;
}

// Writes the bytes; a failed write leaves no file and says so as the tool.
// 0, or kToolExitFailed.
inline int tool_WriteFile(const char* tool, const char* path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write %s\n", tool, path);
        std::remove(path);
        return kToolExitFailed;
    }
    return 0;
}
