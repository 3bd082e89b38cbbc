// A growable array of plain records on the engine heap, with spare capacity.
// When no spare slot is left an insertion reallocates to count + 1 + growth
// step records, so a growth step of 0 grows one record at a time. A removal
// closes the gap in place while the spare slots stay below twice the growth
// step, otherwise it shrinks the storage to count - 1 + growth step records;
// with growth step 0 the storage always has the exact size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "core/memory/mem.h"

template <class Record>
class CRecordArray {
    static_assert(std::is_trivially_copyable_v<Record>, "records are moved bytewise");

public:
    explicit CRecordArray(std::uint32_t growthStep = 0) : growthStep_(growthStep) {}
    ~CRecordArray() { Free(); }
    CRecordArray(const CRecordArray&) = delete;
    CRecordArray& operator=(const CRecordArray&) = delete;

    std::uint32_t Count() const { return count_; }
    std::uint32_t SpareSlots() const { return spare_; }
    std::uint32_t GrowthStep() const { return growthStep_; }
    void SetGrowthStep(std::uint32_t step) { growthStep_ = step; }

    Record* Data() { return records_; }
    const Record* Data() const { return records_; }
    Record& operator[](std::uint32_t index) { return records_[index]; }
    const Record& operator[](std::uint32_t index) const { return records_[index]; }

    // Inserts before `index` (0 to Count()); false when the index is past the
    // end or memory runs out, leaving the array as it was.
    bool Insert(std::uint32_t index, const Record& record) {
        if (index > count_) return false;
        const Record copy = record;  // the record may live in this array
        if (spare_ > 0) {
            std::memmove(static_cast<void*>(records_ + index + 1), records_ + index, sizeof(Record) * (count_ - index));
            records_[index] = copy;
            --spare_;
            ++count_;
            return true;
        }
        constexpr std::uint32_t kMaxCount = std::numeric_limits<std::uint32_t>::max();
        if (count_ == kMaxCount || growthStep_ > kMaxCount - count_ - 1) return false;
        const std::uint32_t capacity = count_ + 1 + growthStep_;
        auto* grown = static_cast<Record*>(mem_Alloc(sizeof(Record) * std::size_t{capacity}));
        if (!grown) return false;
        if (index) std::memcpy(static_cast<void*>(grown), records_, sizeof(Record) * index);
        grown[index] = copy;
        if (count_ > index) {
            std::memcpy(static_cast<void*>(grown + index + 1), records_ + index, sizeof(Record) * (count_ - index));
        }
        mem_Free(records_);
        records_ = grown;
        spare_ = growthStep_;
        ++count_;
        return true;
    }

    bool Append(const Record& record) { return Insert(count_, record); }

    // Makes room for `extra` more records in one allocation, so a known run
    // of appends does not reallocate at each one; false (the array as it
    // was) when memory runs out or the count would pass 2^32 - 1.
    bool Reserve(std::uint32_t extra) {
        if (spare_ >= extra) return true;
        if (extra > std::numeric_limits<std::uint32_t>::max() - count_) return false;
        const std::uint32_t capacity = count_ + extra;
        auto* grown = static_cast<Record*>(mem_Alloc(sizeof(Record) * std::size_t{capacity}));
        if (!grown) return false;
        if (count_) std::memcpy(static_cast<void*>(grown), records_, sizeof(Record) * count_);
        mem_Free(records_);
        records_ = grown;
        spare_ = extra;
        return true;
    }

    // Removes the record at `index`; nothing happens past the end.
    void RemoveAt(std::uint32_t index) {
        if (index >= count_) return;
        const std::uint32_t remaining = count_ - 1;
        if (spare_ + 1 >= 2 * growthStep_) {
            const std::uint32_t capacity = remaining + growthStep_;
            auto* shrunk = capacity ? static_cast<Record*>(mem_Alloc(sizeof(Record) * std::size_t{capacity})) : nullptr;
            if (shrunk || capacity == 0) {
                if (index) std::memcpy(static_cast<void*>(shrunk), records_, sizeof(Record) * index);
                if (remaining > index) {
                    std::memcpy(static_cast<void*>(shrunk + index), records_ + index + 1,
                                sizeof(Record) * (remaining - index));
                }
                mem_Free(records_);
                records_ = shrunk;
                spare_ = capacity - remaining;
                count_ = remaining;
                return;
            }
            // Out of memory: keeping the larger storage loses nothing.
        }
        std::memmove(static_cast<void*>(records_ + index), records_ + index + 1, sizeof(Record) * (remaining - index));
        ++spare_;
        count_ = remaining;
    }

    // Frees the records; count and spare slots become 0.
    void Free() {
        mem_Free(records_);
        records_ = nullptr;
        count_ = 0;
        spare_ = 0;
    }

private:
    Record* records_ = nullptr;
    std::uint32_t count_ = 0;
    std::uint32_t spare_ = 0;
    std::uint32_t growthStep_ = 0;
};
