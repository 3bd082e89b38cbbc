/*
 * Stores text lines in a ring of slots and walks them by age. first_ is the slot of the oldest
 * entry and end_ the free slot that Add fills next; one slot stays free so that a full ring can be
 * told from an empty one. Entry indexes become slots through Wrap, while the walk's cursor is
 * itself a slot that EntryOfSlot checks before it is used.
 */
#include "core/console/console_ring.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "core/base/strings.h"
#include "core/base/text_chars.h"
#include "core/memory/mem.h"

namespace {

// Duplicates are compared over this many characters.
constexpr std::size_t kCompareChars = 256;

bool EqualNoCase(const char* a, const char* b) {
    for (std::size_t i = 0; i < kCompareChars; ++i) {
        if (txt_AsciiUpper(a[i]) != txt_AsciiUpper(b[i])) return false;
        // Reached only when both characters match, so a zero here ends both texts at once.
        if (!a[i]) return true;
    }
    return true;
}

}  // namespace

CConsoleRing::~CConsoleRing() { SetCapacity(0); }

std::int32_t CConsoleRing::Wrap(std::int64_t slot) const {
    const std::int64_t count = slotCount_;
    // The added count lifts a negative remainder: with 5 slots, -1 gives -1 + 5 = 4. There must be
    // slots, since a count of zero cannot divide, so callers check that first.
    return static_cast<std::int32_t>(((slot % count) + count) % count);
}

std::int32_t CConsoleRing::GetCount() const {
    if (slotCount_ == 0) return 0;
    // With 5 slots, first_ 3 and end_ 1, the difference -2 wraps to 3 entries, in slots 3, 4 and
    // 0.
    return Wrap(static_cast<std::int64_t>(end_) - first_);
}

std::int32_t CConsoleRing::EntryOfSlot(std::int32_t slot) const {
    if (slotCount_ == 0 || slot < 0 || slot >= slotCount_) return -1;
    const std::int32_t index = Wrap(static_cast<std::int64_t>(slot) - first_);
    // The free slot at end_ gives an index equal to the count and is turned away here.
    return index < GetCount() ? index : -1;
}

const char* CConsoleRing::GetEntry(std::int32_t index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return slots_[Wrap(static_cast<std::int64_t>(first_) + index)].text;
}

bool CConsoleRing::SetCapacity(std::int32_t n) {
    if (n < 0) return false;
    ConsoleLine* fresh = nullptr;
    std::int32_t kept = 0;
    if (n > 0) {
        // n + 1 slots, counted wide: a capacity near the 32-bit limit must
        // not wrap into a small block.
        const std::uint64_t slotCount = static_cast<std::uint64_t>(n) + 1;
        const std::uint64_t bytes = slotCount * sizeof(ConsoleLine);
        if (slotCount > static_cast<std::uint64_t>(INT32_MAX) || bytes / sizeof(ConsoleLine) != slotCount ||
            bytes > SIZE_MAX) {
            return false;
        }
        fresh = static_cast<ConsoleLine*>(mem_Alloc(static_cast<std::size_t>(bytes)));
        if (!fresh) return false;
        for (std::uint64_t i = 0; i < slotCount; ++i) new (&fresh[i]) ConsoleLine();
        const std::int32_t count = GetCount();
        kept = count < n ? count : n;
        for (std::int32_t i = 0; i < kept; ++i) {
            // Skips the oldest entries that no longer fit: with 5 entries and n = 3, copying
            // starts at entry 2. The old slots are read here, so they are freed only afterwards.
            fresh[i] = slots_[Wrap(static_cast<std::int64_t>(first_) + (count - kept) + i)];
        }
    }
    mem_Free(slots_);
    slots_ = fresh;
    slotCount_ = n > 0 ? n + 1 : 0;
    first_ = 0;
    end_ = kept;
    // Slot numbers of the old block mean nothing in the new one; slot 0 now holds the oldest
    // entry, if there is one.
    cursor_ = 0;
    return true;
}

void CConsoleRing::Add(const char* text, bool removeDuplicates) {
    if (slotCount_ == 0) return;
    if (!text) text = "";
    if (removeDuplicates) RemoveMatching(text);
    ConsoleLine& line = slots_[end_];
    SafeStrcpy(line.text, text, sizeof(line.text));
    end_ = Wrap(static_cast<std::int64_t>(end_) + 1);
    // Equal ends would read as empty, so the oldest entry gives way. With 3 slots, first_ 0 and
    // end_ 2, an add moves end_ to 0 and first_ to 1, leaving 2 entries.
    if (end_ == first_) first_ = Wrap(static_cast<std::int64_t>(first_) + 1);
}

void CConsoleRing::RemoveAt(std::int32_t index) {
    const std::int32_t count = GetCount();
    if (index < 0 || index >= count) return;
    for (std::int32_t i = index; i + 1 < count; ++i) {
        slots_[Wrap(static_cast<std::int64_t>(first_) + i)] = slots_[Wrap(static_cast<std::int64_t>(first_) + i + 1)];
    }
    end_ = Wrap(static_cast<std::int64_t>(end_) - 1);
}

void CConsoleRing::RemoveMatching(const char* text) {
    if (!text) return;
    // Runs from the newest down: RemoveAt moves only entries above i, which have been tested
    // already, so none is skipped.
    for (std::int32_t i = GetCount() - 1; i >= 0; --i) {
        if (EqualNoCase(GetEntry(i), text)) RemoveAt(i);
    }
}

bool CConsoleRing::First() {
    if (GetCount() == 0) return false;
    cursor_ = first_;
    return true;
}

bool CConsoleRing::Last() {
    if (GetCount() == 0) return false;
    cursor_ = Wrap(static_cast<std::int64_t>(end_) - 1);
    return true;
}

bool CConsoleRing::Next() {
    const std::int32_t index = EntryOfSlot(cursor_);
    // At the newest entry the cursor stays where it is, so Current still gives that entry after a
    // failed step.
    if (index < 0 || index + 1 >= GetCount()) return false;
    cursor_ = Wrap(static_cast<std::int64_t>(cursor_) + 1);
    return true;
}

bool CConsoleRing::Prev() {
    const std::int32_t index = EntryOfSlot(cursor_);
    if (index <= 0) return false;
    cursor_ = Wrap(static_cast<std::int64_t>(cursor_) - 1);
    return true;
}

const char* CConsoleRing::Current() { return EntryOfSlot(cursor_) < 0 ? nullptr : slots_[cursor_].text; }
