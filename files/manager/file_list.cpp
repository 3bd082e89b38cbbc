/*
 * Builds list entries and, for a listing merged from several trees, tells which names were there
 * before the current tree. BeginTree must run before each tree adds its entries: it indexes what
 * was put on the list since the last call. HasEarlierName looks only in that index, so names from
 * the current tree stay unseen until the next BeginTree. The index refers to text inside the
 * entries, so the list must outlive the merge's use of it.
 */
#include "files/manager/file_list.h"

#include <cstring>
#include <new>

#include "core/base/strings.h"
#include "core/base/text_chars.h"
#include "core/memory/mem.h"

bool FileListAdd(FileListEntry** list, bool isFolder, const char* name, const char* pathA, const char* pathB,
                 const char* pathC) {
    const std::size_t nameLength = SafeStrlen(name);
    const std::size_t lengthA = SafeStrlen(pathA);
    const std::size_t lengthB = SafeStrlen(pathB);
    const std::size_t lengthC = SafeStrlen(pathC);
    const std::size_t pathLength = lengthA + lengthB + lengthC;
    // Both texts follow the entry: name "b.ogg" with the parts "sfx\" and "b.ogg" adds 6 and 10
    // bytes.
    void* block = mem_Alloc(sizeof(FileListEntry) + nameLength + 1 + pathLength + 1);
    if (!block) return false;
    auto* entry = static_cast<FileListEntry*>(block);
    char* text = static_cast<char*>(block) + sizeof(FileListEntry);
    if (nameLength) std::memcpy(text, name, nameLength);
    text[nameLength] = '\0';
    char* path = text + nameLength + 1;
    char* at = path;
    if (lengthA) std::memcpy(at, pathA, lengthA);
    at += lengthA;
    if (lengthB) std::memcpy(at, pathB, lengthB);
    at += lengthB;
    if (lengthC) std::memcpy(at, pathC, lengthC);
    at[lengthC] = '\0';
    entry->isFolder = isFolder;
    entry->name = text;
    entry->path = path;
    entry->next = *list;
    *list = entry;
    return true;
}

void FileListFree(FileListEntry* list) {
    while (list) {
        FileListEntry* const next = list->next;
        mem_Free(list);
        list = next;
    }
}

std::size_t CFileListMerge::FoldedHash::operator()(std::string_view name) const noexcept {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    // Folding case here gives names that FoldedEqual calls equal the same hash, which
    // unordered_set requires.
    for (const char c : name) hash = (hash ^ txt_AsciiUpper(static_cast<unsigned char>(c))) * 0x100000001B3ull;
    return static_cast<std::size_t>(hash);
}

bool CFileListMerge::FoldedEqual::operator()(std::string_view a, std::string_view b) const noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (txt_AsciiUpper(a[i]) != txt_AsciiUpper(b[i])) return false;
    }
    return true;
}

bool CFileListMerge::BeginTree() {
    // Entries are added at the head, so the new ones are those above the
    // head of the previous part (all of them the first time).
    const FileListEntry* const stop = begun_ ? indexedFrom_ : nullptr;
    try {
        for (const FileListEntry* entry = *list_; entry != stop; entry = entry->next) {
            earlier_.insert(std::string_view(entry->name ? entry->name : ""));
        }
    } catch (const std::bad_alloc&) {
        // indexedFrom_ has not moved, so a later call walks the same entries again; names already
        // in the set are ignored.
        return false;
    }
    indexedFrom_ = *list_;
    begun_ = true;
    return true;
}

bool CFileListMerge::HasEarlierName(const char* name) const {
    return earlier_.count(std::string_view(name ? name : "")) != 0;
}
