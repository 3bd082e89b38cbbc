// A list of timers of one side. Each side keeps two: the list of all timers
// (every timer it created, in creation order: cleared each frame and saved
// with a saved game) and the root list (the top-level timers it advances
// once a frame, with the time of the last advance).
//
// A list links either the timers' registry links (list of all timers:
// InitList, CreateTimer) or their tree links (root list: Init, AddTimer).
// Lists hold no references, except the creation references that LoadTimers
// keeps until ReleaseList. Main thread only.
//
// Saved block of a list of all timers, little-endian:
//   u32 count; count timer records (49 bytes each, see CTimerNode::Save);
//   then per timer in list order: u32 child count, that many i32 child indices.
// A timer reference is its i32 saved index (-1 for none); a reference list
// is a u32 count followed by that many saved indices.
#pragma once

#include <cstdint>

#include "core/timers/timer_node.h"

// Fewest bytes a saved timer takes: its record and its child count.
inline constexpr std::uint32_t kTimerMinSavedSize = kTimerRecordSize + 4;

class CTimerTree {
public:
    CTimerTree();
    // Gives back what a load still holds and unlinks every listed timer, so
    // no timer keeps a link into a list that is gone.
    ~CTimerTree();
    CTimerTree(const CTimerTree&) = delete;
    CTimerTree& operator=(const CTimerTree&) = delete;

    // Root list: empty, last advance at startMs.
    void Init(std::uint32_t startMs);
    // List of all timers: empty.
    void InitList();

    // A new timer appended to this list of all timers; null when none can be made.
    CTimerNode* CreateTimer();
    // Moves the timer from wherever it is attached to the front of this root list.
    void AddTimer(CTimerNode* timer);

    // Clears the frame time of every listed timer (each frame, before advancing).
    void ClearFrameTimes();
    // Updates every listed root by now - last as an unsigned 32-bit count (so
    // the wrap of the millisecond clock is harmless), then stores now.
    void Advance(std::uint32_t nowMs);
    // Updates every listed root (and through it its subtree) by the delta.
    void Update(std::uint32_t deltaMs);
    // Stores now as the last advance without advancing anything: the time
    // since then never reaches the timers.
    void SetLastTime(std::uint32_t nowMs) { lastMs_ = nowMs; }
    std::uint32_t GetLastTime() const { return lastMs_; }

    // Unlink every listed timer from this list (they stay allocated).
    // Timers leaving a list of all timers lose their saved index.
    void Term();
    void DetachAll() { Term(); }
    void UnlinkAll();

    std::uint32_t Count() const;
    bool IsEmpty() const { return !head_.IsLinked(); }
    CTimerNode* First() const { return head_.IsLinked() ? head_.next->timer : nullptr; }
    // The timer after `timer` in this list, or null.
    CTimerNode* Next(const CTimerNode* timer) const;

    // List of all timers: numbers every timer by its position and writes the
    // whole block; false when a write fails.
    bool SaveTimers(IOutStream& stream);
    // List of all timers: reads a block. On success the listed timers are
    // taken out of the list (they stay allocated for whoever holds them) and
    // the loaded ones take their place, each holding its creation reference
    // until ReleaseList; the children lists come back in their saved order.
    // False when the block is truncated or damaged (a count the stream cannot
    // hold, a bad record, a duplicate or negative saved index, a child index
    // of none, a child listed twice, a cycle, or no timer to be had): the list
    // is then left exactly as it was and nothing that was read stays allocated.
    bool LoadTimers(IInStream& stream);
    // Gives back the creation references a load still holds.
    void ReleaseList();
    // Moves every timer of `loaded` (a list of all timers, say one that
    // LoadTimers filled) into this list in place of the listed ones, with
    // the references its load still holds; `loaded` ends empty.
    void TakeOver(CTimerTree& loaded);

    // Root list: the references of the listed timers into `list`, the list of
    // all timers just saved. Timers that are not part of that list are left
    // out, since no load could find them.
    bool SaveRefList(IOutStream& stream, const CTimerTree& list) const;
    // Root list: reads a reference list against `list` and makes those timers
    // the listed ones, in their saved order (the previously listed ones are
    // detached). False, with nothing changed, when the list is truncated or
    // names none, a timer not in `list`, a timer twice or a timer that has a
    // parent.
    bool LoadRefList(IInStream& stream, const CTimerTree& list);

    // List of all timers: a reference to a listed timer (its saved index), or
    // -1 for null and for a timer not in this list.
    bool WriteTimerRef(IOutStream& stream, const CTimerNode* timer) const;
    // The listed timer a read reference names, without a reference of its
    // own; null for -1, a failed read or an index of no listed timer. `valid`
    // (when given) is false for the latter two.
    CTimerNode* ReadTimerRef(IInStream& stream, bool* valid = nullptr) const;
    // The listed timer with that saved index; null for -1 or when none has it.
    CTimerNode* FindBySavedIndex(std::int32_t index) const;

private:
    bool ReadBlock(IInStream& stream);
    void UnlinkListed(TimerLink* link);
    // Whether `timer` is listed here under its saved index.
    bool HoldsReference(const CTimerNode* timer) const;

    TimerLink head_;
    std::uint32_t lastMs_ = 0;
};
