// "IQVSoundMgr.Server": the server plays nothing; its sounds become trackers
// or one-shot records for its clients. Every tracker handle the game passes
// is checked against the trackers the server still keeps.
#include <cmath>
#include <cstring>

#include "core/errors/error_report.h"
#include "server/interface/server_side_interfaces.h"
#include "server/manager/server_mgr.h"
#include "server/sounds/play_sound.h"
#include "server/sounds/server_sounds.h"
#include "server/sounds/sound_tracker.h"
#include "world/interfaces/qv_base_shared.h"

namespace {

// Hands back whatever sys_ReportError returns, so a caller can report and leave in one statement.
// The default level is for bad arguments to PlaySound; the methods that check a handle pass
// kReportFailure instead.
QVResult BadArgument(const char* operation, std::int32_t level = kReportArgument) {
    return sys_ReportError(level, QV_INVALIDPARAMS, operation, " ");
}

// The search stops at the end of the array. A name without a zero in it would be read past its
// field by anything that treats it as a C string.
bool Terminated(const char (&name)[kSoundFileNameChars]) {
    return std::memchr(name, '\0', kSoundFileNameChars) != nullptr;
}

// What the sound's flags make the server read must be usable.
bool IsPlayable(const PlaySoundInfo& info) {
    const std::uint32_t flags = info.flags;
    if (!Terminated(info.fileName)) return false;
    if ((flags & PLAYSOUND_USE_ALTERNATE) && !Terminated(info.alternateFileName)) return false;
    // Each group of fields is tested only when its flag asks for it: a NaN pitch passes while
    // PLAYSOUND_CTRL_PITCH is clear and is refused once it is set.
    if ((flags & kSoundPositional) &&
        (!std::isfinite(info.outerRadius) || !std::isfinite(info.innerRadius) || !base_IsFinite(info.position))) {
        return false;
    }
    if ((flags & PLAYSOUND_MOVING) && !base_IsFinite(info.velocity)) return false;
    return !(flags & PLAYSOUND_CTRL_PITCH) || std::isfinite(info.pitch);
}

class CQVSoundMgrServer final : public IQVSoundMgr {
public:
    const char* GetClassName() const override { return "CQVSoundMgrServer"; }

    QVResult PlaySound(PlaySoundInfo* info, HQVSoundHandle* handle) override {
        // Cleared ahead of the checks, so every early return leaves the caller a null handle and
        // not an old value.
        if (handle) *handle = nullptr;
        if (!info) return QV_INVALIDPARAMS;
        if (!IsPlayable(*info)) return BadArgument("CQVSoundMgrServer::PlaySound");
        if (!g_pServerMgr) return QV_NOTINITIALIZED;
        CSoundTracker* tracker = nullptr;
        const QVResult played = sm_PlaySound(*g_pServerMgr, info, &tracker);
        // The handle is the tracker's own address, which is what sm_CheckSoundTracker compares. It
        // stays null when sm_PlaySound names no tracker, whatever result it returned.
        if (handle) *handle = reinterpret_cast<HQVSoundHandle>(tracker);
        return played;
    }

    // Fails without writing the duration.
    QVResult GetSoundDuration(HQVSoundHandle, float*) override { return QV_ERROR; }

    QVResult IsSoundDone(HQVSoundHandle sound, bool* done) override {
        CSoundTracker* const tracker = sm_CheckSoundTracker(sound);
        if (!tracker || !done) return BadArgument("CQVSoundMgrServer::IsSoundDone", kReportFailure);
        *done = tracker->IsDone();
        return QV_OK;
    }

    QVResult KillSound(HQVSoundHandle sound) override {
        CSoundTracker* const tracker = sm_CheckSoundTracker(sound);
        if (!tracker) return BadArgument("CQVSoundMgrServer::KillSound", kReportFailure);
        // A tracker was found, so g_pServerMgr is not null here: sm_CheckSoundTracker finds
        // nothing without a server. The other methods that use a tracker rely on the same rule.
        return sm_KillSound(*g_pServerMgr, *tracker);
    }

    QVResult KillSoundLoop(HQVSoundHandle sound) override {
        CSoundTracker* const tracker = sm_CheckSoundTracker(sound);
        if (!tracker) return BadArgument("CQVSoundMgrServer::KillSoundLoop", kReportFailure);
        return sm_KillSoundLoop(*g_pServerMgr, *tracker);
    }

    QVResult SetSoundVolume(HQVSoundHandle sound, std::uint8_t volume, float fadeSeconds) override {
        constexpr const char* kName = "CQVSoundMgrServer::SetSoundVolume";
        CSoundTracker* const tracker = sm_CheckSoundTracker(sound);
        // NaN < 0 is false, so the sign test alone would let a NaN fade time through; the finite
        // test has to stay.
        if (!tracker || !std::isfinite(fadeSeconds) || fadeSeconds < 0.0f) return BadArgument(kName, kReportFailure);
        tracker->volume = volume;
        tracker->fadeSeconds = fadeSeconds;
        // Marked after both fields are stored, so whoever acts on the mark finds the new values.
        sm_MarkTrackerChanged(*g_pServerMgr, tracker, kTrackerVolumeChanged);
        return QV_OK;
    }

    // The volume and fade outputs are left as the caller set them.
    QVResult GetSoundVolumeState(HQVSoundHandle, std::uint8_t*, float*) override { return QV_OK; }
    QVResult SetSoundVoiceValue(HQVSoundHandle, std::int32_t) override { return QV_OK; }

    QVResult GetSoundCaps(QVSoundCaps* caps) override {
        if (!caps) return QV_ERROR;
        *caps = QVSoundCaps{};
        return QV_OK;
    }

    QVResult SetSoundSwitches(std::uint32_t) override { return QV_OK; }
    QVResult SetLowPerformance(bool) override { return QV_OK; }
};

CQVSoundMgrServer g_soundMgrServer;

}  // namespace

QV_REGISTER_IMPL(g_soundMgrServer, kSoundMgrServerName, kSoundMgrVersion);

IQVSoundMgr& sm_GetSoundMgrInterface() { return g_soundMgrServer; }

// Compares the handle with the address of each tracker in the ring and never follows it, so a
// handle whose tracker has gone can be passed. The cost grows with the number of trackers.
CSoundTracker* sm_CheckSoundTracker(HQVSoundHandle handle) {
    if (!handle || !g_pServerMgr) return nullptr;
    const CountedRing<CSoundTracker>& trackers = g_pServerMgr->GetSounds().trackers;
    // The ring closes on its head, so the walk ends on coming back to it, before the head's own
    // item could be read.
    for (const RingLink<CSoundTracker>* link = trackers.head.next; link != &trackers.head; link = link->next) {
        if (reinterpret_cast<HQVSoundHandle>(link->item) == handle) return link->item;
    }
    return nullptr;
}
