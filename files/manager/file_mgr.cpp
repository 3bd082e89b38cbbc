/*
 * Keeps an ordered list of mounted archives and folders and answers asset lookups from the first
 * tree that has the path. New trees go in front, so the latest one mounted hides the same file in
 * older ones. Lookups drop one leading separator, refuse a path that would leave its tree and then
 * walk the list in order. A list entry owns one reference to its tree, given up by RemoveTree or
 * Term. The list is used under lock_; IndexOf and Recount do not take it themselves and rely on
 * their callers holding it.
 */
#include "files/manager/file_mgr.h"

#include <cstring>
#include <new>
#include <string>

#include "core/base/strings.h"
#include "core/memory/owned.h"
#include "files/manager/file_access_log.h"
#include "files/manager/file_list.h"
#include "core/os/engine_path.h"
#include "core/os/os_disk_files.h"

namespace {

const char* DropLeadingSeparator(const char* path) {
    // Drops one separator at most: "\maps" becomes "maps", but a second separator would stay.
    return (path && plat_IsSeparator(path[0])) ? path + 1 : path;
}

// An asset path with its leading separator dropped, or null when it would
// leave its tree.
const char* AssetPath(const char* path) {
    const char* const relative = DropLeadingSeparator(path);
    return (relative && plat_IsContentPath(relative)) ? relative : nullptr;
}


bool CopyOut(const std::string& text, char* buffer, std::uint32_t size) {
    if (buffer && size > 0) buffer[0] = '\0';
    // Equal sizes are refused as well, since the terminator needs a byte: 8 characters need a size
    // of 9.
    if (!buffer || text.size() >= size) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

// The cast is unchecked here and in AsFolder, so the caller must know the tree's kind from
// record.type first.
CArchiveTree* AsArchive(const FileTreeRecord& record) { return static_cast<CArchiveTree*>(record.tree); }
CDirectoryTree* AsFolder(const FileTreeRecord& record) { return static_cast<CDirectoryTree*>(record.tree); }

}  // namespace

CFileMgr& GetFileMgr() {
    static CFileMgr manager;
    return manager;
}

CFileMgr::CFileMgr() { trees_.reserve(kReservedTrees); }

CFileMgr::~CFileMgr() { Term(); }

void CFileMgr::Recount() {
    // The result is the position just past the last archive, not the number of archives: folder,
    // archive, folder gives 2. GetArchiveOffset uses it as its loop bound, so it must be worked
    // out again after each change to trees_.
    archiveCount_ = 0;
    for (std::size_t i = 0; i < trees_.size(); ++i) {
        if (trees_[i].type == kFileTreeArchive) archiveCount_ = static_cast<std::uint32_t>(i + 1);
    }
}

// Compares addresses without reading through the pointer, so RemoveTree and OpenFile may pass one
// that is null or not on the list.
std::int64_t CFileMgr::IndexOf(const CFileTree* tree) const {
    for (std::size_t i = 0; i < trees_.size(); ++i) {
        if (trees_[i].tree == tree) return static_cast<std::int64_t>(i);
    }
    return -1;
}

// The path is resolved once; what is checked there is what gets opened. A
// folder keeps the path as given for its root (its members are resolved
// below it as they open); an archive opens at the disk path.
CFileTree* CFileMgr::AddTree(const char* path, const char** why) { return MountTree(path, why, false); }

CFileTree* CFileMgr::AddDownloadedTree(const char* path, const char** why) { return MountTree(path, why, true); }

// Finds out what the path is on disk, builds the matching kind of tree and lists it only once that
// has worked. Until then a QVRef owns the tree, so a failing return also lets go of it.
CFileTree* CFileMgr::MountTree(const char* path, const char** why, bool downloaded) {
    CScopedLock guard(lock_);
    const char* unused = nullptr;
    // Bound to a local when the caller wants no reason, so the code below can set it without a
    // test. It stays null on success.
    const char*& reason = why ? *why : unused;
    reason = nullptr;
    std::string disk;
    const DiskPathKind kind = (path && *path && os_ToDiskPath(path, &disk)) ? os_GetDiskPathKind(disk) : DiskPathKind::None;
    if (kind == DiskPathKind::None) {
        reason = "not found";
        return nullptr;
    }
    QVRef<CFileTree> tree;
    if (kind == DiskPathKind::Folder) {
        QVRef<CDirectoryTree> folder = QVRef<CDirectoryTree>::Adopt(new (std::nothrow) CDirectoryTree());
        if (!folder || !folder->SetRoot(path)) {
            reason = "out of memory";
            return nullptr;
        }
        // Hands the one reference from the folder pointer to the base pointer without changing the
        // count.
        tree = QVRef<CFileTree>::Adopt(folder.Detach());
    } else {
        QVRef<CArchiveTree> archive = QVRef<CArchiveTree>::Adopt(new (std::nothrow) CArchiveTree());
        if (!archive) {
            reason = "out of memory";
            return nullptr;
        }
        if (!archive->Open(disk.c_str())) {
            reason = ArchiveErrorText(archive->GetLastError());
            return nullptr;
        }
        tree = QVRef<CFileTree>::Adopt(archive.Detach());
    }
    // This mark is what makes ExtractFile pass over the tree.
    if (downloaded) tree->MarkDownloaded();
    // The list holds the maker's reference from here on.
    trees_.insert(trees_.begin(), FileTreeRecord{tree->GetType(), tree.Get()});
    Recount();
    // Detach leaves the reference to the list entry. The returned pointer carries none of its own,
    // so the caller must not release it on the list's behalf.
    return tree.Detach();
}

bool CFileMgr::RemoveTree(CFileTree* tree) {
    CScopedLock guard(lock_);
    const std::int64_t index = IndexOf(tree);
    if (index < 0) return false;
    trees_.erase(trees_.begin() + index);
    Recount();
    // Done last, when trees_ no longer holds the pointer, because this may destroy the tree.
    tree->Release();
    return true;
}

void CFileMgr::Term() {
    CScopedLock guard(lock_);
    // Moving the records to a local list first means trees_ is already empty while the trees are
    // being released.
    std::vector<FileTreeRecord> trees;
    trees.swap(trees_);
    archiveCount_ = 0;
    for (const FileTreeRecord& record : trees) record.tree->Release();
}

void CFileMgr::EnumArchives(ArchiveEnumFn fn, void* user) {
    CScopedLock guard(lock_);
    if (!fn) return;
    for (const FileTreeRecord& record : trees_) {
        if (record.type != kFileTreeArchive) continue;
        const CArchiveTree* archive = AsArchive(record);
        // Called with the lock held and in the middle of a walk over trees_, so the callback must
        // not add or remove trees.
        fn(archive->GetPath(), archive->GetHeaderId(), archive->GetHeaderFlag1(), archive->GetHeaderFlag2(), user);
    }
}

void CFileMgr::GetTreeInfo(std::vector<TreeInfo>* info) {
    CScopedLock guard(lock_);
    if (!info) return;
    info->assign(trees_.size(), TreeInfo{});
    for (std::size_t i = 0; i < trees_.size(); ++i) {
        TreeInfo& out = (*info)[i];
        out.tree = trees_[i].tree;
        out.type = trees_[i].type;
        // A folder's archive fields keep the values that TreeInfo{} gave them above.
        if (trees_[i].type != kFileTreeArchive) continue;
        const CArchiveTree* archive = AsArchive(trees_[i]);
        SafeStrcpy(out.archivePath, archive->GetPath(), sizeof(out.archivePath));
        std::memcpy(out.archiveId, archive->GetHeaderId(), sizeof(out.archiveId));
        out.flag1 = archive->GetHeaderFlag1();
        out.flag2 = archive->GetHeaderFlag2();
    }
}

std::uint32_t CFileMgr::GetTreeCount() {
    CScopedLock guard(lock_);
    return static_cast<std::uint32_t>(trees_.size());
}

std::uint32_t CFileMgr::GetArchiveCount() {
    CScopedLock guard(lock_);
    // Folders in front of the last archive are included, as Recount explains.
    return archiveCount_;
}

IInStream* CFileMgr::OpenFile(const char* path, CFileTree* startTree) {
    CScopedLock guard(lock_);
    const char* const relative = AssetPath(path);
    if (!relative) return nullptr;
    std::int64_t first = 0;
    if (startTree) {
        first = IndexOf(startTree);
        // A start tree that is not mounted fails the call; the search does not fall back to the
        // front of the list.
        if (first < 0) return nullptr;
    }
    // The start tree itself is searched too: with four trees and the start at index 1, indexes 1,
    // 2 and 3 are tried.
    for (std::size_t i = static_cast<std::size_t>(first); i < trees_.size(); ++i) {
        IInStream* stream = trees_[i].tree->OpenFile(relative);
        // A tree that has the file but cannot open it is treated like one without it, and the next
        // tree gets its turn.
        if (!stream) continue;
        LogFileAccess(kFileAccessReadAsset, relative);
        return stream;
    }
    return nullptr;
}

bool CFileMgr::ExtractFile(const char* path, char* buffer, std::uint32_t size, bool* copied) {
    CScopedLock guard(lock_);
    if (copied) *copied = false;
    if (buffer && size > 0) buffer[0] = '\0';
    const char* const relative = AssetPath(path);
    if (!relative || !buffer) return false;
    for (const FileTreeRecord& record : trees_) {
        // Extracted files are what modules load: downloaded trees never supply them.
        if (record.tree->IsDownloaded() || !record.tree->FileExists(relative)) continue;
        // A loose file is already on disk, so its own path is returned; nothing is extracted or
        // logged, and *copied stays false.
        if (record.type == kFileTreeDirectory) return AsFolder(record)->GetRealPath(relative, buffer, size);
        // The first suitable tree decides: a failed extraction ends the call, even if a later tree
        // has the file too.
        if (!AsArchive(record)->ExtractToTemp(relative, buffer, size)) return false;
        if (copied) *copied = true;
        LogFileAccess(kFileAccessExtractedAsset, relative);
        return true;
    }
    return false;
}

bool CFileMgr::GetRealPath(const char* path, char* buffer, std::uint32_t size) {
    CScopedLock guard(lock_);
    if (buffer && size > 0) buffer[0] = '\0';
    const char* const relative = AssetPath(path);
    if (!relative) return false;
    for (const FileTreeRecord& record : trees_) {
        if (!record.tree->FileExists(relative)) continue;
        // An archive that holds the asset first shadows every later folder.
        if (record.type == kFileTreeArchive) return false;
        return AsFolder(record)->GetRealPath(relative, buffer, size);
    }
    return false;
}

// On success the buffer names the disk file to read, and *offset tells where the asset starts in
// it: 0 for a loose file, the position inside the archive file otherwise.
bool CFileMgr::LocateFile(const char* path, char* buffer, std::uint32_t size, std::uint64_t* offset) {
    CScopedLock guard(lock_);
    if (offset) *offset = 0;
    if (buffer && size > 0) buffer[0] = '\0';
    const char* const relative = AssetPath(path);
    if (!relative) return false;
    for (const FileTreeRecord& record : trees_) {
        if (!record.tree->FileExists(relative)) continue;
        if (record.type == kFileTreeDirectory) return AsFolder(record)->GetRealPath(relative, buffer, size);
        const CArchiveTree* archive = AsArchive(record);
        std::uint64_t dataOffset = 0;
        std::string disk;
        if (!archive->GetFileOffset(relative, &dataOffset) || !os_ToDiskPath(archive->GetPath(), &disk) ||
            !CopyOut(disk, buffer, size)) {
            // *offset is still 0 here, because dataOffset is handed out only after the path has
            // been copied.
            return false;
        }
        if (offset) *offset = dataOffset;
        return true;
    }
    return false;
}

bool CFileMgr::GetArchiveOffset(const char* path, CArchiveTree** tree, std::uint64_t* offset) {
    CScopedLock guard(lock_);
    if (tree) *tree = nullptr;
    if (offset) *offset = 0;
    const char* const relative = AssetPath(path);
    if (!relative) return false;
    // Positions from archiveCount_ onwards hold no archive, so they need no search.
    for (std::uint32_t i = 0; i < archiveCount_; ++i) {
        const FileTreeRecord& record = trees_[i];
        if (!record.tree->FileExists(relative)) continue;
        // A folder that comes before the archive and holds the file hides the archived copy.
        if (record.type == kFileTreeDirectory) return false;
        CArchiveTree* archive = AsArchive(record);
        std::uint64_t dataOffset = 0;
        if (!archive->GetFileOffset(relative, &dataOffset)) return false;
        if (tree) *tree = archive;
        if (offset) *offset = dataOffset;
        return true;
    }
    return false;
}

CFileTree* CFileMgr::FindTree(const char* path) {
    CScopedLock guard(lock_);
    const char* const relative = AssetPath(path);
    if (!relative) return nullptr;
    for (const FileTreeRecord& record : trees_) {
        // No reference is added for the caller, so a later RemoveTree or Term may destroy the tree
        // behind this pointer.
        if (record.tree->FileExists(relative)) return record.tree;
    }
    return nullptr;
}

FileListEntry* CFileMgr::ListDirectory(const char* directory) {
    CScopedLock guard(lock_);
    const char* const given = DropLeadingSeparator(directory ? directory : "");
    // Measured before trailing separators are cut, so they count towards the limit. A longer name
    // is refused because a shortened copy could name another folder.
    if (std::strlen(given) > kListDirectoryMaxLength) return nullptr;
    char folder[kListDirectoryMaxLength + 1];
    SafeStrcpy(folder, given, sizeof(folder));
    std::size_t length = std::strlen(folder);
    while (length > 0 && plat_IsSeparator(folder[length - 1])) folder[--length] = '\0';
    // An empty folder means the root of each tree and skips the check.
    if (length > 0 && !plat_IsContentPath(folder)) return nullptr;
    FileListEntry* list = nullptr;
    // Trees are visited in lookup order, so a name found in several is listed from the one
    // OpenFile tries first. Entries go in at the head, which puts those of later trees nearer the
    // front.
    CFileListMerge merge(&list);
    // A tree that runs out of memory ends its own part; what it added stays.
    for (const FileTreeRecord& record : trees_) {
        if (merge.BeginTree()) record.tree->AddToListing(folder, &merge);
    }
    return list;
}

void CFileMgr::FreeFileList(FileListEntry* list) {
    CScopedLock guard(lock_);
    FileListFree(list);
}

bool CFileMgr::DeleteFile(const char* path) {
    CScopedLock guard(lock_);
    // The path names a file on disk directly and is not looked up in the mounted trees.
    return os_DeleteFile(path);
}

void MakeEngineFilePath(std::uint32_t kind, const char* name, char* buffer, std::uint32_t size) {
    // Any kind but kEngineFileShader gets the engine folder: "blur" becomes
    // "shaders\internal\blur" for a shader and "engine\blur" otherwise. A null name gives the
    // folder alone.
    SafeSprintf(buffer, size, "%s%s", kind == kEngineFileShader ? "shaders\\internal\\" : "engine\\",
                name ? name : "");
}
