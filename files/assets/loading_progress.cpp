/*
 * Loaders' reports go through lp_ReportProgress to the registered implementation, which passes
 * them, limited to 0 to 1, to the callback set last.
 */
#include "files/assets/loading_progress.h"

#include <algorithm>

namespace {

CQVLoadingProgress g_loadingProgress;
QV_REGISTER_IMPL(g_loadingProgress, kQVLoadingProgressName, kQVLoadingProgressVersion);

QV_HOLDER(IQVLoadingProgress, g_progress, kQVLoadingProgressName, kQVLoadingProgressVersion);

}  // namespace

// A null function turns reporting off; each call replaces both function and user.
void CQVLoadingProgress::SetCallback(QVLoadingProgressFn function, void* user) {
    function_ = function;
    user_ = user;
}

void CQVLoadingProgress::Report(std::uint32_t stage, float fraction) {
    if (!function_) return;
    // A NaN fraction reads as no progress.
    const float clamped = fraction > 0.0f ? std::min(fraction, 1.0f) : 0.0f;
    function_(stage, clamped, user_);
}

void lp_ReportProgress(std::uint32_t stage, float fraction) {
    if (g_progress) g_progress->Report(stage, fraction);
}
