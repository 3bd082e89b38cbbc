/*
 * Copies the two words of the version record and formats them, for example as "3.7"; a null record
 * address gives 1 and leaves the output untouched.
 */
#include "core/os/sys_version.h"

#include <cstdio>

#include "core/os/engine_version.h"

static_assert(sizeof(QVVersionRes) == 8, "the version record holds two 32-bit words");

void EngineVersion::GetString(char* out, std::size_t size) const {
    if (!out || size == 0) return;
    std::snprintf(out, size, "%u.%u", static_cast<unsigned>(major), static_cast<unsigned>(minor));
}

std::uint32_t sys_GetEngineVersion(EngineVersion* out) {
    const QVVersionRes* record = &qv_engine_version;
    if (!record || !out) return 1;
    out->major = record->major;
    out->minor = record->minor;
    return 0;
}
