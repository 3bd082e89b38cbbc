// Turning the game's play request into a tracker or a one-shot record.
#include "server/sounds/play_sound.h"

#include <cmath>
#include <cstdint>

#include "core/errors/error_report.h"
#include "core/timers/timer_node.h"
#include "files/file_tables/server_file_mgr.h"
#include "qv_sound_info.h"
#include "server/manager/server_mgr.h"
#include "server/manager/server_services.h"
#include "server/sounds/server_sounds.h"

namespace {

float ClampRadius(float radius) {
    // Comparisons with NaN are false, so the negated test catches it where a plain "less than"
    // would let it through.
    if (!(radius >= kMinSoundRadius)) return kMinSoundRadius;  // NaN too
    return radius > kMaxSoundRadius ? kMaxSoundRadius : radius;
}

// An empty name, a missing file manager and a file that cannot be added all fail alike. The name
// must already be terminated, as it is scanned and printed as a C string.
bool FindUsedFile(const char* name, UsedFile** record) {
    IServerFileMgr* const files = sm_GetServerFileMgr();
    if (files && name[0] && files->AddUsedFile(name, record)) return true;
    if (sys_ShouldReport(kReportArgument)) sys_DebugPrint("Missing sound file %s", name);
    return false;
}

QVResult Refuse(const char* text) { return sys_ReportError(kReportFailure, QV_ERROR, text, " "); }

}  // namespace

// Checks the request, resolves its files, then takes one of two paths by the tracked flags. The
// caller's info is edited along the way: names are terminated, radii clamped, and flags and handle
// rewritten.
QVResult sm_PlaySound(CServerMgr& server, PlaySoundInfo* info, CSoundTracker** handle) {
    // Cleared before any check, so every failing return leaves the caller with a null handle.
    if (handle) *handle = nullptr;
    if (!info) return QV_INVALIDPARAMS;
    // Names the game left without a terminator end at their buffers.
    info->fileName[kSoundFileNameChars - 1] = '\0';
    info->alternateFileName[kSoundFileNameChars - 1] = '\0';
    if (!server.IsWorldLoaded()) {
        Refuse("(CQVSoundMgrServer::PlaySound: No world.)");
        return QV_ERROR;
    }
    std::uint32_t flags = info->flags;
    if ((flags & kSoundAttached) && !info->parentObject) {
        Refuse("(CQVSoundMgrServer::PlaySound: Parent object not specified in attachment.)");
        return QV_ERROR;
    }
    if ((flags & kSoundClientCount) && !(flags & kSoundGetHandle)) {
        Refuse("(CQVSoundMgrServer::PlaySound: PLAYSOUND_GETHANDLE needed with specified flags.)");
        return QV_ERROR;
    }
    UsedFile* file = nullptr;
    if (!FindUsedFile(info->fileName, &file)) return QV_MISSINGFILE;
    if (flags & kSoundPositional) {
        info->outerRadius = ClampRadius(info->outerRadius);
        info->innerRadius = ClampRadius(info->innerRadius);
    }
    // A volume of 100 or a pitch of 1.0 loses its flag. This works on the local copy, which
    // reaches info only once the files are found.
    if ((flags & kSoundVolume) && info->volume == 100) flags &= ~kSoundVolume;
    if ((flags & kSoundPitch) && info->pitch == 1.0f) flags &= ~kSoundPitch;
    UsedFile* alternate = nullptr;
    if ((flags & kSoundAlternate) && !FindUsedFile(info->alternateFileName, &alternate)) return QV_MISSINGFILE;

    if (!(flags & kSoundTracked)) {
        // Flags and handle are settled before the record copies the whole info.
        info->flags = flags;
        info->handle = 0;
        OneShotSound* const record = sm_QueueSoundRecord(server);
        // No record is not a failure: with no client in the world the game still gets QV_OK.
        if (record) {
            record->info = *info;
            record->soundFile = file;
            record->alternateFile = alternate;
        }
        return QV_OK;
    }
    // Attachment wins over the listener flag, so the tracker follows its parent by one means only.
    if (flags & kSoundAttached) flags &= ~kSoundAtListener;
    info->flags = flags;
    const bool counted = sm_IsCountedSound(flags);
    CSoundTracker* const tracker = server.GetSounds().trackerPool.Make();
    if (!tracker) return QV_ERROR;
    // The handle field is the tracker's address as an integer, and is taken back if Init fails.
    info->handle = (flags & kSoundGetHandle) ? reinterpret_cast<std::uintptr_t>(tracker) : 0;
    const CTimerNode* const gameTimer = server.GetGameTimer();
    const double now = gameTimer ? gameTimer->GetTotalSeconds() : 0.0;
    // Init registers the tracker as its last step, so a failed one is in no list or table and can
    // go straight back to the pool.
    if (!tracker->Init(server, *info, now, file, alternate, counted)) {
        info->handle = 0;
        server.GetSounds().trackerPool.Destroy(tracker);
        return QV_ERROR;
    }
    if (handle && (flags & kSoundGetHandle)) *handle = tracker;
    return QV_OK;
}

// The tracker is not freed here. It is marked changed and done, and sm_FreeFinishedTrackers takes
// it once no client is counted as playing it.
QVResult sm_KillSound(CServerMgr& server, CSoundTracker& tracker) {
    if (!(tracker.flags & kSoundGetHandle)) {
        return sys_ReportError(kReportFailure, QV_ERROR, "CQVSoundMgrServer::KillSound", " ");
    }
    sm_MarkTrackerChanged(server, &tracker, kTrackerKilled);
    tracker.done = 1;
    return QV_OK;
}

QVResult sm_KillSoundLoop(CServerMgr& server, CSoundTracker& tracker) {
    // Both flags are required, hence the comparison with the full mask: a loop without a handle,
    // or a handle without a loop, is refused.
    if ((tracker.flags & (kSoundGetHandle | kSoundLoop)) != (kSoundGetHandle | kSoundLoop)) {
        return sys_ReportError(kReportFailure, QV_ERROR, "CQVSoundMgrServer::KillSoundLoop", " ");
    }
    sm_MarkTrackerChanged(server, &tracker, kTrackerLoopEnded);
    tracker.done = 1;
    return QV_OK;
}
