/*
 * Runs one side's clock: a frame clears the frame times of all listed timers, then the roots
 * advance and pass time down to their children. Saving numbers the timers first, because the game
 * timer and root references are written as those numbers; loading reads the same order into staged
 * lists and swaps them in at the end.
 */
#include "core/timers/timer_side.h"

#include "core/os/os_time.h"
#include "core/timers/timer_interface.h"

CTimerSide::~CTimerSide() {
    timer_UnbindSide(this);
    Term();
}

bool CTimerSide::Init(std::uint32_t nowMs) {
    Term();
    list_.InitList();
    roots_.Init(nowMs);
    // The side keeps the creation reference as its own; the lists hold none for it.
    gameTimer_ = list_.CreateTimer();
    if (!gameTimer_) return false;
    roots_.AddTimer(gameTimer_);
    return true;
}

void CTimerSide::Term() {
    if (gameTimer_) {
        gameTimer_->Release();
        gameTimer_ = nullptr;
    }
    roots_.Term();
    list_.UnlinkAll();
}

std::uint32_t CTimerSide::AdvanceTo(std::uint32_t nowMs) {
    // Taken first, since Advance overwrites the last time.
    const std::uint32_t delta = nowMs - roots_.GetLastTime();
    roots_.Advance(nowMs);
    return delta;
}

std::uint32_t CTimerSide::ClientFrame(bool appActive) {
    BeginFrame();
    return appActive ? AdvanceTo(os_GetTimeMS()) : 0;
}

void CTimerSide::ServerFrame(std::uint32_t nowMs, bool hold) {
    BeginFrame();
    if (hold) {
        HoldAt(nowMs);
    } else {
        AdvanceTo(nowMs);
    }
}

bool CTimerSide::SaveTimers(IOutStream& stream) {
    return list_.SaveTimers(stream) && list_.WriteTimerRef(stream, gameTimer_) && roots_.SaveRefList(stream, list_);
}

bool CTimerSide::StageTimers(IInStream& stream, Staged& staged) {
    // Everything is read into lists of its own first; when any part fails
    // their destructors undo it and the side's own lists are untouched.
    if (!staged.list.LoadTimers(stream)) return false;
    bool valid = false;
    staged.game = staged.list.ReadTimerRef(stream, &valid);
    // A saved -1 reads as valid with a null timer, so the second test is what refuses it.
    if (!valid || !staged.game) return false;
    return staged.roots.LoadRefList(stream, staged.list);
}

void CTimerSide::CommitTimers(Staged& staged) {
    // Needs a non-null staged game timer, as StageTimers ensures. This reference outlives the
    // creation reference that ReleaseRestored gives back.
    staged.game->AddRef();
    if (gameTimer_) gameTimer_->Release();
    gameTimer_ = staged.game;
    staged.game = nullptr;
    list_.TakeOver(staged.list);
    roots_.TakeOver(staged.roots);
}

bool CTimerSide::RestoreTimers(IInStream& stream) {
    Staged staged;
    if (!StageTimers(stream, staged)) return false;
    CommitTimers(staged);
    return true;
}
