/*
 * Turns engine paths into disk paths and back. Parse splits the text into parts and notes what may
 * make a path unacceptable; plat_ResolvePath and plat_ResolvePathUnder turn those notes into a
 * status, and only an accepted path reaches Resolve, which looks at the disk. Resolve tries the
 * spelling as given with one lstat and searches folders, part by part, only when that fails.
 * Nothing is cached, so a result reflects the disk at the time of the call.
 */
#include "core/os/engine_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <vector>

namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsDriveName(std::string_view part) {
    if (part.size() < 2 || part[1] != ':') return false;
    const char c = part[0];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

struct ParsedPath {
    bool rooted = false;
    bool drive = false;
    bool climbs = false;  // has a '..' part
    bool nameTooLong = false;
    bool hasText = false;                 // something other than separators
    // Views into the text given to Parse, so that text must outlive the struct.
    std::vector<std::string_view> parts;  // without empty and '.' parts
};

ParsedPath Parse(std::string_view path) {
    ParsedPath parsed;
    parsed.rooted = !path.empty() && plat_IsSeparator(path.front());
    std::size_t i = 0;
    bool first = true;
    while (i < path.size()) {
        while (i < path.size() && plat_IsSeparator(path[i])) ++i;
        const std::size_t start = i;
        while (i < path.size() && !plat_IsSeparator(path[i])) ++i;
        if (i == start) break;
        const std::string_view part = path.substr(start, i - start);
        // Set before '.' is dropped, so "." has text but no parts and resolves to the base folder
        // itself.
        parsed.hasText = true;
        // Only the first part of an unrooted path can be a drive, and "C:file" without a separator
        // counts as one.
        if (first && !parsed.rooted && IsDriveName(part)) parsed.drive = true;
        first = false;
        if (part == ".") continue;
        if (part == "..") parsed.climbs = true;
        if (part.size() > kPlatMaxNameLength) parsed.nameTooLong = true;
        parsed.parts.push_back(part);
    }
    return parsed;
}

void AppendPart(std::string* path, std::string_view name) {
    if (!path->empty() && path->back() != '/') path->push_back('/');
    path->append(name);
}

// lstat does not follow links, so a dangling link counts as existing and keeps its name.
bool NameExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The byte-wise smallest entry of the folder equal to name ignoring case.
bool FindNoCase(const std::string& folder, std::string_view name, std::string* match) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view candidate(entry->d_name);
        if (candidate == "." || candidate == "..") continue;
        if (!plat_NamesEqualNoCase(candidate, name)) continue;
        // readdir promises no order, so taking the smallest name makes the choice repeatable: with
        // "Readme" and "README" on disk, "readme" yields "README". The name is copied because the
        // next readdir may overwrite the entry.
        if (!found || candidate < std::string_view(*match)) {
            match->assign(candidate);
            found = true;
        }
    }
    ::closedir(dir);
    return found;
}

PlatPathStatus Resolve(std::string base, const ParsedPath& parsed, std::string* diskPath) {
    std::string exact = base;
    for (const std::string_view part : parsed.parts) AppendPart(&exact, part);
    // Appended rather than assigned: g++ 12 at -O3 sees a false overlap in
    // assigning a literal here (-Wrestrict).
    if (exact.empty()) exact.push_back('.');
    // A match found ignoring case has the same length as the part it replaces, so this check
    // covers the walked result too.
    if (exact.size() > kPlatMaxDiskPath) return PlatPathStatus::TooLong;
    if (parsed.parts.empty() || NameExists(exact)) {
        *diskPath = std::move(exact);
        return PlatPathStatus::Ok;
    }
    // Walk part by part; from the first missing part on, keep the given names.
    std::string current = std::move(base);
    bool missing = false;
    std::string match;
    // With "data/maps" on disk and no "new.txt" in it, "data/Maps/new.txt" keeps "data", turns
    // "Maps" into "maps" and leaves "new.txt" as given.
    for (const std::string_view part : parsed.parts) {
        if (missing || part == "..") {
            AppendPart(&current, part);
            continue;
        }
        const std::size_t folderLength = current.size();
        AppendPart(&current, part);
        if (NameExists(current)) continue;
        const std::string folder = current.substr(0, folderLength);
        if (FindNoCase(folder, part, &match)) {
            current.resize(folderLength);
            AppendPart(&current, match);
        } else {
            missing = true;
        }
    }
    *diskPath = std::move(current);
    return PlatPathStatus::Ok;
}

}  // namespace

bool plat_NamesEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    }
    return true;
}

bool plat_IsContentPath(std::string_view enginePath) {
    const ParsedPath parsed = Parse(enginePath);
    return parsed.hasText && !parsed.rooted && !parsed.drive && !parsed.climbs;
}

PlatPathStatus plat_ResolvePath(std::string_view enginePath, PlatPathOrigin origin, std::string* diskPath) {
    // The output is cleared before the input is read, so enginePath must not be a view into
    // *diskPath.
    diskPath->clear();
    if (enginePath.size() > kPlatMaxDiskPath) return PlatPathStatus::TooLong;
    const ParsedPath parsed = Parse(enginePath);
    if (!parsed.hasText && !parsed.rooted) return PlatPathStatus::Empty;
    if (parsed.drive) return PlatPathStatus::Drive;
    if (origin == PlatPathOrigin::Content && (parsed.rooted || parsed.climbs)) return PlatPathStatus::Escapes;
    if (parsed.nameTooLong) return PlatPathStatus::TooLong;
    return Resolve(parsed.rooted ? std::string("/") : std::string(), parsed, diskPath);
}

PlatPathStatus plat_ResolvePathUnder(std::string_view diskFolder, std::string_view contentPath,
                                     std::string* diskPath) {
    diskPath->clear();
    if (contentPath.size() > kPlatMaxDiskPath || diskFolder.size() > kPlatMaxDiskPath) {
        return PlatPathStatus::TooLong;
    }
    const ParsedPath parsed = Parse(contentPath);
    if (!parsed.hasText) return PlatPathStatus::Empty;
    if (parsed.drive) return PlatPathStatus::Drive;
    if (parsed.rooted || parsed.climbs) return PlatPathStatus::Escapes;
    if (parsed.nameTooLong) return PlatPathStatus::TooLong;
    // The folder is taken as spelled, with no search ignoring case. Trailing '/' are removed,
    // "/srv//" becoming "/srv", but a lone "/" stays.
    std::string base(diskFolder);
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return Resolve(std::move(base), parsed, diskPath);
}

PlatPathStatus plat_ToEnginePath(std::string_view diskPath, std::string* enginePath) {
    enginePath->clear();
    // Built aside so that a '\' found midway leaves the output empty.
    std::string result;
    result.reserve(diskPath.size());
    for (const char c : diskPath) {
        if (c == '\\') return PlatPathStatus::BadName;
        result.push_back(c == '/' ? '\\' : c);
    }
    *enginePath = std::move(result);
    return PlatPathStatus::Ok;
}
