// The engine's side of loading progress: "IQVLoadingProgress.Default" and
// the one call every loader reports through, which does nothing while no
// implementation is registered.
#pragma once

#include <cstdint>

#include "qv_loading_progress.h"

// The stages the world loader reports.
inline constexpr std::uint32_t kProgressStageWorldModels = 0;
inline constexpr std::uint32_t kProgressStageWorldAssets = 2;

class CQVLoadingProgress final : public IQVLoadingProgress {
public:
    // The resource manager's interface object answers for it, so it shares
    // that class name.
    const char* GetClassName() const override { return "CQVResourceMgr"; }
    void SetCallback(QVLoadingProgressFn function, void* user) override;
    void Report(std::uint32_t stage, float fraction) override;

private:
    QVLoadingProgressFn function_ = nullptr;
    void* user_ = nullptr;
};

// Reports through the registered implementation, if any.
void lp_ReportProgress(std::uint32_t stage, float fraction);
