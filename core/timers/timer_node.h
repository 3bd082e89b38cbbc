// One timer of a side's timer tree. A timer scales the milliseconds it is
// given, clamps them to its step range, can be paused, and hands its scaled
// time on to its children. Objects run on timers, so a timer decides how
// fast its objects live.
//
// Timers come from one fixed-size pool and are reference-counted; the last
// Release gives the timer back. Main thread only.
#pragma once

#include <cstdint>

#include "qv_stream.h"

class CTimerNode;
class CLEFieldReader;
class CLEFieldWriter;
using CTimerFieldReader = CLEFieldReader;
using CTimerFieldWriter = CLEFieldWriter;

// A node of an intrusive timer list. A lone node points at itself; a list
// head is a node without a timer.
struct TimerLink {
    TimerLink* prev;
    TimerLink* next;
    CTimerNode* timer;

    void Reset(CTimerNode* owner) {
        prev = next = this;
        timer = owner;
    }
    bool IsLinked() const { return next != this; }
    void Unlink() {
        prev->next = next;
        next->prev = prev;
        prev = next = this;
    }
    // Links this node right after `position` (after a head: at the front).
    void InsertAfter(TimerLink* position) {
        prev = position;
        next = position->next;
        position->next->prev = this;
        position->next = this;
    }
};

// The saved record of one timer: eleven fields, 4+4+4+4+8+8+4+4+4+4+1 bytes.
inline constexpr std::uint32_t kTimerRecordSize = 49;
// Largest numerator and denominator of a time scale.
inline constexpr std::uint32_t kTimerScaleMax = 65535;
inline constexpr std::uint32_t kTimerNoMaxStep = 0xFFFFFFFFu;
inline constexpr std::int32_t kTimerNoIndex = -1;

class CTimerNode {
public:
    CTimerNode(const CTimerNode&) = delete;
    CTimerNode& operator=(const CTimerNode&) = delete;

    // A timer from the pool with the initial values and one reference,
    // attached nowhere; null when the pool has none.
    static CTimerNode* Create();

    void AddRef() { ++refCount_; }
    // Gives the timer back to the pool when the last reference goes.
    void Release();
    // Unlinks the timer from its parent or root list, from its list of all
    // timers and from each of its children (left attached nowhere), then gives
    // it back to the pool, whatever its reference count.
    void FreeToPool();

    // Moves the child from wherever it is attached to the front of this
    // timer's children. Refused (false, nothing changed) for a null child and
    // for a child that is this timer or one of its ancestors, which would
    // link the tree into a cycle.
    bool AttachChild(CTimerNode* child);
    // Unlinks the timer from its parent or root list: nobody advances it.
    void Unlink();

    // numerator = min(n, 65535); denominator = 1 for 0, else min(d, 65535).
    void SetTimeScale(std::uint32_t numerator, std::uint32_t denominator);
    // The smaller value is the minimum step, the larger the maximum (ms).
    void SetStepLimits(std::uint32_t a, std::uint32_t b);
    void SetPaused(bool paused) { paused_ = paused ? 1 : 0; }
    void ClearFrameTime();
    void ResetTime();

    // Advances this timer by deltaMs and its children, their children and so
    // on by what each parent passes on: its scaled delta clamped to its step
    // range, fraction included. Walks the subtree without recursion, so the
    // depth of the tree does not matter.
    void Update(double deltaMs);

    // The eleven record fields, little-endian. Load reads a whole record and
    // changes nothing when it fails or breaks a timer's rules (a scale out of
    // range, a minimum above the maximum, a carry outside [0, 1)).
    bool Save(CTimerFieldWriter& writer) const;
    bool Load(CTimerFieldReader& reader);
    bool Save(IOutStream& stream) const;
    bool Load(IInStream& stream);

    std::uint32_t GetFrameMS() const { return frameMs_; }
    float GetFrameSeconds() const { return frameSeconds_; }
    std::uint32_t GetTotalMS() const { return totalMs_; }
    double GetTotalSeconds() const { return totalSeconds_; }
    double GetCarry() const { return carry_; }
    std::uint32_t GetScaleNumerator() const { return scaleNumerator_; }
    std::uint32_t GetScaleDenominator() const { return scaleDenominator_; }
    std::uint32_t GetMinStep() const { return minStep_; }
    std::uint32_t GetMaxStep() const { return maxStep_; }
    bool IsPaused() const { return paused_ != 0; }
    std::int32_t GetRefCount() const { return refCount_; }
    std::int32_t GetSavedIndex() const { return savedIndex_; }

    // The timer this one is a child of; null for a root or a detached timer.
    CTimerNode* GetParent() const { return parent_; }
    // True while the timer is in a children list or a root list.
    bool IsAttached() const { return treeLink_.IsLinked(); }
    // Children in list order (newest first): FirstChild, then NextSibling
    // until null.
    CTimerNode* FirstChild() const;
    CTimerNode* NextSibling() const;

private:
    friend class CTimerTree;

    CTimerNode();
    ~CTimerNode() = default;

    // This timer's own frame from the delta it receives; returns what its
    // children receive.
    double Step(double deltaMs);

    TimerLink treeLink_;      // in the parent's children or a root list
    TimerLink children_;      // head of the children list
    TimerLink registryLink_;  // in the side's list of all timers
    std::int32_t savedIndex_ = kTimerNoIndex;
    std::int32_t refCount_ = 1;
    std::uint32_t frameMs_ = 0;
    float frameSeconds_ = 0.0f;
    std::uint32_t totalMs_ = 0;
    double totalSeconds_ = 0.0;
    double carry_ = 0.0;  // the part of a millisecond not yet counted
    std::uint32_t scaleNumerator_ = 1;
    std::uint32_t scaleDenominator_ = 1;
    std::uint32_t minStep_ = 0;
    std::uint32_t maxStep_ = kTimerNoMaxStep;
    std::uint8_t paused_ = 0;
    // Whether a load of the list of all timers still holds the creation
    // reference (given back by CTimerTree::ReleaseList).
    std::uint8_t heldByLoad_ = 0;
    // Kept so that attaching can refuse cycles and walks need no stack.
    CTimerNode* parent_ = nullptr;
    // What the children receive in the current update walk.
    double childDelta_ = 0.0;
    // Scratch mark of the list checks while loading.
    std::uint32_t walkMark_ = 0;
};

// Timers taken from the pool and not yet given back.
std::uint32_t timer_CountLive();
