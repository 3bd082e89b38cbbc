#include "core/modules/bm_module_copy.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "core/modules/bm_module.h"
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
    ::rmdir(folder.c_str());
}

std::string_view LastPart(std::string_view path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string ParentOf(const std::string& path) {
    const std::size_t cut = path.rfind('/');
    return cut == std::string::npos || cut == 0 ? std::string() : path.substr(0, cut);
}

bool Canonical(const std::string& path, std::string* canonical) {
    char* const resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return false;
    *canonical = resolved;
    std::free(resolved);
    return true;
}

bool IsUsableName(std::string_view name) { return !name.empty() && name != "." && name != ".."; }

// A new folder of mode 0700 under the first base that allows execution.
bool MakeFolder(std::string* folder) {
    const char* const bases[] = {std::getenv("TMPDIR"), "/tmp", "/var/tmp", std::getenv("XDG_RUNTIME_DIR")};
    for (const char* base : bases) {
        if (!base || !*base || !bm_IsExecutableFileSystem(base)) continue;
        std::string pattern(base);
        if (pattern.back() != '/') pattern.push_back('/');
        pattern += kFolderPattern;
        // mkdtemp makes the folder 0700 whatever the umask.
        if (!::mkdtemp(pattern.data())) continue;
        // Known by its canonical path, however the base was spelt.
        if (!Canonical(pattern, folder)) {
            ::rmdir(pattern.c_str());
            continue;
        }
        return true;
    }
    return false;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// Copies the file's bytes into a new file (which must not exist yet).
bool CopyFile(const char* source, const char* target) {
    const int in = ::open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int out = ::open(target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char block[65536];
    for (;;) {
        const ssize_t got = ::read(in, block, sizeof(block));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false;
        if (got <= 0) break;
        if (!WriteAll(out, block, static_cast<std::size_t>(got))) {
            ok = false;
            break;
        }
    }
    ::close(in);
    if (::close(out) != 0) ok = false;
    if (!ok) ::unlink(target);
    return ok;
}

// Renames within one file system; copies between two.
bool MoveFile(const char* source, const char* target) {
    if (::rename(source, target) == 0) return true;
    if (errno != EXDEV) return false;
    if (!CopyFile(source, target)) return false;
    ::unlink(source);
    return true;
}

}  // namespace

bool bm_IsExecutableFileSystem(const std::string& folder) {
    struct statvfs info;
    if (::statvfs(folder.c_str(), &info) != 0) return false;
    return (info.f_flag & ST_NOEXEC) == 0;
}

bool bm_MakePrivateCopy(const char* extracted, const char* moduleName, char* out, std::uint32_t size) {
    if (out && size > 0) out[0] = '\0';
    if (!extracted || !*extracted) return false;
    const std::string_view name = LastPart(moduleName ? moduleName : "");
    std::string folder;
    bool ok = out && size > 0 && IsUsableName(name) && MakeFolder(&folder);
    std::string target;
    if (ok) {
        target = folder + "/" + std::string(name);
        ok = target.size() < size && MoveFile(extracted, target.c_str());
        if (!ok) ::rmdir(folder.c_str());
    }
    if (!ok) {
        ::unlink(extracted);
        return false;
    }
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
    extracted.resize(::strnlen(extracted.c_str(), kModulePathChars));
    if (!*copied) {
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
    const bool inFolder = Canonical(ParentOf(disk), &folder);
    const bool deleted = ::unlink(disk.c_str()) == 0 || errno == ENOENT;
    if (deleted && inFolder) ForgetAndRemove(folder);
    return deleted;
}
