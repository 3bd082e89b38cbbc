// File-name lists as the file manager builds them (FileListEntry, in
// qv_file_mgr.h): each entry is one engine-heap block holding both of its
// texts, and new entries go to the head.
#pragma once

#include <string_view>
#include <unordered_set>

#include "qv_file_mgr.h"

// A new entry at the head of *list; false when memory runs out. The path is
// built from up to three parts.
bool FileListAdd(FileListEntry** list, bool isFolder, const char* name, const char* pathA, const char* pathB,
                 const char* pathC);
void FileListFree(FileListEntry* list);

// One listing merged from several trees, one after the other: a tree asks
// whether an earlier tree (or the list as it was given) already holds a
// name. The names are indexed, so a merge costs linear time, not the square
// of the entries.
class CFileListMerge {
public:
    // The entries already on the list count as earlier ones.
    explicit CFileListMerge(FileListEntry** list) : list_(list) {}
    CFileListMerge(const CFileListMerge&) = delete;
    CFileListMerge& operator=(const CFileListMerge&) = delete;

    // Starts the next tree's part: every name added so far becomes an
    // earlier one. False when memory runs out.
    bool BeginTree();
    // True when the list held the name (letter case ignored) before the
    // current tree's part began.
    bool HasEarlierName(const char* name) const;
    // FileListAdd on the merged list.
    bool Add(bool isFolder, const char* name, const char* pathA, const char* pathB, const char* pathC) {
        return FileListAdd(list_, isFolder, name, pathA, pathB, pathC);
    }

private:
    struct FoldedHash {
        std::size_t operator()(std::string_view name) const noexcept;
    };
    struct FoldedEqual {
        bool operator()(std::string_view a, std::string_view b) const noexcept;
    };

    FileListEntry** list_;
    const FileListEntry* indexedFrom_ = nullptr;  // the head when the current part began
    bool begun_ = false;
    // Views of the entries' own names, which live as long as the list.
    std::unordered_set<std::string_view, FoldedHash, FoldedEqual> earlier_;
};
