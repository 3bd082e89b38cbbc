/*
 * Converts in double precision, where a finite float times 1000 cannot overflow, and writes the
 * output only on success.
 */
#include "objects/interfaces/qv_tracker_time.h"

#include <cmath>

bool model_SecondsToWholeMs(float seconds, std::uint32_t& milliseconds) {
    if (!std::isfinite(seconds) || seconds < 0.0f) return false;
    const double ms = std::floor(static_cast<double>(seconds) * 1000.0);
    if (ms > static_cast<double>(UINT32_MAX)) return false;
    milliseconds = static_cast<std::uint32_t>(ms);
    return true;
}
