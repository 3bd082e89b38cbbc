/*
 * Answers questions about client sounds and the listener without changing them. The position,
 * timer and data queries share one path: check that a client manager exists and the sound system
 * runs, turn the handle into a playing instance through ClientSound, and only then read it, since
 * a handle may outlive its sound. Position and data go on to the buffer that SampleSource picks.
 */
#include "sound/queries/sound_queries.h"

#include "core/errors/error_report.h"
#include "sound/buffers/sound_buffer.h"
#include "sound/instances/sound_instance.h"
#include "sound/sound_client_hooks.h"
#include "sound/sound_mgr.h"

QV_HOLDER(IQVClientSoundMgr, g_pClientSoundMgr, kSoundMgrClientName, kSoundMgrVersion);

namespace {

constexpr QVResult kNoVoice = 2;

bool HasClientManager() {
    const SoundClientHooks& hooks = snd_GetClientHooks();
    return hooks.hasClientManager && hooks.hasClientManager();
}

CSoundInstance* ClientSound(HQVSoundHandle sound) {
    return sound ? GetSoundMgr()->FindInstance(reinterpret_cast<std::uintptr_t>(sound), true) : nullptr;
}

std::uint32_t ElapsedMs(const CSoundInstance& instance) {
    const std::int64_t elapsed = instance.GetElapsed();
    // A negative time would wrap in the cast, -20 ms turning into 4294967276, so it counts as 0.
    return elapsed > 0 ? static_cast<std::uint32_t>(elapsed) : 0u;
}

// The buffer whose samples stand for the sound: its decoded companion when
// it has one.
const CSoundBuffer* SampleSource(const CSoundInstance& instance) {
    const CSoundBuffer* const buffer = instance.GetBuffer();
    if (!buffer) return nullptr;
    return buffer->GetCompanion() ? buffer->GetCompanion() : buffer;
}

}  // namespace

QVResult snd_GetSoundPosition(HQVSoundHandle sound, std::uint32_t* elapsed, std::uint32_t* total) {
    if (!HasClientManager()) return QV_OK;
    if (!GetSoundMgr()->IsRunning()) return QV_ERROR;
    const CSoundInstance* const instance = ClientSound(sound);
    if (!instance) return QV_INVALIDPARAMS;
    if (!(instance->GetState() & kSoundStateVoiceStarted)) return kNoVoice;
    const CSoundBuffer* const source = SampleSource(*instance);
    if (!source) return QV_ERROR;
    // Format and byte count must come from the same buffer, or the bits per sample of one would be
    // applied to the bytes of the other.
    const QVWaveFormat& format = source->GetFormat();
    // In 64 bits: 44.1 kHz stereo passes 32 bits within a minute.
    if (elapsed) {
        // The samples of all channels are counted together: 1500 ms of 44100 Hz stereo give 1500 x
        // 2 x 44100 / 1000 = 132300.
        const std::uint64_t samples =
            std::uint64_t{ElapsedMs(*instance)} * format.channels * format.samplesPerSec / 1000;
        *elapsed = static_cast<std::uint32_t>(samples);
    }
    // Guards the division below; elapsed has already been written when this fails.
    if (format.bitsPerSample == 0) return QV_ERROR;
    // In the same unit as elapsed: 176400 bytes at 16 bits are 176400 / 16 x 8 = 88200, one second
    // of 44100 Hz stereo.
    if (total) *total = source->GetSampleBytes() / format.bitsPerSample * 8;
    return QV_OK;
}

QVResult snd_GetSoundTimer(HQVSoundHandle sound, float* seconds) {
    // QV_OK from here does not mean a time was written: *seconds stays as the caller left it.
    if (!HasClientManager() || !GetSoundMgr()->IsRunning()) return QV_OK;
    const CSoundInstance* const instance = ClientSound(sound);
    if (!instance || !seconds) return sys_ReportError(kReportAlways, QV_INVALIDPARAMS, "GetSoundTimer", " ");
    if (!(instance->GetState() & kSoundStateVoiceStarted)) return kNoVoice;
    *seconds = static_cast<float>(ElapsedMs(*instance)) * 0.001f;
    return QV_OK;
}

QVResult snd_GetSoundData(HQVSoundHandle sound, const std::int16_t** samples16, const std::uint8_t** samples8,
                          std::uint32_t* samplesPerSec, std::uint32_t* channels) {
    // Cleared before the checks, so a failed call leaves no stale sample pointer; rate and
    // channels are written only on success.
    if (samples16) *samples16 = nullptr;
    if (samples8) *samples8 = nullptr;
    if (!HasClientManager()) return QV_OK;
    if (!GetSoundMgr()->IsRunning()) return QV_ERROR;
    const CSoundInstance* const instance = ClientSound(sound);
    if (!instance) return sys_ReportError(kReportAlways, QV_INVALIDPARAMS, "GetSoundStructures", " ");
    const CSoundBuffer* const buffer = instance->GetBuffer();
    const CSoundBuffer* const source = SampleSource(*instance);
    if (!buffer || buffer->IsStreamed() || !source || !source->GetSamples()) {
        return sys_ReportError(kReportAlways, QV_ERROR, "GetSoundStructures", " ");
    }
    const QVWaveFormat& format = source->GetFormat();
    if (format.bitsPerSample == 8) {
        if (samples8) *samples8 = static_cast<const std::uint8_t*>(source->GetSamples());
    } else if (format.bitsPerSample == 16) {
        if (samples16) *samples16 = static_cast<const std::int16_t*>(source->GetSamples());
    } else {
        return sys_ReportError(kReportAlways, QV_ERROR, "GetSoundData", " ");
    }
    if (samplesPerSec) *samplesPerSec = format.samplesPerSec;
    if (channels) *channels = format.channels;
    return QV_OK;
}

std::uint32_t snd_IsDone(HQVSoundHandle sound) {
    // Starts as true so that a lookup which returns without writing the flag still reads as done.
    bool done = true;
    GetSoundMgr()->IsSoundDone(sound, &done);
    return done ? 1u : 0u;
}

QVResult snd_GetListener(bool* followCamera, QVVector* position, QVRotation* rotation) {
    const CSoundMgr* const manager = GetSoundMgr();
    if (followCamera) *followCamera = manager->IsListenerFollowingCamera();
    if (position) *position = manager->GetListenerPosition();
    if (rotation) {
        const QVVector& forward = manager->GetListenerForward();
        const QVVector& up = manager->GetListenerUp();
        // up x forward, as the textbook writes it, is the right.
        const QVVector right = forward.Cross(up);
        QVMatrix34 m;
        // The axes go in as columns, with no translation: right (1,0,0), up (0,1,0) and forward
        // (0,0,1) give the identity.
        Matrix34Init(m, right.x, up.x, forward.x, 0.0f, right.y, up.y, forward.y, 0.0f, right.z, up.z, forward.z,
                     0.0f);
        rotation->ConvertFromMatrix(m);
    }
    return QV_OK;
}

void snd_ShowPlayingSounds() {
    if (g_pClientSoundMgr) g_pClientSoundMgr->PrintPlayingSounds();
}
