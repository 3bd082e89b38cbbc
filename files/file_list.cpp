/*
 * Builds and frees singly linked lists in which an entry, its name and its path share one
 * allocation, so a single mem_Free releases all three.
 */
#include "files/file_list.h"

#include <cstring>

#include "core/memory/mem.h"
#include "core/base/strings.h"

bool FileListHasName(const FileListEntry* from, const char* name) {
    for (const FileListEntry* entry = from; entry; entry = entry->next) {
        if (SafeStrEqualNoCase(entry->name, name)) return true;
    }
    return false;
}

bool FileListAdd(FileListEntry** list, bool isFolder, const char* name, const char* pathA, const char* pathB,
                 const char* pathC) {
    const std::size_t nameLength = SafeStrlen(name);
    const std::size_t lengthA = SafeStrlen(pathA);
    const std::size_t lengthB = SafeStrlen(pathB);
    const std::size_t lengthC = SafeStrlen(pathC);
    const std::size_t pathLength = lengthA + lengthB + lengthC;
    // The entry comes first, then the two texts with a terminator each: name "a.txt" with the
    // parts "maps", "\" and "a.txt" adds 6 and 11 bytes.
    void* block = mem_Alloc(sizeof(FileListEntry) + nameLength + 1 + pathLength + 1);
    if (!block) return false;
    auto* entry = static_cast<FileListEntry*>(block);
    char* text = static_cast<char*>(block) + sizeof(FileListEntry);
    // Skipped at length zero, where the pointer may be null and memcpy must not be given one.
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
        // Read before the free, because the link lies inside the block being released.
        FileListEntry* const next = list->next;
        mem_Free(list);
        list = next;
    }
}
