// The engine's implementations of IQVTimer: CQVTimerClient, registered as
// "IQVTimer.Client", and CQVTimerServer, registered as "IQVTimer.Server".
// Both are static objects working on the timers of the side bound to them;
// the client and server managers bind their CTimerSide at start-up and
// unbind it when they end. The object operations reach an object's timer
// field through the accessor the object code installs.
#pragma once

#include "qv_timer.h"

class CTimerSide;

// The address of the object's timer field (a timer with one reference, or null).
using TimerObjectSlotFn = CTimerNode** (*)(CQVObject* object);

class CQVTimer : public IQVTimer {
public:
    constexpr CQVTimer() = default;

    const char* GetClassName() const override { return "CQVTimer"; }

    CTimerNode* CreateTimer() override;
    QVResult AddRefTimer(CTimerNode* timer) override;
    QVResult ReleaseTimer(CTimerNode* timer) override;
    QVResult AttachTimer(CTimerNode* parent, CTimerNode* child) override;
    QVResult DetachTimer(CTimerNode* timer) override;
    QVResult AddRootTimer(CTimerNode* timer) override;
    CTimerNode* GetGameTimer() override;
    QVResult SetObjectTimer(CQVObject* object, CTimerNode* timer) override;
    CTimerNode* GetObjectTimer(CQVObject* object) override;
    QVResult SetTimeScale(CTimerNode* timer, std::uint32_t numerator, std::uint32_t denominator) override;
    QVResult GetTimeScale(CTimerNode* timer, std::uint32_t* numerator, std::uint32_t* denominator) override;
    QVResult SetStepLimits(CTimerNode* timer, std::uint32_t a, std::uint32_t b) override;
    QVResult GetStepLimits(CTimerNode* timer, std::uint32_t* minimum, std::uint32_t* maximum) override;
    QVResult GetFrameSeconds(CTimerNode* timer, float* seconds) override;
    QVResult GetFrameMS(CTimerNode* timer, std::uint32_t* ms) override;
    QVResult GetTotalSeconds(CTimerNode* timer, double* seconds) override;
    QVResult GetTotalMS(CTimerNode* timer, std::uint32_t* ms) override;
    QVResult SetPaused(CTimerNode* timer, bool paused) override;
    QVResult IsPaused(CTimerNode* timer, bool* paused) override;

    void Bind(CTimerSide* side) { side_ = side; }
    CTimerSide* GetSide() const { return side_; }

protected:
    ~CQVTimer() = default;

private:
    CTimerSide* side_ = nullptr;
};

class CQVTimerClient final : public CQVTimer {
public:
    constexpr CQVTimerClient() = default;
    const char* GetClassName() const override { return "CQVTimerClient"; }
};

class CQVTimerServer final : public CQVTimer {
public:
    constexpr CQVTimerServer() = default;
    const char* GetClassName() const override { return "CQVTimerServer"; }
};

CQVTimerClient& timer_GetClientInterface();
CQVTimerServer& timer_GetServerInterface();
// The side whose timers "IQVTimer.Client" / "IQVTimer.Server" work on (null
// unbinds). Without a side, CreateTimer and GetGameTimer give null and
// AddRootTimer gives QV_NOTINITIALIZED.
void timer_SetClientSide(CTimerSide* side);
void timer_SetServerSide(CTimerSide* side);
// Unbinds the side from whichever interface works on it.
void timer_UnbindSide(const CTimerSide* side);
// Installed by the object code; without it the object operations give
// QV_NOTINITIALIZED.
void timer_SetObjectTimerSlot(TimerObjectSlotFn slot);
