// The console's history: a ring of lines, oldest to newest. A ring of n
// slots holds at most n - 1 entries; it is empty when first equals end.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/console/console_names.h"
#include "core/console/console_print.h"

class CConsoleRing final : public IConsoleNameIterator {
public:
    CConsoleRing() = default;
    ~CConsoleRing() override;

    // Room for n entries (n + 1 slots), keeping the newest n in order; 0
    // frees the storage. False, with the ring as it was, when n is negative
    // or the slots cannot be had.
    bool SetCapacity(std::int32_t n);
    // Nothing without slots. With removeDuplicates every entry equal to the
    // text (any case, over 256 characters) goes first. The text (255
    // characters at most) becomes the newest entry; a full ring drops its
    // oldest.
    void Add(const char* text, bool removeDuplicates);
    // Entry index counts from the oldest (0); the later entries move down
    // one place. Nothing for an index outside the ring.
    void RemoveAt(std::int32_t index);
    // Every entry equal to the text, any case.
    void RemoveMatching(const char* text);

    std::int32_t GetSlotCount() const { return slotCount_; }
    std::int32_t GetCount() const;
    // Entry index counts from the oldest; null outside the ring.
    const char* GetEntry(std::int32_t index) const;

    // First is the oldest entry, Last the newest.
    bool First() override;
    bool Last() override;
    bool Next() override;
    bool Prev() override;
    const char* Current() override;

private:
    std::int32_t Wrap(std::int64_t slot) const;
    // The entry index of a slot, or -1 when the slot holds no entry.
    std::int32_t EntryOfSlot(std::int32_t slot) const;

    ConsoleLine* slots_ = nullptr;
    std::int32_t cursor_ = 0;
    std::int32_t slotCount_ = 0;
    std::int32_t first_ = 0;
    std::int32_t end_ = 0;
};
