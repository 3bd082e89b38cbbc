// The process's command line, registered as "ICommandLineArgs.Default".
// main hands it argc and argv once; every "-cmdfile <file>" pair is replaced
// by the words of that file, split as a Windows command line is split. A
// pending close request (SIGINT, SIGTERM) stops the expansion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/os/profile_local_file.h"
#include "qv_command_line.h"

inline constexpr std::size_t kCommandTokenChars = 260;
// Command files nested deeper than this are not expanded.
inline constexpr std::size_t kMaxCommandFileDepth = 16;
// One start expands at most this many command files holding at most this
// many bytes together: a few files that each name the next several times
// would otherwise grow without end. Further files are skipped with a warning.
inline constexpr std::size_t kMaxCommandFileExpansions = 256;
inline constexpr std::size_t kMaxCommandFileBytes = 1024 * 1024;

// Skips white space; returns the first other character (or the end).
const char* cmdline_SkipSpaces(const char* text);
// Reads the word at text into word (at most size - 1 characters kept; the
// rest of the word is still passed over) and returns the position after it.
const char* cmdline_NextToken(const char* text, char* word, std::size_t size);

class ICommandLineArgsCommonImp final : public ICommandLineArgs {
public:
    ICommandLineArgsCommonImp() = default;
    ~ICommandLineArgsCommonImp();
    ICommandLineArgsCommonImp(const ICommandLineArgsCommonImp&) = delete;
    ICommandLineArgsCommonImp& operator=(const ICommandLineArgsCommonImp&) = delete;

    const char* GetClassName() const override { return "ICommandLineArgsCommonImp"; }
    bool Init(std::int32_t count, const char* const* vector) override;
    std::int32_t GetArgCount() const override { return static_cast<std::int32_t>(args_.size()); }
    const char* GetArg(std::int32_t index) const override;
    const char* FindOption(const char* name) const override;
    const char* FindArgValue(const char* word) const override;

private:
    void FreeArgs();
    void ExpandCommandFiles();
    const char* ValueAfter(std::size_t index) const;

    std::vector<char*> args_;  // copies on the engine heap
};
