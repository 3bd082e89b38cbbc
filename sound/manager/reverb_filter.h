// The reverb filter of the listener's environment (and of each secondary
// reverb): its parameters by name, each change marked in the change mask the
// driver reads.
#pragma once

#include "qv_sound_mgr.h"
#include "qv_sound_sys.h"

inline constexpr const char* kReverbFilterName = "Reverb Filter";

class CReverbFilter final : public IQVSoundFilter {
public:
    // Names match exactly; an unknown one changes nothing.
    void SetParam(const char* name, float value) override;
    const QVSoundReverbParams& GetParams() const { return params_; }
    void Clear() { params_ = QVSoundReverbParams{}; }

private:
    QVSoundReverbParams params_;
};

// The one filter the listener's environment selects.
CReverbFilter& snd_GetReverbFilter();
