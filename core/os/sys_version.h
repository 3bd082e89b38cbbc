// The engine's version, read from the record the executable carries.
#pragma once

#include <cstddef>
#include <cstdint>

struct EngineVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;

    // "major.minor", at most size - 1 characters, always terminated; nothing
    // for a null output or size 0.
    void GetString(char* out, std::size_t size) const;
};

// 0 with both words copied; 1 with the output unchanged when the running
// binary carries no version record.
std::uint32_t sys_GetEngineVersion(EngineVersion* out);
