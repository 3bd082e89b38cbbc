/*
 * Collects files and sorts them by archive, then by the position of their data within it.
 */
#include "files/assets/load_order_list.h"

#include <algorithm>
#include <functional>

#include "files/manager/file_mgr.h"

bool LoadOrderBefore(const LoadOrderEntry& a, const LoadOrderEntry& b) {
    if (a.tree == b.tree) return a.dataOffset < b.dataOffset;
    // Archives at higher addresses first, which puts the null tree last.
    return std::greater<const CArchiveTree*>()(a.tree, b.tree);
}

void CLoadOrderList::AddFile(const char* path, std::uint32_t userIndex) {
    LoadOrderEntry entry;
    entry.userIndex = userIndex;
    // Files without an archive offset share a null tree and offset zero, so they compare equal and
    // the stable sort keeps them in the order added.
    if (!path || !GetFileMgr().GetArchiveOffset(path, &entry.tree, &entry.dataOffset)) {
        entry.tree = nullptr;
        entry.dataOffset = 0;
    }
    entries_.push_back(entry);
}

void CLoadOrderList::Sort() { std::stable_sort(entries_.begin(), entries_.end(), LoadOrderBefore); }
