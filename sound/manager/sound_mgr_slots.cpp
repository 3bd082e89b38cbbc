// The interface slots that work on one sound, and the volumes and switches.
#include <cmath>
#include <cstring>

#include "core/errors/error_report.h"
#include "sound/buffers/sound_buffer.h"
#include "sound/instances/sound_instance.h"
#include "sound/sound_mgr.h"
#include "sound/sound_settings.h"

namespace {

// GetVolumeScale multiplies the stored volume by 0.01, so this upper limit corresponds to a scale
// of 1.0.
constexpr std::uint16_t kMaxMasterVolume = 100;

// A single NaN or infinite component is enough to reject the whole vector.
bool IsFinite(const QVVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// Resolves a handle for the slots that report their failures. A null handle and a handle that
// finds no instance are reported with different codes, and the result of the report is returned.
// *instance is null on every failure, so callers may use it only after comparing the result with
// QV_OK.
QVResult CSoundMgr::CheckHandle(HQVSoundHandle sound, const char* operation, CSoundInstance** instance) const {
    *instance = nullptr;
    if (!sound) return sys_ReportError(kReportFailure, QV_INVALIDPARAMS, operation, " ");
    *instance = ClientSound(sound);
    if (!*instance) return sys_ReportError(kReportFailure, QV_ERROR, operation, " ");
    return QV_OK;
}

// --- slots 2 to 11 --------------------------------------------------------------------

QVResult CSoundMgr::GetSoundDuration(HQVSoundHandle sound, float* seconds) {
    // This test comes before the parameter checks, so until the manager is initialised even a null
    // seconds pointer gives QV_OK, and a valid one receives 0.
    if (!initialised_) {
        if (seconds) *seconds = 0.0f;
        return QV_OK;
    }
    // The duration is scaled by 0.001 below: a buffer that reports 2500 yields 2.5 seconds.
    CSoundInstance* const instance = ClientSound(sound);
    if (!instance || !instance->GetBuffer() || !seconds) {
        return sys_ReportError(kReportFailure, QV_INVALIDPARAMS, "CSoundMgr::GetSoundDuration", " ");
    }
    *seconds = static_cast<float>(instance->GetBuffer()->GetDuration()) * 0.001f;
    return QV_OK;
}

QVResult CSoundMgr::IsSoundDone(HQVSoundHandle sound, bool* done) {
    if (!done) return QV_INVALIDPARAMS;
    // A handle that no longer finds an instance counts as done, so a caller that polls still gets
    // its answer after the sound was removed.
    const CSoundInstance* const instance = ClientSound(sound);
    *done = !instance || instance->IsDone();
    return QV_OK;
}

// Takes the entry out through RemoveInstance, the same path the update uses for finished sounds
// nobody owns.
QVResult CSoundMgr::KillSound(HQVSoundHandle sound) {
    CSoundInstance* const instance = ClientSound(sound);
    return instance ? RemoveInstance(instance) : QV_INVALIDPARAMS;
}

// Ends the loop only. The instance stays in the playing list, and the update pass decides later
// whether it is removed.
QVResult CSoundMgr::KillSoundLoop(HQVSoundHandle sound) {
    CSoundInstance* const instance = ClientSound(sound);
    return instance ? instance->EndLoop() : QV_INVALIDPARAMS;
}

// Like the other quiet slots here, it answers a null handle and an unresolved one with the same
// QV_INVALIDPARAMS and reports nothing.
QVResult CSoundMgr::SetSoundVolume(HQVSoundHandle sound, std::uint8_t volume, float fadeSeconds) {
    CSoundInstance* const instance = ClientSound(sound);
    if (!instance) return QV_INVALIDPARAMS;
    instance->SetVolume(volume, fadeSeconds);
    return QV_OK;
}

QVResult CSoundMgr::GetSoundVolumeState(HQVSoundHandle sound, std::uint8_t* volume, float* fadeSeconds) {
    const CSoundInstance* const instance = ClientSound(sound);
    if (!instance) return QV_INVALIDPARAMS;
    instance->GetVolumeState(volume, fadeSeconds);
    return QV_OK;
}

QVResult CSoundMgr::SetSoundVoiceValue(HQVSoundHandle sound, std::int32_t value) {
    CSoundInstance* const instance = ClientSound(sound);
    return instance ? instance->SetVoiceValue(value) : QV_INVALIDPARAMS;
}

QVResult CSoundMgr::GetSoundCaps(QVSoundCaps* caps) {
    if (!caps || !soundSys_) return QV_ERROR;
    // 3D support is judged by the voices this manager holds, while the two reverb answers come
    // from the driver.
    caps->has3DVoices = voices3DCount_ > 0 ? 1 : 0;
    caps->eax = soundSys_->HasEAX() ? 1 : 0;
    caps->secondaryReverbs = soundSys_->HasSecondaryReverbs() ? 1 : 0;
    return QV_OK;
}

QVResult CSoundMgr::SetSoundSwitches(std::uint32_t switches) {
    // Each switch has one byte: bits 0 to 7, 8 to 15 and 16 to 23; the top byte is ignored. For
    // example 0x00010001 sets hardware channels to 1, EAX reverb to 0 and secondary reverbs to 1.
    // The secondary reverb switch is read again in every Update, so a change acts from the next
    // frame.
    cv::SoundUseHWChannels = static_cast<std::int32_t>(switches & 0xFF);
    cv::SoundEnableEAXReverb = static_cast<std::int32_t>((switches >> 8) & 0xFF);
    cv::SoundUseSecondaryReverbs = static_cast<std::int32_t>((switches >> 16) & 0xFF);
    return QV_OK;
}

QVResult CSoundMgr::SetLowPerformance(bool on) {
    lowPerformance_ = on ? 1 : 0;
    return QV_OK;
}

// --- the listener value and the volumes ----------------------------------------------------

QVResult CSoundMgr::SetListenerValue(std::uint32_t value) {
    if (!soundSys_ || !listener_) return QV_ERROR;
    soundSys_->SetListenerValue(listener_, value);
    return QV_OK;
}

// Without an output the answer is 100, whatever masterVolume_ holds. GetVolumeScale makes no such
// exception and always scales the stored value.
QVResult CSoundMgr::GetVolume(std::uint16_t* volume) {
    if (!volume) return QV_INVALIDPARAMS;
    *volume = output_ ? masterVolume_ : kMaxMasterVolume;
    return QV_OK;
}

QVResult CSoundMgr::SetVolume(std::uint16_t volume) {
    if (!output_) return QV_ERROR;
    // Too high a value is clamped and still succeeds: 250 is stored as 100. Only the number
    // changes here; no playing instance is touched.
    masterVolume_ = volume > kMaxMasterVolume ? kMaxMasterVolume : volume;
    return QV_OK;
}

// Hands each playing instance its own current volume again, so the levels set per sound are kept.
QVResult CSoundMgr::ReapplyVolumes() {
    for (std::uint32_t i = 0; i < playingCount_; ++i) playing_[i]->ApplyVolume(playing_[i]->GetVolume(), 1.0f);
    return QV_OK;
}

// A master volume of 75 gives a scale of 0.75.
QVResult CSoundMgr::GetVolumeScale(float* scale) {
    if (!scale) return QV_INVALIDPARAMS;
    *scale = static_cast<float>(masterVolume_) * 0.01f;
    return QV_OK;
}

QVResult CSoundMgr::SetClassVolume(std::uint8_t volumeClass, float volume, bool on) {
    // The range test is written as a negated "inside" so that NaN, which fails both comparisons,
    // is refused too. Nothing is stored unless all three conditions hold.
    if (volumeClass >= kSoundVolumeClasses || !(volume >= 0.0f && volume <= 1.0f) || !output_) return QV_ERROR;
    classVolumes_[volumeClass] = volume;
    // The switch is kept apart from the level, so turning a class off does not lose its volume,
    // and GetClassVolume returns that level either way.
    classOn_[volumeClass] = on ? 1 : 0;
    return QV_OK;
}

QVResult CSoundMgr::GetClassVolume(std::uint8_t volumeClass, float* volume) {
    if (!volume) return QV_INVALIDPARAMS;
    // An unknown class still writes the neutral 1.0 besides returning the error, so a caller that
    // ignores the result has a usable factor.
    if (volumeClass >= kSoundVolumeClasses) {
        *volume = 1.0f;
        return QV_ERROR;
    }
    *volume = classVolumes_[volumeClass];
    return QV_OK;
}

QVResult CSoundMgr::SetClassLimits(const std::int32_t* limits, std::uint32_t count) {
    if (!limits) return QV_INVALIDPARAMS;
    // Surplus entries are ignored, and a short array leaves the remaining limits as they were. The
    // limit for kImpactSoundClass lasts only until the next running Update, which overwrites it
    // from cv::SoundMaxImpactSoundLimit.
    const std::uint32_t n = count < kSoundClasses ? count : kSoundClasses;
    for (std::uint32_t i = 0; i < n; ++i) classLimits_[i] = limits[i];
    return QV_OK;
}

// --- the mixer: its fades come with the update ----------------------------------------------

QVResult CSoundMgr::SetMixerPreset(const QVSoundMixerPreset*, std::int32_t, std::int32_t) { return QV_OK; }

QVResult CSoundMgr::SetMixerBase(const float* table) {
    if (!table) return QV_INVALIDPARAMS;
    // No count is passed, so the caller's table must hold at least as many floats as mixerBase_.
    std::memcpy(mixerBase_, table, sizeof mixerBase_);
    // This cell is forced to 0 whatever the table says, the same rule CSoundMixer::SetBase keeps
    // for its own base.
    mixerBase_[2][2] = 0.0f;
    return QV_OK;
}

QVResult CSoundMgr::ResetMixer() { return QV_OK; }

// --- slots on one sound with reports -------------------------------------------------------

QVResult CSoundMgr::SetSoundOcclusion(HQVSoundHandle sound, float occlusion) {
    CSoundInstance* instance = nullptr;
    const QVResult checked = CheckHandle(sound, "CSoundMgr::SetSoundOcclusion", &instance);
    // The instance is touched only after a QV_OK check, since it is null otherwise; the other
    // three occlusion and obstruction slots follow the same pattern.
    return checked != QV_OK ? checked : instance->SetOcclusion(occlusion);
}

QVResult CSoundMgr::GetSoundOcclusion(HQVSoundHandle sound, float* occlusion) {
    CSoundInstance* instance = nullptr;
    const QVResult checked = CheckHandle(sound, "CSoundMgr::GetSoundOcclusion", &instance);
    return checked != QV_OK ? checked : instance->GetOcclusion(occlusion);
}

QVResult CSoundMgr::SetSoundObstruction(HQVSoundHandle sound, float obstruction) {
    CSoundInstance* instance = nullptr;
    const QVResult checked = CheckHandle(sound, "CSoundMgr::SetSoundObstruction", &instance);
    return checked != QV_OK ? checked : instance->SetObstruction(obstruction);
}

QVResult CSoundMgr::GetSoundObstruction(HQVSoundHandle sound, float* obstruction) {
    CSoundInstance* instance = nullptr;
    const QVResult checked = CheckHandle(sound, "CSoundMgr::GetSoundObstruction", &instance);
    return checked != QV_OK ? checked : instance->GetObstruction(obstruction);
}

QVResult CSoundMgr::SetSoundPosition(HQVSoundHandle sound, const QVVector* position, bool teleport) {
    CSoundInstance* instance = nullptr;
    const QVResult checked = CheckHandle(sound, "CSoundMgr::SetSoundPosition", &instance);
    // With a good handle, a null position changes nothing and returns QV_OK.
    if (checked != QV_OK || !position) return checked;
    // Positions feed the reverb sums of the update pass, where one non-finite component would
    // spoil the sum of a whole reverb slot.
    if (!IsFinite(*position)) return sys_ReportError(kReportFailure, QV_INVALIDPARAMS, "CSoundMgr::SetSoundPosition", " ");
    instance->SetPosition(*position, teleport);
    return QV_OK;
}

QVResult CSoundMgr::SetSoundOrientation(HQVSoundHandle sound, const QVVector* orientation) {
    CSoundInstance* instance = nullptr;
    const QVResult checked = CheckHandle(sound, "CSoundMgr::SetSoundOrientation", &instance);
    if (checked != QV_OK) return checked;
    // Unlike SetSoundPosition, a null vector is a reported failure here.
    if (!orientation) return sys_ReportError(kReportFailure, QV_INVALIDPARAMS, "CSoundMgr::SetSoundOrientation", " ");
    instance->SetOrientation(*orientation);
    return QV_OK;
}

QVResult CSoundMgr::GetSoundPosition(HQVSoundHandle sound, QVVector* position) {
    CSoundInstance* instance = nullptr;
    const QVResult checked = CheckHandle(sound, "CSoundMgr::GetSoundPosition", &instance);
    if (checked != QV_OK) return checked;
    // Without an output no position is given, even for a valid handle, and *position stays
    // unwritten.
    if (!output_ || !position) return QV_ERROR;
    *position = instance->GetPosition();
    return QV_OK;
}
