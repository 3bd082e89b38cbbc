// The listener's environment filter and the two secondary reverbs that 3D
// voices are routed to by place. Everything here stands still while
// "SoundEnableEAXReverb" is 0.
#include <cstring>

#include "core/errors/error_report.h"
#include "qv_client_shell.h"
#include "sound/instances/sound_instance.h"
#include "sound/sound_mgr.h"
#include "sound/sound_settings.h"

QV_HOLDER(IClientShell, g_pFilterShell, kClientShellName, kClientShellVersion);

namespace {

// More parameters than any filter has names for are not asked after.
constexpr std::uint32_t kMaxFilterParams = 64;

// strncpy leaves no terminator when the name fills the space, so the last byte is set by hand. A
// null name is stored as an empty one.
void CopyFilterName(char* to, const char* from) {
    std::strncpy(to, from ? from : "", kSoundFilterNameChars - 1);
    to[kSoundFilterNameChars - 1] = '\0';
}

}  // namespace

QVResult CSoundMgr::SetSoundFilter(const char* name) {
    if (!cv::SoundEnableEAXReverb) return QV_OK;
    if (name && std::strcmp(name, kReverbFilterName) == 0) {
        filterState_.active = 1;
        filterState_.index = 0;
        // The state points to the filter's live parameters rather than a copy, so values set later
        // show through it without selecting the filter again.
        filterState_.filter = &snd_GetReverbFilter().GetParams();
        return QV_OK;
    }
    // A null or unknown name also drops the filter selected before, after which
    // SetSoundFilterParam reports not found.
    filterState_ = QVSoundFilterState();
    return sys_ReportError(kReportFailure, QV_NOTFOUND, "CSoundMgr::SetSoundFilter", " ");
}

QVResult CSoundMgr::SetSoundFilterParam(const char* name, float value) {
    if (!cv::SoundEnableEAXReverb) return QV_OK;
    if (!name) return sys_ReportError(kReportFailure, QV_INVALIDPARAMS, "CSoundMgr::SetSoundFilterParam", " ");
    if (!filterState_.active || filterState_.index != 0) {
        return sys_ReportError(kReportFailure, QV_NOTFOUND, "CSoundMgr::SetSoundFilterParam", " ");
    }
    // A parameter name the filter does not know changes nothing and still returns QV_OK.
    snd_GetReverbFilter().SetParam(name, value);
    return QV_OK;
}

QVResult CSoundMgr::SetMainFilterName(const char* name) {
    if (cv::SoundEnableEAXReverb) CopyFilterName(mainFilterName_, name);
    return QV_OK;
}

QVResult CSoundMgr::CommitSoundFilter(std::uint8_t value) {
    if (!cv::SoundEnableEAXReverb) return QV_OK;
    if (!soundSys_) return QV_ERROR;
    // Only the latest value is kept while changes are deferred; a second commit overwrites the
    // first.
    if (cv::SoundFilterDeferChanges) {
        deferredFilterPending_ = 1;
        deferredFilterValue_ = value;
        return QV_OK;
    }
    soundSys_->SetListenerFilter(value, &filterState_);
    // Goes through all the 3D voices, free ones included, so a voice taken later has the filter
    // already.
    for (std::uint32_t i = 0; i < voices3DCount_; ++i) soundSys_->Set3DVoiceFilter(voices3D_[i].voice3D, &filterState_);
    if (listener_) soundSys_->CommitListener(listener_);
    return QV_OK;
}

QVResult CSoundMgr::GetSelectedFilter(IQVSoundFilter** filter) {
    if (!filter) return QV_INVALIDPARAMS;
    *filter = nullptr;
    if (!cv::SoundEnableEAXReverb) return QV_OK;
    if (!soundSys_) return QV_ERROR;
    if (filterState_.active && filterState_.index == 0) *filter = &snd_GetReverbFilter();
    return QV_OK;
}

// Shares slots by name: a filter already in a slot gains a use, otherwise an unused slot is set up
// for it. Each success must be matched by one ReleaseFilterSlot. On failure the index is -1.
QVResult CSoundMgr::GetFilterSlot(const char* name, std::int32_t* index) {
    if (index) *index = -1;
    const char* const wanted = name ? name : "";
    // The main filter needs no secondary slot. Names are compared over the length CopyFilterName
    // keeps, so a longer name still matches its shortened copy.
    if (std::strncmp(wanted, mainFilterName_, kSoundFilterNameChars - 1) == 0) return QV_ERROR;
    SecondaryReverbSlot* chosen = nullptr;
    for (SecondaryReverbSlot& slot : reverbSlots_) {
        if (slot.inUse && std::strncmp(slot.filterName, wanted, kSoundFilterNameChars - 1) == 0) chosen = &slot;
    }
    if (chosen) {
        ++chosen->useCount;
    } else {
        for (SecondaryReverbSlot& slot : reverbSlots_) {
            // A slot whose count fell to zero keeps its name and parameters until a new filter
            // needs room. If it is asked for again before that, the search above finds it and only
            // raises the count.
            if (slot.inUse && slot.useCount < 1) slot.inUse = 0;
            if (!slot.inUse) chosen = &slot;
        }
        if (!chosen) return QV_ERROR;
        chosen->inUse = 1;
        chosen->useCount = 1;
        CopyFilterName(chosen->filterName, wanted);
        chosen->filter.Clear();
        std::uint32_t count = 0;
        if (g_pFilterShell && g_pFilterShell->GetSoundFilterParamCount(chosen->filterName, &count)) {
            for (std::uint32_t i = 0; i < count && i < kMaxFilterParams; ++i) {
                char param[kSoundFilterNameChars] = {};
                float value = 0.0f;
                if (!g_pFilterShell->GetSoundFilterParam(chosen->filterName, i, param, kSoundFilterNameChars, &value)) {
                    continue;
                }
                param[kSoundFilterNameChars - 1] = '\0';
                chosen->filter.SetParam(param, value);
            }
        }
        if (soundSys_) {
            QVSoundFilterState state;
            state.active = 1;
            state.index = 0;
            // The state is local, but the parameters it points to live in the slot and outlast
            // this call.
            state.filter = &chosen->filter.GetParams();
            soundSys_->SetSecondaryReverbFilter(chosen->index, 1, &state);
        }
    }
    if (index) *index = chosen->index;
    return QV_OK;
}

// Only lowers the count; the slot is emptied later by GetFilterSlot. A count already at zero is
// refused, so it cannot go negative.
QVResult CSoundMgr::ReleaseFilterSlot(std::int32_t index) {
    if (index < 0 || index >= static_cast<std::int32_t>(kSecondaryReverbSlots)) return QV_ERROR;
    SecondaryReverbSlot& slot = reverbSlots_[index];
    if (slot.useCount <= 0) return QV_ERROR;
    --slot.useCount;
    return QV_OK;
}
