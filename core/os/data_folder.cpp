/*
 * Works out the user's data folder as a disk path ending in a slash; it builds the string and does
 * not create the folder. The override variable wins and is used as given, then an absolute
 * XDG_DATA_HOME, then .local/share under the home folder. Only the home lookup can fail, and the
 * result is then left empty.
 */
#include "core/os/data_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

// A variable that is set but empty counts as unset.
const char* NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return (value && *value) ? value : nullptr;
}

bool HomeFolder(std::string* home) {
    if (const char* value = NonEmptyEnv("HOME")) {
        home->assign(value);
        return true;
    }
    std::vector<char> buffer(16384);
    passwd entry;
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir || !*found->pw_dir) {
        return false;
    }
    // The entry's strings live in the local buffer, so the path is copied out before returning.
    home->assign(found->pw_dir);
    return true;
}

void EndWithSlash(std::string* folder) {
    if (folder->empty() || folder->back() != '/') folder->push_back('/');
}

}  // namespace

bool plat_GetDataFolder(std::string* diskFolder) {
    diskFolder->clear();
    if (const char* overridden = NonEmptyEnv(kPlatDataFolderOverride)) {
        diskFolder->assign(overridden);
        EndWithSlash(diskFolder);
        return true;
    }
    std::string base;
    // The base directory specification ignores relative values.
    const char* xdg = NonEmptyEnv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') {
        base.assign(xdg);
    } else {
        if (!HomeFolder(&base)) return false;
        EndWithSlash(&base);
        base += ".local/share";
    }
    EndWithSlash(&base);
    base += "Quenwickworks/Drossvale/";
    *diskFolder = std::move(base);
    return true;
}
