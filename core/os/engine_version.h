// The engine version record carried by the executable. Binaries that do not
// define it (tests, tools) report the version as missing.
#pragma once

#include <cstdint>

struct QVVersionRes {
    std::uint32_t major;
    std::uint32_t minor;
};

extern const QVVersionRes qv_engine_version __attribute__((weak));
