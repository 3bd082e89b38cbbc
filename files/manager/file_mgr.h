// The engine's single view of content: an ordered list of file trees
// (archives and loose folders). An asset comes from the first tree in search
// order that holds it, so a tree mounted later shadows those mounted before
// it. User files (settings, saved games) are a separate name space in the
// user's data folder, outside the trees.
//
// Every public operation holds the manager's lock for its whole duration;
// the streams it hands out are used without it. Lock order: the manager's
// lock, then an archive's handle lock or a stream-pool lock, never the
// reverse.
//
// Paths: one leading '\' or '/' is dropped. Asset and user paths must stay
// inside their tree or the data folder: a '..' part, an absolute path or a
// drive name is refused (the operation fails as for a missing file).
// Nothing here prints errors; callers do.
#pragma once

#include <cstdint>
#include <vector>

#include "core/os/lock.h"
#include "core/os/os_path.h"
#include "files/archive/archive_tree.h"
#include "files/manager/directory_tree.h"
#include "files/manager/file_tree.h"
#include "qv_stream.h"

struct FileTreeRecord {
    FileTreeType type;
    CFileTree* tree;
};

struct TreeInfo {
    CFileTree* tree;
    FileTreeType type;
    // Archives only; zero for a folder.
    char archivePath[kOsMaxPath];
    std::uint8_t archiveId[kArchiveIdSize];
    bool flag1;
    bool flag2;
};

using ArchiveEnumFn = void (*)(const char* path, const std::uint8_t* id, bool flag1, bool flag2, void* user);

// Longest directory ListDirectory takes, in characters.
inline constexpr std::uint32_t kListDirectoryMaxLength = 519;

class CFileMgr {
public:
    static constexpr std::uint32_t kReservedTrees = 8;

    CFileMgr();
    ~CFileMgr();
    CFileMgr(const CFileMgr&) = delete;
    CFileMgr& operator=(const CFileMgr&) = delete;

    // Mounts a folder or an archive (a trusted path) ahead of every tree
    // mounted so far; the same path may be mounted twice. Null on failure,
    // with the reason in *why when it is given.
    CFileTree* AddTree(const char* path, const char** why = nullptr);
    // The same for content a remote server supplied: the tree is marked
    // downloaded before it is listed, so module extraction never sees it
    // unmarked.
    CFileTree* AddDownloadedTree(const char* path, const char** why = nullptr);
    // Unmounts one tree; streams still open on it keep it alive until they
    // are released.
    bool RemoveTree(CFileTree* tree);
    // Unmounts every tree (at exit).
    void Term();
    // fn(archive path, archive id, first flag, second flag, user) for every
    // archive, in search order.
    void EnumArchives(ArchiveEnumFn fn, void* user);
    void GetTreeInfo(std::vector<TreeInfo>* info);
    std::uint32_t GetTreeCount();
    // One more than the index of the last archive in search order.
    std::uint32_t GetArchiveCount();

    // From the given tree on (inclusive), else from the first; null when the
    // start tree is not mounted or no tree holds the path.
    IInStream* OpenFile(const char* path, CFileTree* startTree = nullptr);
    // A disk file holding the asset: a folder's file, or a temporary copy of
    // an archive member (copied set; the caller deletes it with DeleteFile).
    // Downloaded trees are passed by.
    bool ExtractFile(const char* path, char* buffer, std::uint32_t size, bool* copied);
    // The disk path when the first tree holding the asset is a folder.
    bool GetRealPath(const char* path, char* buffer, std::uint32_t size);
    // The disk file holding the asset's data and the data's offset in it
    // (0 for a loose file); false for an archive member stored packed.
    bool LocateFile(const char* path, char* buffer, std::uint32_t size, std::uint64_t* offset);
    // The first archive among the archives' part of the search order that
    // holds the asset; false when a folder before it holds it.
    bool GetArchiveOffset(const char* path, CArchiveTree** tree, std::uint64_t* offset);
    CFileTree* FindTree(const char* path);
    // The directory's entries merged over every tree, each name once (the
    // first tree's entry wins). Free the list with FreeFileList.
    FileListEntry* ListDirectory(const char* directory);
    void FreeFileList(FileListEntry* list);

    // The data folder + path; false (empty buffer) when the path is refused
    // or does not fit.
    bool GetUserFilePath(const char* path, char* buffer, std::uint32_t size);
    IInStream* OpenUserFile(const char* path);
    // Creates (truncating) a user file, making its missing folders.
    IOutStream* CreateUserFile(const char* path);
    // Both in the data folder; a failed copy leaves no target behind, and a
    // file is never copied onto itself.
    bool CopyUserFile(const char* source, const char* target);
    bool DeleteUserFile(const char* path);
    // Deletes the path exactly as given (not in the data folder).
    bool DeleteFile(const char* path);

    CCriticalSection& GetLock() { return lock_; }

private:
    CFileTree* MountTree(const char* path, const char** why, bool downloaded);
    void Recount();
    // The index of a mounted tree, or -1.
    std::int64_t IndexOf(const CFileTree* tree) const;
    bool UserPath(const char* path, char* full, std::uint32_t size) const;
    IInStream* OpenUserFileQuiet(const char* path);
    IOutStream* CreateUserFileQuiet(const char* path);

    CCriticalSection lock_;
    std::vector<FileTreeRecord> trees_;
    std::uint32_t archiveCount_ = 0;
};

CFileMgr& GetFileMgr();

// "engine\" + name, or "shaders\internal\" + name for kind 2; always terminated.
inline constexpr std::uint32_t kEngineFileShader = 2;
void MakeEngineFilePath(std::uint32_t kind, const char* name, char* buffer, std::uint32_t size);
