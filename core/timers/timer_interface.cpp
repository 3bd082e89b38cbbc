/*
 * Puts the timer tree behind the engine's interface, as one static object for the client and one
 * for the server. Calls on a timer go straight to the node passed in; only creating a timer,
 * adding a root and fetching the game timer need the bound side. A null argument is reported and
 * returned as an error, and getters then still write neutral values to the outputs they were
 * given. Timers handed out by the Get calls carry a reference that the caller must release.
 */
#include "core/timers/timer_interface.h"

#include "core/errors/error_report.h"
#include "core/timers/timer_side.h"

namespace {

CQVTimerClient g_timerClient;
QV_REGISTER_IMPL(g_timerClient, kTimerClientName, kTimerVersion);
CQVTimerServer g_timerServer;
QV_REGISTER_IMPL(g_timerServer, kTimerServerName, kTimerVersion);

TimerObjectSlotFn g_objectTimerSlot = nullptr;

// Reports the error and passes on what sys_ReportError returns, so a method can report and leave
// in one statement.
QVResult InvalidParams(const char* operation) {
    return sys_ReportError(kReportArgument, QV_INVALIDPARAMS, operation, " ");
}

// Lets a failing getter fill the outputs that exist: when one of two pointers is null, the other
// still gets its fallback value.
template <class T>
void Put(T* out, T value) {
    if (out) *out = value;
}

}  // namespace

CQVTimerClient& timer_GetClientInterface() { return g_timerClient; }
CQVTimerServer& timer_GetServerInterface() { return g_timerServer; }
void timer_SetClientSide(CTimerSide* side) { g_timerClient.Bind(side); }
void timer_SetServerSide(CTimerSide* side) { g_timerServer.Bind(side); }

// Tests each interface separately, so a side bound to both leaves both. If another side has been
// bound since, that newer binding stays.
void timer_UnbindSide(const CTimerSide* side) {
    if (g_timerClient.GetSide() == side) g_timerClient.Bind(nullptr);
    if (g_timerServer.GetSide() == side) g_timerServer.Bind(nullptr);
}

void timer_SetObjectTimerSlot(TimerObjectSlotFn slot) { g_objectTimerSlot = slot; }

CTimerNode* CQVTimer::CreateTimer() { return side_ ? side_->List().CreateTimer() : nullptr; }

QVResult CQVTimer::AddRefTimer(CTimerNode* timer) {
    if (!timer) return InvalidParams("CQVTimer::AddRefTimer");
    timer->AddRef();
    return QV_OK;
}

QVResult CQVTimer::ReleaseTimer(CTimerNode* timer) {
    if (!timer) return InvalidParams("CQVTimer::ReleaseTimer");
    // Dropping the last reference returns the timer to its pool at once, so the caller must not
    // use the pointer afterwards.
    timer->Release();
    return QV_OK;
}

QVResult CQVTimer::AttachTimer(CTimerNode* parent, CTimerNode* child) {
    if (!parent || !child) return InvalidParams("CQVTimer::AttachTimer");
    // Null was ruled out above, so a refusal here means a cycle. If A is the parent of B,
    // attaching A under B fails and the tree stays as it was.
    if (!parent->AttachChild(child)) {
        return sys_ReportError(kReportArgument, QV_INVALIDPARAMS, "CQVTimer::AttachTimer",
                               "the child is the parent or one of its ancestors");
    }
    return QV_OK;
}

QVResult CQVTimer::DetachTimer(CTimerNode* timer) {
    if (!timer) return InvalidParams("CQVTimer::DetachTimer");
    // Only takes the timer out of the tree. Its references are untouched, so it lives on and can
    // be attached again.
    timer->Unlink();
    return QV_OK;
}

QVResult CQVTimer::AddRootTimer(CTimerNode* timer) {
    if (!timer) return InvalidParams("CQVTimer::AddRootTimer");
    if (!side_) return sys_ReportError(kReportFailure, QV_NOTINITIALIZED, "CQVTimer::AddRootTimer", " ");
    side_->Roots().AddTimer(timer);
    return QV_OK;
}

CTimerNode* CQVTimer::GetGameTimer() {
    CTimerNode* timer = side_ ? side_->GetGameTimer() : nullptr;
    // The extra reference belongs to the caller; the side keeps its own.
    if (timer) timer->AddRef();
    return timer;
}

QVResult CQVTimer::SetObjectTimer(CQVObject* object, CTimerNode* timer) {
    if (!object) return InvalidParams("CQVTimer::SetObjectTimer");
    if (!g_objectTimerSlot) return sys_ReportError(kReportFailure, QV_NOTINITIALIZED, "CQVTimer::SetObjectTimer", " ");
    CTimerNode** slot = g_objectTimerSlot(object);
    // Setting the same timer again must not reach the release below: if the slot held the only
    // reference, the timer would be freed and then stored again.
    if (*slot == timer) return QV_OK;
    if (*slot) (*slot)->Release();
    *slot = timer;
    // The slot owns one reference to what it holds. A null timer just empties it.
    if (timer) timer->AddRef();
    return QV_OK;
}

CTimerNode* CQVTimer::GetObjectTimer(CQVObject* object) {
    if (!object) {
        InvalidParams("CQVTimer::GetObjectTimer");
        return nullptr;
    }
    if (!g_objectTimerSlot) {
        sys_ReportError(kReportFailure, QV_NOTINITIALIZED, "CQVTimer::GetObjectTimer", " ");
        return nullptr;
    }
    CTimerNode* timer = *g_objectTimerSlot(object);
    if (timer) timer->AddRef();
    return timer;
}

QVResult CQVTimer::SetTimeScale(CTimerNode* timer, std::uint32_t numerator, std::uint32_t denominator) {
    if (!timer) return InvalidParams("CQVTimer::SetTimeScale");
    // Out-of-range values are not refused: the node clamps them and turns a denominator of 0 into
    // 1, so the call still succeeds.
    timer->SetTimeScale(numerator, denominator);
    return QV_OK;
}

QVResult CQVTimer::GetTimeScale(CTimerNode* timer, std::uint32_t* numerator, std::uint32_t* denominator) {
    if (!timer || !numerator || !denominator) {
        Put<std::uint32_t>(numerator, 0);
        // The fallback scale is 0/1, so a caller that ignores the error can still divide by the
        // denominator.
        Put<std::uint32_t>(denominator, 1);
        return InvalidParams("CQVTimer::GetTimeScale");
    }
    *numerator = timer->GetScaleNumerator();
    *denominator = timer->GetScaleDenominator();
    return QV_OK;
}

QVResult CQVTimer::SetStepLimits(CTimerNode* timer, std::uint32_t a, std::uint32_t b) {
    if (!timer) return InvalidParams("CQVTimer::SetStepLimits");
    // The two limits may come in either order: 50 and 10 give a minimum of 10 and a maximum of 50.
    timer->SetStepLimits(a, b);
    return QV_OK;
}

QVResult CQVTimer::GetStepLimits(CTimerNode* timer, std::uint32_t* minimum, std::uint32_t* maximum) {
    if (!timer || !minimum || !maximum) {
        Put<std::uint32_t>(minimum, 0);
        Put<std::uint32_t>(maximum, 0);
        return InvalidParams("CQVTimer::GetStepLimits");
    }
    *minimum = timer->GetMinStep();
    *maximum = timer->GetMaxStep();
    return QV_OK;
}

QVResult CQVTimer::GetFrameSeconds(CTimerNode* timer, float* seconds) {
    if (!timer || !seconds) {
        // The type is deduced from both arguments here. The integer getters name it, because a
        // plain 0 is an int and would conflict with the pointer's type.
        Put(seconds, 0.0f);
        return InvalidParams("CQVTimer::GetFrameSeconds");
    }
    *seconds = timer->GetFrameSeconds();
    return QV_OK;
}

QVResult CQVTimer::GetFrameMS(CTimerNode* timer, std::uint32_t* ms) {
    if (!timer || !ms) {
        Put<std::uint32_t>(ms, 0);
        return InvalidParams("CQVTimer::GetFrameMS");
    }
    *ms = timer->GetFrameMS();
    return QV_OK;
}

QVResult CQVTimer::GetTotalSeconds(CTimerNode* timer, double* seconds) {
    if (!timer || !seconds) {
        Put(seconds, 0.0);
        return InvalidParams("CQVTimer::GetTotalSeconds");
    }
    *seconds = timer->GetTotalSeconds();
    return QV_OK;
}

QVResult CQVTimer::GetTotalMS(CTimerNode* timer, std::uint32_t* ms) {
    if (!timer || !ms) {
        Put<std::uint32_t>(ms, 0);
        return InvalidParams("CQVTimer::GetTotalMS");
    }
    *ms = timer->GetTotalMS();
    return QV_OK;
}

QVResult CQVTimer::SetPaused(CTimerNode* timer, bool paused) {
    if (!timer) return InvalidParams("CQVTimer::SetPaused");
    timer->SetPaused(paused);
    return QV_OK;
}

QVResult CQVTimer::IsPaused(CTimerNode* timer, bool* paused) {
    if (!timer || !paused) {
        // A caller that ignores the error sees a running timer.
        Put(paused, false);
        return InvalidParams("CQVTimer::IsPaused");
    }
    *paused = timer->IsPaused();
    return QV_OK;
}
