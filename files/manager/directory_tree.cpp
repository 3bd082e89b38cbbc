/*
 * Serves files from one disk folder. Opening, existence tests and real paths go through Resolve,
 * which joins the name to the root; a file counts as existing when it can be opened. Listings
 * instead search the disk with a pattern made from the root text, and pass on the entries whose
 * names no earlier tree supplied.
 */
#include "files/manager/directory_tree.h"

#include <cstring>

#include "core/memory/mem.h"
#include "core/os/os_find.h"
#include "core/os/os_path.h"
#include "core/base/strings.h"
#include "files/streams/streams.h"
#include "core/os/engine_path.h"

namespace {

bool EndsInSeparator(const char* text) {
    const std::size_t length = std::strlen(text);
    return length > 0 && plat_IsSeparator(text[length - 1]);
}

}  // namespace

bool CDirectoryTree::SetRoot(const char* path) {
    Term();
    const char* const text = path ? path : "";
    std::size_t length = std::strlen(text);
    const bool addSeparator = length > 0 && !EndsInSeparator(text);
    // One byte for the terminator and one more for an added separator: "data" takes 6 bytes and
    // becomes "data\".
    root_ = static_cast<char*>(mem_Alloc(length + (addSeparator ? 2 : 1)));
    if (!root_) return false;
    std::memcpy(root_, text, length);
    if (addSeparator) root_[length++] = '\\';
    root_[length] = '\0';
    return true;
}

void CDirectoryTree::Term() {
    mem_Free(root_);
    root_ = nullptr;
}

bool CDirectoryTree::Resolve(const char* name, std::string* disk) const {
    // Both texts are measured as given, before the conversion to a disk path.
    if (!name || std::strlen(GetRoot()) + std::strlen(name) > kMaxPathLength) return false;
    std::string rootDisk;
    if (*GetRoot() && !os_ToDiskPath(GetRoot(), &rootDisk)) return false;
    return plat_ResolvePathUnder(rootDisk, name, disk) == PlatPathStatus::Ok;
}

IInStream* CDirectoryTree::OpenFile(const char* name) {
    std::string disk;
    if (!Resolve(name, &disk)) return nullptr;
    return OpenFileInStream(disk.c_str());
}

bool CDirectoryTree::FileExists(const char* name) {
    IInStream* stream = OpenFile(name);
    if (!stream) return false;
    stream->Release();
    return true;
}

bool CDirectoryTree::GetRealPath(const char* name, char* buffer, std::uint32_t size) {
    if (buffer && size > 0) buffer[0] = '\0';
    std::string disk;
    // The size must leave room for the terminator, so a path of 20 characters needs at least 21.
    // The existence test comes last because it opens the file.
    if (!buffer || !Resolve(name, &disk) || disk.size() >= size || !FileExists(name)) return false;
    std::memcpy(buffer, disk.c_str(), disk.size() + 1);
    return true;
}

bool CDirectoryTree::AddToListing(const char* directory, CFileListMerge* merge) {
    const char* const folder = directory ? directory : "";
    // A folder that would leave the root lists nothing, as a missing one does.
    if (*folder && !plat_IsContentPath(folder)) return true;
    // With root "data\", folder "maps" needs a separator and gives "data\maps\*.*"; an empty
    // folder gives "data\*.*".
    const bool joined = *folder == '\0' || EndsInSeparator(folder);
    char pattern[kOsMaxPath];
    const int length = joined ? SafeSprintf(pattern, sizeof(pattern), "%s%s%s", GetRoot(), folder, "*.*")
                              : SafeSprintf(pattern, sizeof(pattern), "%s%s%s%s", GetRoot(), folder, "\\", "*.*");
    if (length < 0) return true;
    OsFindSearch* search = nullptr;
    FindFileInfo info;
    // Finding nothing is no failure: false is kept for an entry that could not be added.
    if (!os_FindFirst(pattern, &search, &info)) return true;
    bool ok = true;
    do {
        // In a do-while loop, continue goes to the condition, so the search still moves on.
        if (merge->HasEarlierName(info.name)) continue;
        ok = joined ? merge->Add(info.isFolder != 0, info.name, folder, info.name, nullptr)
                    : merge->Add(info.isFolder != 0, info.name, folder, "\\", info.name);
    } while (ok && os_FindNext(search, &info));
    // Also reached when Add fails, so the search is closed either way.
    os_FindClose(search);
    return ok;
}
