/*
 * Turns command-line options into mounted file trees. The arguments are scanned first and only
 * yield a list name and extra paths; then the list is read through a line callback, and the extra
 * paths follow. Both routes end in the same mount helper and add to one counter, which decides the
 * result.
 */
#include "files/archive/archive_config.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/errors/error_report.h"
#include "core/os/os_lines.h"
#include "core/os/os_path.h"
#include "core/base/strings.h"
#include "files/manager/file_mgr.h"

namespace {

constexpr std::size_t kReservedExtraPaths = 32;

// Mounts one path; prints what happened; true when it mounted.
bool Mount(const char* path) {
    const char* why = nullptr;
    CFileTree* tree = GetFileMgr().AddTree(path, &why);
    if (!tree) {
        sys_DebugPrintEarly("Unable to mount '%s': %s.", path, why ? why : "unknown error");
        return false;
    }
    sys_DebugPrint("Mounted %s '%s'.", tree->GetType() == kFileTreeArchive ? "archive" : "folder", path);
    return true;
}

}  // namespace

bool OnArchiveConfigLine(const char* line, void* user) {
    if (!line || !*line) return true;
    // Mount runs before user is tested, so a null user still mounts the line and only the counting
    // is skipped.
    if (Mount(line) && user) ++*static_cast<std::uint32_t*>(user);
    return true;
}

bool LoadArchiveConfig(const ICommandLineArgs* args) {
    const char* listName = kDefaultArchiveConfig;
    std::vector<const char*> extraPaths;
    extraPaths.reserve(kReservedExtraPaths);
    const std::int32_t count = args ? args->GetArgCount() : 0;
    // The last argument can carry no value, so it is never read as an option.
    for (std::int32_t i = 0; i + 1 < count; ++i) {
        const char* const arg = args->GetArg(i);
        const char* const value = args->GetArg(i + 1);
        if (!arg || !value) continue;
        // A repeated "-archcfg" replaces the earlier name, while each "-arch" adds a path. Both
        // keep the argument's own pointer, so those strings must stay valid until the mounts are
        // done.
        if (SafeStrEqualNoCase(arg, "-archcfg")) {
            listName = value;
        } else if (SafeStrEqualNoCase(arg, "-arch")) {
            extraPaths.push_back(value);
        }
    }

    std::uint32_t mounted = 0;
    // A name of 259 characters passes and one of 260 is refused, before a file call sees it.
    if (std::strlen(listName) > kMaxArchiveConfigName) {
        sys_DebugPrintEarly("Unable to read the archive list '%.40s...': the name is too long.", listName);
        return false;
    }
    if (os_FileExists(listName) && !os_ReadFileLines(listName, OnArchiveConfigLine, &mounted)) {
        sys_DebugPrintEarly("Unable to read the archive list '%s'.", listName);
        return false;
    }
    for (const char* path : extraPaths) {
        if (Mount(path)) ++mounted;
    }
    return mounted > 0;
}

QVResult MountGameResources(const ICommandLineArgs* args) {
    return LoadArchiveConfig(args) ? QV_OK : QV_CANTLOADGAMERESOURCES;
}
