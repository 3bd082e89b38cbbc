// A video module that lacks one required entry (BinkGoto): the engine must
// refuse it whole.
#include <cstdint>

#include "qv_video.h"

// C linkage keeps the plain name that a lookup by string needs, and default visibility exports it
// even when the build hides symbols.
#define EXPORT extern "C" __attribute__((visibility("default")))

// Here the presence of the names is what counts; the bodies return fixed values and touch no
// handle.
EXPORT QVVideoHandle* BinkOpen(const void*, std::uint32_t) { return nullptr; }
EXPORT void BinkClose(QVVideoHandle*) {}
EXPORT std::int32_t BinkWait(QVVideoHandle*) { return 0; }
EXPORT std::int32_t BinkCopyToBuffer(QVVideoHandle*, void*, std::int32_t, std::uint32_t, std::uint32_t,
                                     std::uint32_t, std::uint32_t) {
    return 1;
}
EXPORT std::int32_t BinkDoFrame(QVVideoHandle*) { return 1; }
EXPORT void BinkNextFrame(QVVideoHandle*) {}
EXPORT std::int32_t BinkPause(QVVideoHandle*, std::int32_t) { return 0; }
EXPORT std::int32_t BinkSetVideoOnOff(QVVideoHandle*, std::int32_t) { return 0; }
EXPORT std::int32_t BinkSetSoundOnOff(QVVideoHandle*, std::int32_t) { return 0; }
