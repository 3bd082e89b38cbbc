/*
 * Moves an extracted archive member into a folder of its own and later removes both.
 * bm_ExtractModule runs the caller's extraction and hands temporary copies to bm_MakePrivateCopy,
 * which moves the file and remembers the folder; a loose file skips that step and keeps its path.
 * bm_DeleteModuleFile deletes the file, then the folder if it is in the mutex-guarded list. That
 * list holds canonical paths, so a folder has to be made canonical before it is looked up.
 */
#include "core/modules/bm_module_copy.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "core/modules/bm_module.h"
#include "core/os/os_disk_files.h"
#include "core/os/os_path.h"

namespace {

constexpr char kFolderPattern[] = "qv-module-XXXXXX";

// The private folders made so far and not yet removed: only these are ever
// removed, whatever path a record names.
struct PrivateFolders {
    std::mutex lock;
    std::vector<std::string> folders;
};

PrivateFolders& Folders() {
    static PrivateFolders folders;
    return folders;
}

void Remember(const std::string& folder) {
    PrivateFolders& all = Folders();
    const std::scoped_lock guard(all.lock);
    all.folders.push_back(folder);
}

// Removes the folder when it is one of ours.
void ForgetAndRemove(const std::string& folder) {
    PrivateFolders& all = Folders();
    const std::scoped_lock guard(all.lock);
    const auto found = std::find(all.folders.begin(), all.folders.end(), folder);
    if (found == all.folders.end()) return;
    all.folders.erase(found);
    os_RemoveDiskFolder(folder);
}

// Cuts at either kind of slash, so a/b\c.so gives c.so. A path ending in a slash gives an empty
// name, which IsUsableName refuses.
std::string_view LastPart(std::string_view path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// For /tmp/x/m.so this gives /tmp/x; a file directly under the root, or a path without a slash,
// gives an empty string.
std::string ParentOf(const std::string& path) {
    const std::size_t cut = path.rfind('/');
    return cut == std::string::npos || cut == 0 ? std::string() : path.substr(0, cut);
}

// Joined to a folder, "." and ".." would name the folder itself or its parent instead of a file in
// it.
bool IsUsableName(std::string_view name) { return !name.empty() && name != "." && name != ".."; }

// A new folder of mode 0700 under the first base that allows execution.
bool MakeFolder(std::string* folder) {
    const char* const bases[] = {std::getenv("TMPDIR"), "/tmp", "/var/tmp", std::getenv("XDG_RUNTIME_DIR")};
    for (const char* base : bases) {
        if (!base || !*base || !bm_IsExecutableFileSystem(base)) continue;
        std::string pattern(base);
        if (pattern.back() != '/') pattern.push_back('/');
        pattern += kFolderPattern;
        // The folder is 0700 whatever the umask.
        if (!os_MakeUniqueFolder(&pattern)) continue;
        // Known by its canonical path, however the base was spelt.
        if (!os_CanonicalDiskPath(pattern, folder)) {
            os_RemoveDiskFolder(pattern);
            continue;
        }
        return true;
    }
    return false;
}

}  // namespace

bool bm_IsExecutableFileSystem(const std::string& folder) { return os_IsExecutableFileSystem(folder); }

bool bm_MakePrivateCopy(const char* extracted, const char* moduleName, char* out, std::uint32_t size) {
    if (out && size > 0) out[0] = '\0';
    if (!extracted || !*extracted) return false;
    const std::string_view name = LastPart(moduleName ? moduleName : "");
    std::string folder;
    // MakeFolder comes last in the chain, so a refused name or buffer leaves no folder to clean
    // up.
    bool ok = out && size > 0 && IsUsableName(name) && MakeFolder(&folder);
    std::string target;
    if (ok) {
        target = folder + "/" + std::string(name);
        // The strict comparison leaves room for the terminator: a path of 30 characters needs a
        // size of at least 31. It is tested before the move, so a path that is too long leaves the
        // file where the failure branch below deletes it.
        ok = target.size() < size && os_MoveDiskFile(extracted, target);
        if (!ok) os_RemoveDiskFolder(folder);
    }
    if (!ok) {
        os_DeleteDiskFile(extracted);
        return false;
    }
    // Remembered only once the file is in place; until then a failure removes the folder directly.
    Remember(folder);
    std::memcpy(out, target.c_str(), target.size() + 1);
    return true;
}

bool bm_ExtractModule(ModuleExtractFn extract, const char* name, char* path, std::uint32_t size, bool* copied) {
    if (path && size > 0) path[0] = '\0';
    *copied = false;
    if (!extract || !path || size == 0) return false;
    // The extraction gets room for any module path, whatever the caller's
    // buffer takes.
    std::string extracted(kModulePathChars, '\0');
    if (!extract(name, extracted.data(), kModulePathChars, copied)) {
        *copied = false;
        return false;
    }
    // Cuts the buffer down to the text written; the bound holds even if the extraction filled it
    // without a terminator.
    extracted.resize(::strnlen(extracted.c_str(), kModulePathChars));
    if (!*copied) {
        // A loose file is not a copy, so a path that does not fit fails without deleting it.
        if (extracted.size() >= size) return false;
        std::memcpy(path, extracted.c_str(), extracted.size() + 1);
        return true;
    }
    if (bm_MakePrivateCopy(extracted.c_str(), name, path, size)) return true;
    *copied = false;
    return false;
}

bool bm_DeleteModuleFile(const char* path) {
    std::string disk;
    if (!path || !*path || !os_ToDiskPath(path, &disk)) return false;
    std::string folder;
    const bool inFolder = os_CanonicalDiskPath(ParentOf(disk), &folder);
    const bool deleted = os_DeleteDiskFile(disk);
    // After a failed delete the folder stays in the list, so a later call can still remove it.
    if (deleted && inFolder) ForgetAndRemove(folder);
    return deleted;
}
