// Starting sounds, stopping them, the listener, focus pause and resume.
#include <cmath>
#include <cstring>

#include "core/errors/error_report.h"
#include "files/file_tables/client_file_mgr.h"
#include "files/manager/file_mgr.h"
#include "files/resources/resource_mgr.h"
#include "sound/buffers/sound_buffer.h"
#include "sound/instances/sound_instance.h"
#include "sound/sound_client_hooks.h"
#include "sound/sound_mgr.h"
#include "sound/sound_settings.h"

QV_HOLDER(IClientShell, g_pGameShell, kClientShellName, kClientShellVersion);
QV_HOLDER(IClientFileMgr, g_pClientFiles, kClientFileMgrName, kClientFileMgrVersion);

namespace {

bool IsFinite(const QVVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// What a server or a game may not hand in: values no sound can be placed or
// pitched by.
bool IsPlayable(const PlaySoundInfo& info) {
    return IsFinite(info.position) && IsFinite(info.velocity) && std::isfinite(info.innerRadius) &&
           std::isfinite(info.outerRadius) && std::isfinite(info.pitch) && std::isfinite(info.dopplerFactor) &&
           std::isfinite(info.alternateDistance);
}

// Searches only the array's own bytes, so a name without an end is found out without reading past
// it.
bool IsTerminated(const char* name, std::size_t size) { return std::memchr(name, '\0', size) != nullptr; }

// Gives an empty string for a missing record or name, so the result can always be printed with %s.
const char* RecordName(const ClientFileRecord* record) { return record && record->name ? record->name : ""; }

}  // namespace

// --- starting ----------------------------------------------------------------------------

QVResult CSoundMgr::PlayClientSound(PlaySoundInfo* info, HQVSoundHandle* handle) {
    if (handle) *handle = nullptr;
    if (!info) return QV_INVALIDPARAMS;
    const SoundClientHooks& hooks = snd_GetClientHooks();
    if (!initialised_ || !enabled_ || !hooks.hasClientManager || !hooks.hasClientManager()) return QV_ERROR;
    // Both names are checked even when the alternate is not used, because they are later handled
    // as ordinary C strings.
    if (!IsTerminated(info->fileName, sizeof info->fileName) ||
        !IsTerminated(info->alternateFileName, sizeof info->alternateFileName)) {
        return QV_INVALIDPARAMS;
    }
    // The flags are forced whatever the caller set: the sound counts as a client sound, never as
    // attached or client-counted. PlaySound's demand for PLAYSOUND_GETHANDLE therefore cannot
    // arise on this path.
    info->flags = (info->flags & ~(PLAYSOUND_ATTACHED | PLAYSOUND_CLIENTCOUNT)) | PLAYSOUND_CLIENT;
    ClientFileRecord* const file = g_pClientFiles ? g_pClientFiles->FindOrAdd(info->fileName, kClientFileSoundBuffer) : nullptr;
    if (!file) {
        if (cv::DebugLevel >= 2) sys_DebugPrint("Missing sound file %s", info->fileName);
        return QV_ERROR;
    }
    ClientFileRecord* alternate = nullptr;
    if (info->flags & PLAYSOUND_USE_ALTERNATE) {
        // The interface needs no second test, as the first record could only have come from it.
        alternate = g_pClientFiles->FindOrAdd(info->alternateFileName, kClientFileSoundBuffer);
        if (!alternate) {
            if (cv::DebugLevel >= 2) sys_DebugPrint("Missing sound file %s", info->alternateFileName);
            return QV_ERROR;
        }
    }
    const std::uint32_t before = playingCount_;
    const QVResult result = PlaySound(*info, file, alternate, 0);
    // QV_OK alone does not prove that a sound began, since PlaySound also returns it for a dropped
    // sound or a disabled system. Only a longer list does, and the new instance is then the last
    // entry.
    if (result == QV_OK && handle && playingCount_ > before) {
        *handle = reinterpret_cast<HQVSoundHandle>(playing_[playingCount_ - 1]);
    }
    return result;
}

// Starts one sound from file records. It picks the file, loads its buffer, chooses the kind of
// instance and enters it in the playing list. The info is changed in place, so the caller sees the
// altered flags and handle. A null file or a number that is not finite is refused.
QVResult CSoundMgr::PlaySound(PlaySoundInfo& info, ClientFileRecord* file, ClientFileRecord* alternate,
                              std::uint32_t startOffsetMs) {
    if (info.flags & PLAYSOUND_CLIENT) info.handle = 0;
    if (lowPerformance_ && (info.flags & PLAYSOUND_DROPPABLE)) {
        if (cv::SoundReportPerfDroppedSounds) {
            sys_DebugPrint("Dropping Sound [%s] for Low Performance.\n", RecordName(file));
        }
        // Leaving the sound out is the intended outcome here, so it is no error.
        return QV_OK;
    }
    if (!initialised_) return QV_ERROR;
    if (!enabled_) return QV_OK;
    if ((info.flags & PLAYSOUND_CLIENTCOUNT) && !(info.flags & PLAYSOUND_GETHANDLE)) {
        sys_ReportError(kReportFailure, QV_ERROR,
                        "(CSoundMgr::PlaySound: PLAYSOUND_GETHANDLE needed with specified flags.)", " ");
        return QV_ERROR;
    }
    if (!IsPlayable(info) || !file) return QV_ERROR;
    if ((info.flags & PLAYSOUND_USE_ALTERNATE) && (info.flags & PLAYSOUND_3D) && info.alternateDistance >= 1.0f) {
        const float far = info.alternateDistance * info.alternateDistance;
        // Compares squares to avoid a root. With an alternate distance of 10 the limit is 100: a
        // squared distance of 99 keeps the main file, 100 or more takes the alternate. Distances
        // below 1 switch the choice off.
        if (alternate && !(VectorDistSqr(listenerPos_, info.position) < far)) {
            info.flags &= ~PLAYSOUND_USEOCCLUSION;
            file = alternate;
        }
    }
    if (cv::SoundReportPlaySounds) sys_DebugPrint("PlaySound [%s]\n", RecordName(file));
    CSoundBuffer* const buffer = LoadSoundBuffer(file);
    if (!buffer) return QV_ERROR;
    // The new sound is not in the list yet, so only the others are counted.
    MarkLongestPlaying(info.soundClass);

    std::uint32_t kind = kSoundKind3D;
    // The order decides. A client-local sound is local while the listener follows the camera, even
    // if it is marked 3D or ambient. A sound with neither mark is local too, and ambient wins over
    // 3D when both are set.
    if (((info.flags & PLAYSOUND_CLIENTLOCAL) && followCamera_) || !(info.flags & (PLAYSOUND_AMBIENT | PLAYSOUND_3D))) {
        kind = kSoundKindLocal;
    } else if (info.flags & PLAYSOUND_AMBIENT) {
        kind = kSoundKindAmbient;
    }
    CSoundInstance* const instance = NewInstance(kind);
    if (!instance) return QV_ERROR;
    // Init runs before the test for a full list, so both failures leave through the same Term and
    // FreeInstance below.
    if (instance->Init(buffer, info, startOffsetMs) == QV_OK && playingCount_ < kMaxPlayingSounds) {
        // The index must match the position in playing_, so it is set before the count goes up.
        instance->SetListIndex(playingCount_);
        playing_[playingCount_++] = instance;
        playingSet_.insert(instance);
        if (g_pGameShell) g_pGameShell->OnPlaySound(&info);
        return QV_OK;
    }
    instance->Term();
    FreeInstance(instance);
    // The info must not name the instance that went back to its pool.
    if (info.handle == reinterpret_cast<std::uintptr_t>(instance)) info.handle = 0;
    return QV_ERROR;
}

// Keeps a class near its limit by marking one sound for its end, the one that has played longest.
// With a limit of 3, three sounds of the class mark nothing and four mark one. Sounds already done
// do not count, and of equals the later entry is taken. Classes out of range are ignored.
void CSoundMgr::MarkLongestPlaying(std::int16_t soundClass) {
    if (soundClass < 0 || soundClass >= static_cast<std::int16_t>(kSoundClasses)) return;
    const std::int32_t limit = classLimits_[soundClass];
    if (limit <= 0) return;
    std::int32_t count = 0;
    CSoundInstance* longest = nullptr;
    for (std::uint32_t i = 0; i < playingCount_; ++i) {
        CSoundInstance* const instance = playing_[i];
        if (instance->IsDone() || instance->GetSoundClass() != soundClass) continue;
        ++count;
        if (!longest || instance->GetElapsed() >= longest->GetElapsed()) longest = instance;
    }
    if (count > limit && longest) longest->MarkForFinish();
}

// Returns the record's buffer, from the record itself if it is already there, otherwise through
// the resource manager. A record that holds another kind of object gives null, since its pointer
// must not be cast to a sound buffer.
CSoundBuffer* CSoundMgr::LoadSoundBuffer(ClientFileRecord* record) {
    if (!initialised_ || !record || !record->name) return nullptr;
    if (record->object) {
        if (record->kind != kClientFileSoundBuffer) return nullptr;
        auto* const buffer = static_cast<CSoundBuffer*>(record->object);
        buffer->MarkInUse();
        return buffer;
    }
    CResourceMgr& resources = GetResourceMgr();
    CResource* const resource = resources.TouchResource(record->name);
    if (!resource) return nullptr;
    // The file is read now unless someone already asked for it.
    if (!resource->HasData() && resource->GetLoadCount() == 0) resources.LoadResource(resource);
    auto* const buffer = resource->HasData() ? static_cast<CSoundBuffer*>(resource->GetData()) : nullptr;
    if (buffer) {
        resource->UnloadIfUnused();
        // The resource is handed to the buffer while this method still holds its own reference,
        // which is given up only at the Release below. That Release is reached with or without a
        // buffer.
        buffer->SetResource(resource);
        buffer->BindFileRecord(record);
    } else if (cv::DebugLevel >= 2 && !GetFileMgr().FindTree(record->name)) {
        sys_DebugPrint("Missing sound file %s", record->name);
    }
    resource->Release();
    return buffer;
}

// --- stopping ------------------------------------------------------------------------------

QVResult CSoundMgr::KillUnownedSounds() {
    for (std::uint32_t i = 0; i < playingCount_;) {
        CSoundInstance* const instance = playing_[i];
        const bool owned = instance->IsClientSound() && (instance->GetFlags() & PLAYSOUND_GETHANDLE);
        if (owned) {
            ++i;
        } else {
            RemoveInstance(instance);
        }
    }
    return QV_OK;
}

QVResult CSoundMgr::StopAllSounds(bool keepFlagged) {
    for (std::uint32_t i = 0; i < playingCount_; ++i) {
        CSoundInstance* const instance = playing_[i];
        if (keepFlagged && (instance->GetFlags() & PLAYSOUND_KEEP_ON_STOP)) continue;
        // The sound is finished but not taken out of the list here, so the loop can simply count
        // upwards.
        instance->Finish(true);
    }
    const QVVector parked{kParkedListenerCoordinate, kParkedListenerCoordinate, kParkedListenerCoordinate};
    followCamera_ = 0;
    if (!initialised_) return QV_OK;
    // Both positions get the same value, so the move to the parking place leaves no difference
    // between them.
    listenerPos_ = listenerPrevPos_ = parked;
    listenerForward_ = {0.0f, 1.0f, 0.0f};
    listenerRight_ = {1.0f, 0.0f, 0.0f};
    listenerUp_ = listenerRight_.Cross(listenerForward_);
    UpdateListenerMatrix();
    return QV_OK;
}

// Sets where the listener is and which way it faces. All values are checked before anything is
// stored, so a refused call changes nothing. Null for position or rotation keeps the present one.
QVResult CSoundMgr::SetListener(bool followCamera, const QVVector* position, const QVRotation* rotation,
                                bool teleport) {
    if (position && !IsFinite(*position)) return QV_INVALIDPARAMS;
    QVVector forward;
    QVVector right;
    QVVector up;
    if (rotation) {
        if (!std::isfinite(rotation->x) || !std::isfinite(rotation->y) || !std::isfinite(rotation->z) ||
            !std::isfinite(rotation->w)) {
            return QV_INVALIDPARAMS;
        }
        RotationToAxes(*rotation, right, up, forward);
    }
    // Stored even when the system is not started, although the call then returns an error. When
    // the camera is followed, the position and rotation passed in are checked but not used.
    followCamera_ = followCamera ? 1 : 0;
    if (!initialised_) return QV_ERROR;
    if (followCamera) return QV_OK;
    if (position) {
        listenerPos_ = *position;
        // For a teleport the previous position moves along, so the jump does not appear as a
        // distance travelled.
        if (teleport) listenerPrevPos_ = *position;
    }
    if (rotation) {
        listenerForward_ = forward;
        listenerRight_ = right;
        // forward x right, as the textbook writes it.
        listenerUp_ = right.Cross(forward);
    }
    UpdateListenerMatrix();
    return QV_OK;
}

// Writes right, up and forward as rows with their signs turned: a right vector of (1, 0, 0) gives
// a first row of (-1, 0, 0, 0). It must be called after each change of the three vectors, as the
// matrix is a separate copy.
void CSoundMgr::UpdateListenerMatrix() {
    const QVVector rows[3] = {listenerRight_, listenerUp_, listenerForward_};
    for (std::uint32_t row = 0; row < 3; ++row) {
        listenerMatrix_[row][0] = -rows[row].x;
        listenerMatrix_[row][1] = -rows[row].y;
        listenerMatrix_[row][2] = -rows[row].z;
        listenerMatrix_[row][3] = 0.0f;
    }
}

// --- pause and resume ----------------------------------------------------------------------

QVResult CSoundMgr::PauseAll() {
    if (!initialised_) return QV_ERROR;
    for (std::uint32_t i = 0; i < playingCount_; ++i) playing_[i]->Pause();
    return QV_OK;
}

QVResult CSoundMgr::ResumeAll() {
    if (!initialised_) return QV_ERROR;
    for (std::uint32_t i = 0; i < playingCount_; ++i) playing_[i]->Resume();
    return QV_OK;
}

// With a 3D provider selected each sound is paused by itself; without one the whole output is
// paused in a single driver call. The mark makes a repeated call harmless, and it is set only when
// the driver agreed.
QVResult CSoundMgr::PauseSounds() {
    if (!output_ || !soundSys_) return QV_ERROR;
    if (selectedProvider_.id != 0) return PauseAll();
    if (!outputPaused_) {
        if (!soundSys_->PauseOutput(output_)) return QV_ERROR;
        outputPaused_ = 1;
        resumeFailed_ = 0;
    }
    return QV_OK;
}

QVResult CSoundMgr::ResumeSounds() {
    if (!soundSys_) return QV_ERROR;
    if (selectedProvider_.id != 0) return ResumeAll();
    if (outputPaused_) {
        if (!soundSys_->ResumeOutput(output_)) {
            // The output stays marked as paused, so a later call tries again, and resumeFailed_
            // records that the attempt did not succeed.
            resumeFailed_ = 1;
            return QV_ERROR;
        }
        outputPaused_ = 0;
        resumeFailed_ = 0;
    }
    return QV_OK;
}

// Prints one line for each entry, including sounds that are in the list but hold no voice at the
// moment.
QVResult CSoundMgr::PrintPlayingSounds() {
    if (playingCount_ == 0) {
        sys_DebugPrint("Playing Sound: >No sounds currently playing<\n");
        return QV_OK;
    }
    for (std::uint32_t i = 0; i < playingCount_; ++i) {
        const CSoundInstance* const instance = playing_[i];
        const CSoundBuffer* const buffer = instance->GetBuffer();
        const char* const name = buffer ? buffer->GetFileName() : nullptr;
        const char* const voice = instance->HasVoice() ? "" : " -- no voice";
        if (name) {
            sys_DebugPrint("Playing Sound: %s%s\n", name, voice);
        } else {
            sys_DebugPrint("Playing Sound: >no name available<%s\n", voice);
        }
    }
    return QV_OK;
}
