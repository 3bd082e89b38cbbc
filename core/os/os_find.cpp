/*
 * Lists the entries of one folder that match a wildcard name. os_FindFirst splits the pattern,
 * reads the whole folder at once, sorts the matches and hands out the first; os_FindNext then
 * steps through the stored list without touching the disk. A handle therefore shows the folder as
 * it was when the search started, and the caller must end it with os_FindClose.
 */
#include "core/os/os_find.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/os/engine_path.h"

struct OsFindSearch {
    std::vector<FindFileInfo> entries;
    // Index of the entry os_FindNext gives next; the first one has already gone out with
    // os_FindFirst.
    std::size_t next = 0;
};

namespace {

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool Matches(std::string_view pattern, std::string_view name) {
    // Iterative wildcard match with one backtrack point for the last '*'.
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            // On a mismatch the last '*' takes one more character and matching resumes behind it:
            // "a*c" against "abcbc" first pairs 'c' with the third character, fails at the fourth,
            // and ends with '*' covering "bcb".
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool LessNoCase(const FindFileInfo& a, const FindFileInfo& b) {
    const std::size_t la = std::strlen(a.name), lb = std::strlen(b.name);
    for (std::size_t i = 0; i < la && i < lb; ++i) {
        const char fa = Fold(a.name[i]), fb = Fold(b.name[i]);
        if (fa != fb) return static_cast<unsigned char>(fa) < static_cast<unsigned char>(fb);
    }
    if (la != lb) return la < lb;
    // Names equal but for case are ordered by their bytes, "A" before "a", so the result does not
    // depend on the order readdir gives.
    return std::strcmp(a.name, b.name) < 0;
}

}  // namespace

bool os_FindFirst(const char* pattern, OsFindSearch** handle, FindFileInfo* info) {
    if (handle) *handle = nullptr;
    if (!pattern || !handle || !info) return false;
    const std::string_view text(pattern);
    // The folder part keeps its last separator: "data\maps\*.txt" splits at 10 into "data\maps\"
    // and "*.txt".
    std::size_t split = text.size();
    while (split > 0 && !plat_IsSeparator(text[split - 1])) --split;
    std::string_view namePattern = text.substr(split);
    if (namePattern.empty()) return false;
    // Without this, "*.*" would demand a dot and miss names such as "README".
    if (namePattern == "*.*") namePattern = "*";

    std::string folder;
    if (split == 0) {
        folder = ".";
    } else if (!os_ToDiskPath(std::string(text.substr(0, split)).c_str(), &folder)) {
        return false;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    auto* search = new OsFindSearch;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        // A name must leave room for its terminator in FindFileInfo::name; longer ones are left
        // out.
        if (name.size() >= kOsMaxPath || !Matches(namePattern, name)) continue;
        std::string full = folder;
        if (full.back() != '/') full.push_back('/');
        full.append(name);
        struct stat st;
        // An entry that cannot be examined (a dangling link) cannot be opened either.
        if (::stat(full.c_str(), &st) != 0) continue;
        FindFileInfo found{};
        found.isFolder = S_ISDIR(st.st_mode) ? 1u : 0u;
        found.lastAccessTime = static_cast<std::uint32_t>(st.st_atime);
        found.lastWriteTime = static_cast<std::uint32_t>(st.st_mtime);
        found.size = found.isFolder ? 0 : static_cast<std::uint64_t>(st.st_size);
        std::memcpy(found.name, name.data(), name.size());
        found.name[name.size()] = '\0';
        search->entries.push_back(found);
    }
    ::closedir(dir);
    if (search->entries.empty()) {
        delete search;
        return false;
    }
    std::sort(search->entries.begin(), search->entries.end(), LessNoCase);
    *info = search->entries[0];
    search->next = 1;
    *handle = search;
    return true;
}

bool os_FindNext(OsFindSearch* handle, FindFileInfo* info) {
    if (!handle || !info || handle->next >= handle->entries.size()) return false;
    *info = handle->entries[handle->next++];
    return true;
}

void os_FindClose(OsFindSearch* handle) { delete handle; }
