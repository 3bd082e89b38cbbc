// The play requests the server sound tests make.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qv_sound_info.h"

// The file with the flags and the parent, radii 100 and 10.
inline PlaySoundInfo TestSoundRequest(const char* file, std::uint32_t flags, CQVObject* parent = nullptr) {
    PlaySoundInfo info;
    std::snprintf(info.fileName, sizeof(info.fileName), "%s", file);
    info.flags = flags;
    info.parentObject = parent;
    info.outerRadius = 100.0f;
    info.innerRadius = 10.0f;
    return info;
}
