// An in-process stand-in for the video module, bound through the library's
// test exports, with a log of every call. A fake video is any file or memory
// block whose text reads "fakevideo W H FRAMES NUM DEN".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/video/bink_library.h"

class FakeVideoLibrary {
public:
    // Installs the exports (without `missing`, when given) and loads them.
    explicit FakeVideoLibrary(const char* missing = nullptr);
    ~FakeVideoLibrary();
    FakeVideoLibrary(const FakeVideoLibrary&) = delete;
    FakeVideoLibrary& operator=(const FakeVideoLibrary&) = delete;

    static std::string VideoText(std::uint32_t width, std::uint32_t height, std::uint32_t frames,
                                 std::uint32_t rateNum = 10, std::uint32_t rateDen = 1);

    // Every call since the last clear, as "Name(arguments)".
    const std::vector<std::string>& Log() const;
    void ClearLog();
    // How many calls start with the text.
    std::size_t Count(const std::string& prefix) const;
    // The lines that start with the text.
    std::vector<std::string> Lines(const std::string& prefix) const;

    // What BinkWait and BinkDoFrame answer from now on.
    void SetWaitAnswer(std::int32_t answer);
    void SetDoFrameAnswer(std::int32_t answer);
    // Paths whose opens fail.
    void FailPath(const std::string& path);

    // The allocator the engine handed over (null before).
    QVVideoAllocFn Alloc() const;
    QVVideoFreeFn Free() const;
    // The bytes of the last open from memory.
    std::string LastMemory() const;

private:
    std::vector<BinkTestExport> exports_;
};
