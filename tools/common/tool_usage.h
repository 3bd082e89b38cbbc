// The command-line convention every tool follows: -h or --help prints the
// usage and what the tool does on standard output and exits 0; a wrong
// argument prints what is wrong and the usage on standard error and exits 2;
// work that fails exits 1.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstring>

struct ToolUsage {
    const char* name;         // "qvarpack"
    const char* synopsis;     // the "usage:" lines, each ending in '\n'
    const char* description;  // what it does, its options; may be longer
};

inline constexpr int kToolExitFailed = 1;
inline constexpr int kToolExitMisuse = 2;

inline bool tool_IsHelp(const char* arg) { return std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0; }

// Help anywhere on the line wins over everything else on it.
inline bool tool_WantsHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (tool_IsHelp(argv[i])) return true;
    }
    return false;
}

inline int tool_PrintHelp(const ToolUsage& usage) {
    std::fputs(usage.synopsis, stdout);
    std::fputs("\n", stdout);
    std::fputs(usage.description, stdout);
    return 0;
}

// "<name>: <complaint>", then the usage, on standard error; returns 2.
inline int tool_Misuse(const ToolUsage& usage, const char* format, ...) __attribute__((format(printf, 2, 3)));
inline int tool_Misuse(const ToolUsage& usage, const char* format, ...) {
    std::fprintf(stderr, "%s: ", usage.name);
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fprintf(stderr, "\n%s(%s --help says more)\n", usage.synopsis, usage.name);
    return kToolExitMisuse;
}
