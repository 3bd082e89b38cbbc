// Puts a batch of asset names into the order their data lies on disk, so a
// batch load reads each archive front to back.
#pragma once

#include <cstdint>
#include <vector>

class CArchiveTree;

struct LoadOrderEntry {
    std::uint64_t dataOffset = 0;
    // Null when the asset is in no archive (or a loose folder shadows it).
    CArchiveTree* tree = nullptr;
    std::uint32_t userIndex = 0;
};

class CLoadOrderList {
public:
    void Reserve(std::uint32_t count) { entries_.reserve(count); }
    // Asks the file manager where the path's data lies.
    void AddFile(const char* path, std::uint32_t userIndex);
    // An entry whose place is already known.
    void AddEntry(const LoadOrderEntry& entry) { entries_.push_back(entry); }
    // By data offset within one archive; archives by the tree's address,
    // highest first; entries in no archive last.
    void Sort();
    std::uint32_t GetCount() const { return static_cast<std::uint32_t>(entries_.size()); }
    // The caller's index stored in entry i (i below the count).
    std::uint32_t GetUserIndex(std::uint32_t i) const { return entries_[i].userIndex; }
    const LoadOrderEntry& GetEntry(std::uint32_t i) const { return entries_[i]; }

private:
    std::vector<LoadOrderEntry> entries_;
};

// Whether a comes before b in CLoadOrderList::Sort's order.
bool LoadOrderBefore(const LoadOrderEntry& a, const LoadOrderEntry& b);
