/*
 * Carries out file and folder operations on engine paths by turning each into a disk path and then
 * making the POSIX call. os_ToDiskPath is the common gate: when it fails, the operation fails
 * before the disk is touched. Folders reported to the caller go the other way, through
 * plat_ToEnginePath. Splitting and normalizing work on the text alone. Functions that fill a
 * caller's text buffer empty it first, so a failure leaves an empty string there.
 */
#include "core/os/os_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/os/data_folder.h"
#include "core/os/disk_file.h"
#include "core/os/engine_path.h"
#include "core/os/os_disk_files.h"

namespace {

bool StatEngine(const char* path, struct stat* st) {
    std::string disk;
    return os_ToDiskPath(path, &disk) && ::stat(disk.c_str(), st) == 0;
}

bool IsFolder(const char* path) {
    std::string disk;
    return os_ToDiskPath(path, &disk) && os_GetDiskPathKind(disk) == DiskPathKind::Folder;
}

void Clear(char* out, std::size_t size) {
    if (out && size > 0) out[0] = '\0';
}

bool CopyOut(const std::string& text, char* out, std::size_t size) {
    if (!out || text.size() + 1 > size) return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

// Copies [begin, end) into out when it fits.
bool CopyPart(const char* begin, const char* end, char* out, std::size_t size) {
    if (!out) return true;
    const std::size_t length = static_cast<std::size_t>(end - begin);
    if (length + 1 > size) return false;
    std::memcpy(out, begin, length);
    out[length] = '\0';
    return true;
}

bool MakeFolder(const char* path) {
    std::string disk;
    if (!os_ToDiskPath(path, &disk)) return false;
    if (::mkdir(disk.c_str(), 0777) == 0) return true;
    // Made by someone else in the meantime.
    return errno == EEXIST && IsFolder(path);
}

}  // namespace

bool os_ToDiskPath(const char* enginePath, std::string* diskPath) {
    if (!enginePath) {
        diskPath->clear();
        return false;
    }
    return plat_ResolvePath(enginePath, PlatPathOrigin::Trusted, diskPath) == PlatPathStatus::Ok;
}

bool os_PathExists(const char* path) {
    if (!path || !*path) return false;
    std::string text(path);
    // A lone separator is the root and must stay, hence the size test: "dir\" becomes "dir", while
    // "\" is kept.
    if (text.size() > 1 && plat_IsSeparator(text.back())) text.pop_back();
    struct stat st;
    return StatEngine(text.c_str(), &st);
}

// Grows a prefix part by part and makes sure each one is a folder before going on to the next. For
// "a\b/c" the prefixes tested are "a", "a\b" and "a\b\c".
bool os_CreateDirectoryTree(const char* path) {
    if (!path || !*path) return false;
    if (os_PathExists(path)) return IsFolder(path);
    const std::size_t length = std::strlen(path);
    if (path[length - 1] == ':') return false;
    // Refuse up front what cannot be resolved, so nothing is half made.
    std::string disk;
    if (!os_ToDiskPath(path, &disk)) return false;
    std::string prefix;
    for (std::size_t i = 0; i <= length; ++i) {
        const bool atEnd = i == length;
        if (!atEnd && !plat_IsSeparator(path[i])) {
            prefix.push_back(path[i]);
            continue;
        }
        // A leading, doubled or trailing separator ends no new part, so nothing is looked up or
        // made for it.
        const bool emptyPart = prefix.empty() || plat_IsSeparator(prefix.back());
        if (!emptyPart) {
            if (os_PathExists(prefix.c_str())) {
                if (!IsFolder(prefix.c_str())) return false;
            } else if (!MakeFolder(prefix.c_str())) {
                return false;
            }
        }
        if (!atEnd) prefix.push_back('\\');
    }
    return IsFolder(path);
}

// Compacts the text with two indexes; write never passes read, so no unread character is
// overwritten. For "a\b\..\c", write is 4 when "..\" is met, goes back to 2, and the result is
// "a\c".
void os_NormalizePath(char* path) {
    if (!path) return;
    std::size_t read = 0;
    std::size_t write = 0;
    auto atPartStart = [&] { return write == 0 || path[write - 1] == '\\'; };
    while (path[read] != '\0') {
        if (atPartStart() && path[read] == '.') {
            if (plat_IsSeparator(path[read + 1])) {
                read += 2;
                continue;
            }
            if (path[read + 1] == '.' && plat_IsSeparator(path[read + 2])) {
                read += 3;
                // Drop the part before, back to the previous separator; a
                // leading separator is the root and stays.
                if (write > 1) {
                    std::size_t back = write - 1;
                    while (back > 0 && path[back - 1] != '\\') --back;
                    write = back;
                }
                continue;
            }
        }
        const char c = path[read++];
        path[write++] = (c == '/') ? '\\' : c;
    }
    path[write] = '\0';
}

bool os_GetUserDataFolder(char* out, std::size_t size) {
    Clear(out, size);
    std::string disk;
    std::string engine;
    if (!out || !plat_GetDataFolder(&disk)) return false;
    if (plat_ToEnginePath(disk, &engine) != PlatPathStatus::Ok) return false;
    // Tested before the folder tree is made, so a buffer that is too small does not cause that
    // step to run.
    if (engine.size() + 1 > size) return false;
    if (!os_CreateDirectoryTree(engine.c_str())) return false;
    return CopyOut(engine, out, size);
}

// Finds two cut points, the start of the name and its last dot, then copies the three ranges they
// bound. "C:\dir\a.tar.gz" gives "C:\dir\", "a.tar" and ".gz"; without a dot the extension is
// empty.
bool os_SplitPath(const char* path, char* folder, std::size_t folderSize, char* name, std::size_t nameSize,
                  char* extension, std::size_t extensionSize) {
    Clear(folder, folderSize);
    Clear(name, nameSize);
    Clear(extension, extensionSize);
    if (!path) return false;
    const char* end = path + std::strlen(path);
    const char* nameStart = path;
    for (const char* p = path; p < end; ++p) {
        if (plat_IsSeparator(*p)) nameStart = p + 1;
    }
    // A drive without a folder ("C:name") still belongs to the folder part.
    if (nameStart == path && end - path >= 2 && path[1] == ':') nameStart = path + 2;
    const char* dot = end;
    // Stops at the start of the name, so a dot in a folder's name is not taken. ".cfg" yields an
    // empty name and the extension ".cfg".
    for (const char* p = end; p > nameStart; --p) {
        if (p[-1] == '.') {
            dot = p - 1;
            break;
        }
    }
    if (CopyPart(path, nameStart, folder, folderSize) && CopyPart(nameStart, dot, name, nameSize) &&
        CopyPart(dot, end, extension, extensionSize)) {
        return true;
    }
    // Copies made before the one that failed may already have filled their outputs.
    Clear(folder, folderSize);
    Clear(name, nameSize);
    Clear(extension, extensionSize);
    return false;
}

bool os_FileExists(const char* name) {
    struct stat st;
    return name && *name && StatEngine(name, &st);
}

bool os_IsDirectory(const char* name) { return name && IsFolder(name); }

bool os_GetFileSize(const char* name, std::uint64_t* size) {
    if (size) *size = 0;
    std::string disk;
    if (!size || !os_ToDiskPath(name, &disk)) return false;
    // The size is taken from the open descriptor, so it belongs to the very file that opened, even
    // if the path is replaced meanwhile.
    const int fd = plat_OpenRegularFile(disk, PlatOpenMode::Read);
    if (fd < 0) return false;
    struct stat st;
    const bool ok = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!ok) return false;
    *size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool os_DeleteFile(const char* name) {
    std::string disk;
    struct stat st;
    // lstat does not follow links: a link to a folder is not itself a folder, so unlink removes
    // the link and leaves its target.
    if (!os_ToDiskPath(name, &disk) || ::lstat(disk.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return ::unlink(disk.c_str()) == 0;
}

bool os_RenameFile(const char* from, const char* to) {
    std::string diskFrom;
    std::string diskTo;
    struct stat st;
    if (!os_ToDiskPath(from, &diskFrom) || !os_ToDiskPath(to, &diskTo)) return false;
    // Only a regular file may be moved; a link is refused because lstat sees the link itself. An
    // existing file at the target is replaced by rename.
    if (::lstat(diskFrom.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return ::rename(diskFrom.c_str(), diskTo.c_str()) == 0;
}

bool os_CreateDirectory(const char* name) {
    std::string disk;
    return os_ToDiskPath(name, &disk) && ::mkdir(disk.c_str(), 0777) == 0;
}

bool os_GetCurrentDir(char* buffer, std::size_t size) {
    Clear(buffer, size);
    if (!buffer) return false;
    std::vector<char> disk(kPlatMaxDiskPath + 1);
    if (!::getcwd(disk.data(), disk.size())) return false;
    std::string engine;
    if (plat_ToEnginePath(disk.data(), &engine) != PlatPathStatus::Ok) return false;
    return CopyOut(engine, buffer, size);
}

// The current folder belongs to the whole process, so a change reaches every thread and moves the
// base of relative disk paths.
bool os_SetCurrentDir(const char* path) {
    std::string disk;
    return os_ToDiskPath(path, &disk) && ::chdir(disk.c_str()) == 0;
}
