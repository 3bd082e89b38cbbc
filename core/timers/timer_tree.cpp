/*
 * Implements one circular list class that serves both as the list of all timers and as the root
 * list, telling them apart by which link of a timer sits in the list. Saving numbers the timers in
 * savedIndex_, and references are written as those numbers, so SaveTimers has to run before
 * SaveRefList or WriteTimerRef. Loading builds and checks a block in a separate list, then splices
 * it in. walkMark_ is scratch shared by saving and loading, and each pass sets it back to 0 when
 * done.
 */
#include "core/timers/timer_tree.h"

#include <algorithm>

#include "core/base/record_array.h"
#include "core/timers/timer_fields.h"

namespace {

struct IndexedTimer {
    std::int32_t index;
    CTimerNode* timer;
};

// Saved index to timer, sorted, so that loading large blocks stays
// O(n log n) rather than a list walk per reference.
class CTimerIndex {
public:
    // False when memory runs out.
    bool Add(CTimerNode* timer) {
        entries_.SetGrowthStep(entries_.Count() + 8);  // grow geometrically
        return entries_.Append({timer->GetSavedIndex(), timer});
    }
    // False when two timers share an index.
    bool Sort() {
        IndexedTimer* begin = entries_.Data();
        IndexedTimer* end = begin + entries_.Count();
        std::sort(begin, end, [](const IndexedTimer& a, const IndexedTimer& b) { return a.index < b.index; });
        // Sorting puts equal indices side by side, so one pass finds them: 4, 1, 4 becomes 1, 4, 4
        // and is refused.
        return std::adjacent_find(begin, end, [](const IndexedTimer& a, const IndexedTimer& b) {
                   return a.index == b.index;
               }) == end;
    }
    // Works only after Sort. The search stops at the first entry not below the index, so a miss
    // still lands on a neighbour: 3 in {1, 4} lands on 4, and the equality test turns that into
    // null.
    CTimerNode* Find(std::int32_t index) const {
        const IndexedTimer* begin = entries_.Data();
        const IndexedTimer* end = begin + entries_.Count();
        const IndexedTimer* found = std::lower_bound(
            begin, end, index, [](const IndexedTimer& entry, std::int32_t value) { return entry.index < value; });
        return found != end && found->index == index ? found->timer : nullptr;
    }

private:
    CRecordArray<IndexedTimer> entries_;
};

}  // namespace

CTimerTree::CTimerTree() { head_.Reset(nullptr); }

CTimerTree::~CTimerTree() { UnlinkAll(); }

void CTimerTree::Init(std::uint32_t startMs) {
    Term();
    lastMs_ = startMs;
}

void CTimerTree::InitList() { UnlinkAll(); }

CTimerNode* CTimerTree::CreateTimer() {
    CTimerNode* timer = CTimerNode::Create();
    // In the circular list head_.prev is the last link, or the head itself when empty, so this
    // appends and keeps creation order.
    if (timer) timer->registryLink_.InsertAfter(head_.prev);
    return timer;
}

void CTimerTree::AddTimer(CTimerNode* timer) {
    if (!timer) return;
    // InsertAfter overwrites the links without mending the old neighbours, so the timer has to
    // leave its present list first.
    timer->Unlink();
    timer->treeLink_.InsertAfter(&head_);
}

void CTimerTree::ClearFrameTimes() {
    for (TimerLink* link = head_.next; link != &head_; link = link->next) link->timer->ClearFrameTime();
}

void CTimerTree::Advance(std::uint32_t nowMs) {
    // Unsigned subtraction survives the clock's wrap: from 0xFFFFFFF0 to 0x10 gives 0x20, or 32
    // ms.
    Update(nowMs - lastMs_);
    lastMs_ = nowMs;
}

void CTimerTree::Update(std::uint32_t deltaMs) {
    for (TimerLink* link = head_.next; link != &head_; link = link->next) link->timer->Update(deltaMs);
}

void CTimerTree::UnlinkListed(TimerLink* link) {
    CTimerNode* timer = link->timer;
    // The link's address shows which kind of list this is. Dropping the saved index keeps a timer
    // that left from being taken for one a saved block can name.
    if (link == &timer->registryLink_) {
        link->Unlink();
        timer->savedIndex_ = kTimerNoIndex;
    } else {
        timer->Unlink();
    }
}

void CTimerTree::Term() {
    while (head_.IsLinked()) UnlinkListed(head_.next);
}

void CTimerTree::UnlinkAll() {
    // Must come before Term: ReleaseList finds the held timers by walking the list, so once they
    // are unlinked their creation references could no longer be given back.
    ReleaseList();
    Term();
}

std::uint32_t CTimerTree::Count() const {
    std::uint32_t count = 0;
    for (const TimerLink* link = head_.next; link != &head_; link = link->next) ++count;
    return count;
}

CTimerNode* CTimerTree::Next(const CTimerNode* timer) const {
    if (!timer || !head_.IsLinked()) return nullptr;
    // The first listed timer decides for the whole list, which holds links of one kind only. The
    // timer passed in must be in this list, or the walk follows some other one.
    const bool registryList = head_.next == &head_.next->timer->registryLink_;
    const TimerLink* link = registryList ? &timer->registryLink_ : &timer->treeLink_;
    return link->next == &head_ ? nullptr : link->next->timer;
}

void CTimerTree::ReleaseList() {
    for (TimerLink* link = head_.next; link != &head_;) {
        TimerLink* const next = link->next;  // a release unlinks only this timer
        CTimerNode* const timer = link->timer;
        // Root lists never pass this test, so they release nothing. The flag is cleared before
        // Release, which may hand the timer back to the pool, and a second call then finds nothing
        // left to release.
        if (link == &timer->registryLink_ && timer->heldByLoad_) {
            timer->heldByLoad_ = 0;
            timer->Release();
        }
        link = next;
    }
}

void CTimerTree::TakeOver(CTimerTree& loaded) {
    // Taking over itself would empty the list before the splice.
    if (&loaded == this) return;
    UnlinkAll();
    if (!loaded.head_.IsLinked()) return;
    TimerLink* const first = loaded.head_.next;
    TimerLink* const last = loaded.head_.prev;
    // Resetting the source head leaves its destructor nothing to unlink. Only the two end links
    // pointed at that head, so redirecting them moves the whole chain. The last-advance time stays
    // this list's own.
    loaded.head_.Reset(nullptr);
    first->prev = &head_;
    last->next = &head_;
    head_.next = first;
    head_.prev = last;
}

bool CTimerTree::SaveTimers(IOutStream& stream) {
    std::uint32_t count = 0;
    for (TimerLink* link = head_.next; link != &head_; link = link->next) {
        // All indices are set in a pass of their own because a child can stand later in the list
        // than its parent.
        link->timer->savedIndex_ = static_cast<std::int32_t>(count++);
        link->timer->walkMark_ = 1;  // listed: its index is valid in this block
    }
    CTimerFieldWriter writer(stream);
    writer.U32(count);
    for (TimerLink* link = head_.next; link != &head_; link = link->next) link->timer->Save(writer);
    for (TimerLink* link = head_.next; link != &head_; link = link->next) {
        const CTimerNode* parent = link->timer;
        // A child from another list would name nothing in this block.
        std::uint32_t children = 0;
        for (const CTimerNode* child = parent->FirstChild(); child; child = child->NextSibling()) {
            // Marks are 1 or 0, so the sum counts listed children only: with three children, one
            // of them from another list, it writes 2 and then two indices.
            children += child->walkMark_;
        }
        writer.U32(children);
        for (const CTimerNode* child = parent->FirstChild(); child; child = child->NextSibling()) {
            if (child->walkMark_) writer.I32(child->savedIndex_);
        }
    }
    // A mark left at 1 would make LoadRefList see a timer as named twice.
    for (TimerLink* link = head_.next; link != &head_; link = link->next) link->timer->walkMark_ = 0;
    return !writer.Failed();
}

bool CTimerTree::ReadBlock(IInStream& stream) {
    CTimerFieldReader reader(stream);
    const std::uint32_t count = reader.U32();
    // Bounds the count by the bytes left before any timer is made: at 53 bytes each, 530 remaining
    // bytes allow at most 10 timers.
    if (reader.Failed() || count > reader.Remaining() / kTimerMinSavedSize) return false;

    CTimerIndex index;
    for (std::uint32_t i = 0; i < count; ++i) {
        CTimerNode* timer = CreateTimer();
        if (!timer) return false;
        // Set before Load, so that a failure further on still gives this reference back when the
        // list is destroyed.
        timer->heldByLoad_ = 1;
        if (!timer->Load(reader) || timer->savedIndex_ < 0 || !index.Add(timer)) return false;
    }
    if (!index.Sort()) return false;

    // Every timer has at most one parent, so the child entries of a sound
    // block add up to fewer than the timers.
    std::uint32_t childEntries = 0;
    for (TimerLink* link = head_.next; link != &head_; link = link->next) {
        CTimerNode* parent = link->timer;
        const std::uint32_t children = reader.U32();
        // childEntries never exceeds count, so the subtraction cannot wrap. With 3 timers and 2
        // entries used, a child count of 2 is refused because only 1 is left.
        if (reader.Failed() || children > count - childEntries) return false;
        childEntries += children;
        for (std::uint32_t k = 0; k < children; ++k) {
            CTimerNode* child = index.Find(reader.I32());
            // A parent already set means the child was listed before, under this parent or
            // another.
            if (reader.Failed() || !child || child->parent_) return false;
            child->treeLink_.InsertAfter(parent->children_.prev);  // keeps the saved order
            child->parent_ = parent;
        }
    }

    // With one parent each, the timers form a forest unless some walk up the
    // parent links comes back to where it started. Each timer is marked once.
    bool cycle = false;
    std::uint32_t stamp = 0;
    for (TimerLink* link = head_.next; link != &head_ && !cycle; link = link->next) {
        ++stamp;
        CTimerNode* walk = link->timer;
        while (walk && walk->walkMark_ == 0) {
            walk->walkMark_ = stamp;
            walk = walk->parent_;
        }
        // Meeting the current stamp means the walk closed on itself: if A and B are each other's
        // parent, walk 1 marks A, then B, and returns to A with mark 1. An older stamp means
        // joining a path already checked, and null means a root was reached.
        cycle = walk && walk->walkMark_ == stamp;
    }
    for (TimerLink* link = head_.next; link != &head_; link = link->next) link->timer->walkMark_ = 0;
    return !cycle;
}

bool CTimerTree::LoadTimers(IInStream& stream) {
    // Read into a list of its own: a failure then leaves this one untouched,
    // and the loaded list's destructor gives back what was made.
    CTimerTree loaded;
    if (!loaded.ReadBlock(stream)) return false;
    TakeOver(loaded);
    return true;
}

CTimerNode* CTimerTree::FindBySavedIndex(std::int32_t index) const {
    if (index == kTimerNoIndex) return nullptr;
    for (const TimerLink* link = head_.next; link != &head_; link = link->next) {
        if (link->timer->savedIndex_ == index) return link->timer;
    }
    return nullptr;
}

bool CTimerTree::HoldsReference(const CTimerNode* timer) const {
    // The pointer is compared as well because a timer of another list can carry the same index
    // number.
    return timer && timer->savedIndex_ != kTimerNoIndex && FindBySavedIndex(timer->savedIndex_) == timer;
}

bool CTimerTree::SaveRefList(IOutStream& stream, const CTimerTree& list) const {
    std::uint32_t count = 0;
    for (const TimerLink* link = head_.next; link != &head_; link = link->next) {
        // The same test is used for counting and for writing, so the count matches the indices
        // that follow.
        if (list.HoldsReference(link->timer)) ++count;
    }
    CTimerFieldWriter writer(stream);
    writer.U32(count);
    for (const TimerLink* link = head_.next; link != &head_; link = link->next) {
        if (list.HoldsReference(link->timer)) writer.I32(link->timer->savedIndex_);
    }
    return !writer.Failed();
}

bool CTimerTree::LoadRefList(IInStream& stream, const CTimerTree& list) {
    CTimerFieldReader reader(stream);
    const std::uint32_t count = reader.U32();
    // No timer may be named twice, so a sound list is never longer than the list it refers to.
    if (reader.Failed() || count > list.Count()) return false;

    CTimerIndex index;
    for (const TimerLink* link = list.head_.next; link != &list.head_; link = link->next) {
        // Timers without an index all share -1 and would fail the duplicate check in Sort.
        if (link->timer->savedIndex_ != kTimerNoIndex && !index.Add(link->timer)) return false;
    }
    if (!index.Sort()) return false;

    CRecordArray<CTimerNode*> timers;
    for (std::uint32_t k = 0; k < count; ++k) {
        CTimerNode* timer = index.Find(reader.I32());
        // A timer with a parent is refused because AddTimer would pull it out of its parent's
        // children.
        if (reader.Failed() || !timer || timer->parent_) return false;
        timers.SetGrowthStep(timers.Count() + 8);
        if (!timers.Append(timer)) return false;
    }
    bool twice = false;
    for (std::uint32_t k = 0; k < count; ++k) {
        // Tested before marking, so in 2, 5, 2 the third entry finds the mark of the first. The
        // marks are cleared before the result is acted on.
        twice = twice || timers[k]->walkMark_;
        timers[k]->walkMark_ = 1;
    }
    for (std::uint32_t k = 0; k < count; ++k) timers[k]->walkMark_ = 0;
    if (twice) return false;

    // The old roots are detached only here, after the last check that can fail.
    Term();
    // Each goes to the front, so the last one first gives the saved order.
    for (std::uint32_t k = count; k-- > 0;) AddTimer(timers[k]);
    return true;
}

bool CTimerTree::WriteTimerRef(IOutStream& stream, const CTimerNode* timer) const {
    CTimerFieldWriter writer(stream);
    writer.I32(HoldsReference(timer) ? timer->savedIndex_ : kTimerNoIndex);
    return !writer.Failed();
}

CTimerNode* CTimerTree::ReadTimerRef(IInStream& stream, bool* valid) const {
    CTimerFieldReader reader(stream);
    const std::int32_t index = reader.I32();
    CTimerNode* timer = reader.Failed() ? nullptr : FindBySavedIndex(index);
    // A read -1 is valid although the timer is null, which lets callers tell a saved "none" from
    // an index that no listed timer has.
    if (valid) *valid = !reader.Failed() && (timer || index == kTimerNoIndex);
    return timer;
}
