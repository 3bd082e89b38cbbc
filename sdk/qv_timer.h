// The timer interface offered to the game modules: "IQVTimer.Client" works
// on the client's timers, "IQVTimer.Server" on the server's (both version 0).
//
// Timers are opaque to the game. Timers handed out by CreateTimer,
// GetGameTimer and GetObjectTimer carry a reference that the game gives back
// with ReleaseTimer. Every operation given a null timer, object or output
// returns QV_INVALIDPARAMS; getters then write their defaults to the outputs
// they were given.
#pragma once

#include <cstdint>

#include "qv_registry.h"
#include "qv_result.h"

class CTimerNode;
class CQVObject;

inline constexpr const char* kTimerClientName = "IQVTimer.Client";
inline constexpr const char* kTimerServerName = "IQVTimer.Server";
inline constexpr std::uint32_t kTimerVersion = 0;

class IQVTimer : public IQVInterface {
public:
    // Slot 0 is the class name (GetClassName, inherited); GetName is the
    // same text under this interface's own name for it.
    const char* GetName() const { return GetClassName(); }

    // A new timer in the side's list of all timers, attached nowhere (so it
    // does not advance) until the game attaches it; null when none can be made.
    virtual CTimerNode* CreateTimer() = 0;                                    // 2
    virtual QVResult AddRefTimer(CTimerNode* timer) = 0;                      // 3
    virtual QVResult ReleaseTimer(CTimerNode* timer) = 0;                     // 4
    // Moves the child to the front of the parent's children. Refused with
    // QV_INVALIDPARAMS when the child is the parent or one of its ancestors.
    virtual QVResult AttachTimer(CTimerNode* parent, CTimerNode* child) = 0;  // 5
    // Unlinks the timer from its parent or the root list: nobody advances it.
    virtual QVResult DetachTimer(CTimerNode* timer) = 0;                      // 6
    // Moves the timer to the front of the side's root timers.
    virtual QVResult AddRootTimer(CTimerNode* timer) = 0;                     // 7
    // The side's main game timer, with a reference; null when there is none.
    virtual CTimerNode* GetGameTimer() = 0;                                   // 8
    // Nothing when the object already runs on that timer; otherwise the old
    // timer is released and the new one kept with a reference (null clears).
    virtual QVResult SetObjectTimer(CQVObject* object, CTimerNode* timer) = 0;  // 9
    // The object's timer with a reference; null for a null object or none.
    virtual CTimerNode* GetObjectTimer(CQVObject* object) = 0;               // 10
    // The numerator is kept at most 65535; the denominator 1 to 65535, 0 giving 1.
    virtual QVResult SetTimeScale(CTimerNode* timer, std::uint32_t numerator,
                                  std::uint32_t denominator) = 0;             // 11
    // Defaults 0 and 1.
    virtual QVResult GetTimeScale(CTimerNode* timer, std::uint32_t* numerator,
                                  std::uint32_t* denominator) = 0;            // 12
    // The smaller value becomes the minimum step, the larger the maximum (ms).
    virtual QVResult SetStepLimits(CTimerNode* timer, std::uint32_t a, std::uint32_t b) = 0;  // 13
    // Defaults 0 and 0.
    virtual QVResult GetStepLimits(CTimerNode* timer, std::uint32_t* minimum,
                                   std::uint32_t* maximum) = 0;               // 14
    // This frame's time and the total time; defaults 0.
    virtual QVResult GetFrameSeconds(CTimerNode* timer, float* seconds) = 0;      // 15
    virtual QVResult GetFrameMS(CTimerNode* timer, std::uint32_t* ms) = 0;        // 16
    virtual QVResult GetTotalSeconds(CTimerNode* timer, double* seconds) = 0;     // 17
    virtual QVResult GetTotalMS(CTimerNode* timer, std::uint32_t* ms) = 0;        // 18
    virtual QVResult SetPaused(CTimerNode* timer, bool paused) = 0;               // 19
    // Default false.
    virtual QVResult IsPaused(CTimerNode* timer, bool* paused) = 0;               // 20

protected:
    ~IQVTimer() = default;
};
