// The timers of one side, client or server: its list of all timers, its
// root list and its main game timer. The client manager and the server
// manager each own one, advance it once a frame and hand it to their side's
// IQVTimer (timer_SetClientSide, timer_SetServerSide).
//
// Game time while the window is inactive: the client simply does not
// advance, so its roots take the whole gap at the first advance after the
// window is active again, bounded only by each timer's maximum step. The
// server is held instead: its last-advance time follows the clock, so its
// time stands still and never catches up.
#pragma once

#include <cstdint>

#include "core/timers/timer_tree.h"

class CTimerSide {
public:
    CTimerSide() = default;
    // Term, and no IQVTimer keeps pointing at this side.
    ~CTimerSide();
    CTimerSide(const CTimerSide&) = delete;
    CTimerSide& operator=(const CTimerSide&) = delete;

    // Empty lists with the last advance at nowMs, then the main game timer
    // created and made a root. False when the game timer cannot be made (the
    // lists are ready either way).
    bool Init(std::uint32_t nowMs);
    // Releases the game timer, detaches the roots and empties the list of all
    // timers; timers still held elsewhere stay allocated.
    void Term();

    CTimerTree& List() { return list_; }
    CTimerTree& Roots() { return roots_; }
    const CTimerTree& List() const { return list_; }
    const CTimerTree& Roots() const { return roots_; }
    // The main game timer (the side holds one reference), or null.
    CTimerNode* GetGameTimer() const { return gameTimer_; }
    // The time of the last advance (or hold), in ms.
    std::uint32_t GetTime() const { return roots_.GetLastTime(); }

    // The start of each frame: every timer's frame time back to 0.
    void BeginFrame() { list_.ClearFrameTimes(); }
    // The roots advance by nowMs minus the last advance; returns that delta.
    std::uint32_t AdvanceTo(std::uint32_t nowMs);
    // No time passes: the last advance moves to nowMs.
    void HoldAt(std::uint32_t nowMs) { roots_.SetLastTime(nowMs); }

    // The client's frame: BeginFrame and, only while the application is
    // active, AdvanceTo(os_GetTimeMS()). Returns the milliseconds advanced.
    std::uint32_t ClientFrame(bool appActive);
    // The server's frame: BeginFrame, then HoldAt(nowMs) when held (the
    // window is inactive), else AdvanceTo(nowMs).
    void ServerFrame(std::uint32_t nowMs, bool hold);

    // The saved timer block of a side: the list of all timers, the game timer
    // as a reference into it, then the references of the roots.
    bool SaveTimers(IOutStream& stream);
    // Reads such a block and, only when all of it is sound, replaces the
    // side's timers, roots and game timer with what it holds (the old game
    // timer released, the new one referenced). The loaded timers keep their
    // creation references until ReleaseRestored, so whoever restores objects
    // can take its own references first. False, with the side unchanged and
    // nothing read left allocated, for a damaged or truncated block or one
    // without a game timer.
    bool RestoreTimers(IInStream& stream);
    void ReleaseRestored() { list_.ReleaseList(); }

    // A timer block read aside: its timers hold their creation references
    // until it is committed to a side or destroyed, which undoes the read.
    struct Staged {
        CTimerTree list;
        CTimerTree roots;
        CTimerNode* game = nullptr;
    };
    // Reads a block as RestoreTimers does, leaving the side unchanged; false
    // for a damaged or truncated block or one without a game timer.
    static bool StageTimers(IInStream& stream, Staged& staged);
    // Replaces the side's timers, roots and game timer with the staged ones.
    void CommitTimers(Staged& staged);

private:
    CTimerTree list_;
    CTimerTree roots_;
    CTimerNode* gameTimer_ = nullptr;
};
