/*
 * Implements a reference-counted timer that lives in a memory pool and can be linked into a tree.
 * An update walks the tree from the top: each timer scales and clamps the time it receives, keeps
 * whole milliseconds for itself, and hands the unrounded amount to its children. The fraction left
 * over is carried into the next step, so slow scales lose no time to rounding. Saving and loading
 * cover a timer's own values but not its place in the tree.
 */
#include "core/timers/timer_node.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/memory/mem.h"
#include "core/timers/timer_fields.h"

namespace {

constexpr std::uint32_t kTimersPerBlock = 8;

// The pool is made on first use, so no start-up order matters. At exit it
// is released only when no timer is left; a timer still held then (by a
// static owner destroyed later) keeps the pool to the very end.
IQVMemoryPool* g_timerPool = nullptr;
// Keeps TimerPool from making a second pool once the first was released at exit; Create then
// returns null.
bool g_timerPoolReleased = false;

struct TimerPoolRelease {
    ~TimerPoolRelease() {
        if (g_timerPool && g_timerPool->GetInUseCount() == 0) {
            g_timerPool->Release();
            g_timerPool = nullptr;
            g_timerPoolReleased = true;
        }
    }
};

IQVMemoryPool* TimerPool() {
    if (!g_timerPool && !g_timerPoolReleased) {
        g_timerPool = mem_CreatePoolFor<CTimerNode>(kTimersPerBlock);
        // Being local, it is built only once a pool has been asked for; its destructor copes with
        // a pool that could not be made.
        static TimerPoolRelease release;
    }
    return g_timerPool;
}

}  // namespace

std::uint32_t timer_CountLive() { return g_timerPool ? g_timerPool->GetInUseCount() : 0; }

CTimerNode::CTimerNode() {
    treeLink_.Reset(this);
    // The head of the child list belongs to no timer, so code walking the list must stop before
    // reading a timer from it.
    children_.Reset(nullptr);
    registryLink_.Reset(this);
}

CTimerNode* CTimerNode::Create() {
    IQVMemoryPool* pool = TimerPool();
    if (!pool) return nullptr;
    void* element = pool->Take();
    if (!element) return nullptr;
    // The pool hands out raw storage, so the object is constructed in place, and FreeToPool calls
    // the destructor by hand.
    return new (element) CTimerNode();
}

void CTimerNode::Release() {
    if (--refCount_ == 0) FreeToPool();
}

void CTimerNode::FreeToPool() {
    // All links must go before the storage returns to the pool, or neighbours would point into a
    // freed element. Children are detached, not freed, since their own references decide how long
    // they live.
    Unlink();
    registryLink_.Unlink();
    while (children_.IsLinked()) children_.next->timer->Unlink();
    this->~CTimerNode();
    // A timer exists only after the pool gave it out, and the pool outlives
    // every timer.
    g_timerPool->Give(this);
}

bool CTimerNode::AttachChild(CTimerNode* child) {
    if (!child) return false;
    // Walks from this timer up to the top. Meeting the child on the way means the link would close
    // a loop, and the climb in Update would never end.
    for (const CTimerNode* ancestor = this; ancestor; ancestor = ancestor->parent_) {
        if (ancestor == child) return false;
    }
    // The child leaves its old parent first, as one link can sit in only one list. It goes in at
    // the front, so the newest child is visited first.
    child->Unlink();
    child->treeLink_.InsertAfter(&children_);
    child->parent_ = this;
    return true;
}

void CTimerNode::Unlink() {
    treeLink_.Unlink();
    parent_ = nullptr;
}

void CTimerNode::SetTimeScale(std::uint32_t numerator, std::uint32_t denominator) {
    scaleNumerator_ = std::min(numerator, kTimerScaleMax);
    // A zero denominator would make Step divide by zero. A zero numerator is allowed and stops the
    // scaled time.
    scaleDenominator_ = denominator == 0 ? 1 : std::min(denominator, kTimerScaleMax);
}

void CTimerNode::SetStepLimits(std::uint32_t a, std::uint32_t b) {
    minStep_ = std::min(a, b);
    maxStep_ = std::max(a, b);
}

void CTimerNode::ClearFrameTime() {
    frameMs_ = 0;
    frameSeconds_ = 0.0f;
}

void CTimerNode::ResetTime() {
    totalMs_ = 0;
    totalSeconds_ = 0.0;
}

CTimerNode* CTimerNode::FirstChild() const { return children_.IsLinked() ? children_.next->timer : nullptr; }

CTimerNode* CTimerNode::NextSibling() const {
    // The list is circular: after the last child comes the parent's list head, which is not a
    // timer.
    if (!parent_ || treeLink_.next == &parent_->children_) return nullptr;
    return treeLink_.next->timer;
}

double CTimerNode::Step(double deltaMs) {
    // The cast avoids integer division, which would turn 1/2 into 0. Pausing makes the scale 0,
    // but the step limits below still apply.
    const double scale = paused_ ? 0.0 : static_cast<double>(scaleNumerator_) / scaleDenominator_;
    const double scaled = scale * deltaMs;

    double passed = scaled;
    if (passed < minStep_) passed = minStep_;
    if (passed > maxStep_) passed = maxStep_;

    // The carry follows the unclamped delta. A total at or above the maximum
    // step ends as the maximum with no carry; deciding that before the
    // conversion keeps a long gap at a large scale (beyond 32 bits) defined.
    double total = scaled + carry_;
    // Written as a negation so that a NaN becomes 0 as well as a negative total.
    if (!(total >= 0.0)) total = 0.0;
    if (total >= static_cast<double>(maxStep_)) {
        frameMs_ = maxStep_;
        carry_ = 0.0;
    } else {
        frameMs_ = static_cast<std::uint32_t>(total);
        carry_ = total - frameMs_;
        // Raising the frame to the minimum drops the carry: with a minimum of 10, a total of 4.7
        // gives a frame of 10 and nothing left over.
        if (frameMs_ < minStep_) {
            frameMs_ = minStep_;
            carry_ = 0.0;
        }
    }

    totalMs_ += frameMs_;
    // Recomputed from the whole milliseconds, so floating-point error does not build up from frame
    // to frame.
    totalSeconds_ = totalMs_ * 0.001;
    frameSeconds_ = static_cast<float>(frameMs_) * 0.001f;
    return passed;
}

// Visits parents before their children in a loop without recursion, so a deep tree costs no stack.
// childDelta_ remembers what each timer passes down until its last child was visited.
void CTimerNode::Update(double deltaMs) {
    CTimerNode* node = this;
    double delta = deltaMs;
    for (;;) {
        node->childDelta_ = node->Step(delta);
        if (CTimerNode* child = node->FirstChild()) {
            delta = node->childDelta_;
            node = child;
            continue;
        }
        // Climb until a timer with a sibling still to visit.
        for (;;) {
            // Tested before looking for a sibling, so the timers beside the starting one are left
            // alone.
            if (node == this) return;
            if (CTimerNode* sibling = node->NextSibling()) {
                // A sibling gets the parent's output, not the time of the child visited just
                // before it.
                delta = node->parent_->childDelta_;
                node = sibling;
                break;
            }
            node = node->parent_;
        }
    }
}

// The field order is the saved format; Load reads the same fields in the same order, so both must
// change together.
bool CTimerNode::Save(CTimerFieldWriter& writer) const {
    writer.I32(savedIndex_);
    writer.U32(frameMs_);
    writer.F32(frameSeconds_);
    writer.U32(totalMs_);
    writer.F64(totalSeconds_);
    writer.F64(carry_);
    writer.U32(scaleNumerator_);
    writer.U32(scaleDenominator_);
    writer.U32(minStep_);
    writer.U32(maxStep_);
    writer.U8(paused_);
    return !writer.Failed();
}

// Reads everything into locals and checks it before touching a member, so a short or invalid block
// leaves the timer unchanged.
bool CTimerNode::Load(CTimerFieldReader& reader) {
    const std::int32_t savedIndex = reader.I32();
    const std::uint32_t frameMs = reader.U32();
    const float frameSeconds = reader.F32();
    const std::uint32_t totalMs = reader.U32();
    const double totalSeconds = reader.F64();
    const double carry = reader.F64();
    const std::uint32_t numerator = reader.U32();
    const std::uint32_t denominator = reader.U32();
    const std::uint32_t minStep = reader.U32();
    const std::uint32_t maxStep = reader.U32();
    const std::uint8_t paused = reader.U8();
    if (reader.Failed()) return false;
    // These are the bounds SetTimeScale enforces, so loaded values cannot bring in a scale that
    // Step could not divide.
    if (numerator > kTimerScaleMax || denominator == 0 || denominator > kTimerScaleMax) return false;
    if (minStep > maxStep || paused > 1) return false;
    // Step leaves a carry from 0 up to but not including 1. The negated form also refuses NaN.
    if (!(carry >= 0.0 && carry < 1.0)) return false;

    savedIndex_ = savedIndex;
    frameMs_ = frameMs;
    frameSeconds_ = frameSeconds;
    totalMs_ = totalMs;
    totalSeconds_ = totalSeconds;
    carry_ = carry;
    scaleNumerator_ = numerator;
    scaleDenominator_ = denominator;
    minStep_ = minStep;
    maxStep_ = maxStep;
    paused_ = paused;
    return true;
}

bool CTimerNode::Save(IOutStream& stream) const {
    CTimerFieldWriter writer(stream);
    return Save(writer);
}

bool CTimerNode::Load(IInStream& stream) {
    CTimerFieldReader reader(stream);
    return Load(reader);
}
