// A resource list: a text file of asset names that the game loads and
// unloads as one set, through the asset handlers of the extension registry,
// in the order the assets lie on disk. Main thread only.
//
// One name per line; only a line's first kResourceListLineChars characters
// count. Leading and trailing blanks are dropped and ';' starts a comment; a
// line whose first non-blank character is '[' is a section header and is
// ignored. Every other line, blank and comment-only ones included, becomes
// an entry; an entry with an empty name is never loaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::uint32_t kResourceListLineChars = 512;
inline constexpr std::uint32_t kResourceListReserved = 64;

class CResourceList {
public:
    struct Entry {
        bool loaded = false;
        std::string name;
    };

    CResourceList() = default;
    // Forgets the entries without unloading them: UnloadAll first.
    ~CResourceList() = default;
    CResourceList(const CResourceList&) = delete;
    CResourceList& operator=(const CResourceList&) = delete;

    // Unloads and forgets the current entries, then reads the file through
    // the file manager; false (and no entries) when it cannot be opened.
    bool Read(const char* path);
    // Loads every entry not loaded yet. An entry without an extension, or
    // whose extension has no handler, stays unloaded; so does one whose
    // handler refuses it (a later LoadAll tries again).
    void LoadAll();
    // Unloads the loaded entries, in list order.
    void UnloadAll();

    const std::vector<Entry>& GetEntries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

// The entry a raw line gives; false for a section header.
bool ParseResourceListLine(const char* line, std::string* name);
