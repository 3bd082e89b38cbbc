// One mounted "QVAR" archive (files/archive_format.h): its tables, read once
// and checked in full at open, in one allocation; lookups by two binary
// searches; members opened as streams over three pooled file handles.
#pragma once

#include <cstdint>

#include "core/memory/owned.h"
#include "core/os/lock.h"
#include "core/os/win32_file.h"
#include "files/archive/archive_format.h"
#include "files/manager/file_tree.h"

struct ArchiveFileRecord {
    const char* name;
    std::uint64_t dataOffset;
    std::uint64_t size;
    std::uint64_t packedSize;
    std::uint32_t compression;
};

struct ArchiveDirRecord {
    const char* name;
    std::uint32_t fileCount;
    ArchiveFileRecord* files;  // the first of fileCount records
    ArchiveDirRecord* firstChild;
    ArchiveDirRecord* nextSibling;
};

// Why an archive was refused.
enum class ArchiveError : std::uint32_t {
    None,
    CannotOpen,        // missing, not a regular file, or unreadable
    TruncatedHeader,   // shorter than the header
    BadMagic,
    BadVersion,
    TablesBeyondFile,  // the tables as counted do not fit in the file
    ReadFailed,
    OutOfMemory,
    BadStringTable,    // not terminated, or a name offset outside it
    BadName,           // an empty, "." or ".." level, or a separator in a file name
    BadDirectoryLink,  // a child or sibling index outside the table, or a loop
    BadFileCount,      // the directories' file counts do not add up
    DataBeyondFile,    // a member's stored bytes run past the end of the file
    DuplicateName,     // two files of one folder, or two folders, share a name (letter case ignored)
    UnsortedTable,     // the folder table or a folder's files are out of lookup order
    UnreachableName,   // a folder name too long to look up, or a path that starts like a drive
};

const char* ArchiveErrorText(ArchiveError error);

class CArchiveTree final : public CFileTree {
public:
    static constexpr std::uint32_t kHandleCount = 3;
    // Longest folder part of a lookup, in characters.
    static constexpr std::uint32_t kMaxFolderLength = kArchiveMaxFolderLength;

    CArchiveTree() : CFileTree(kFileTreeArchive) {}
    ~CArchiveTree() override;

    // Opens and checks an archive; on failure the tree stays closed and
    // GetLastError says why.
    bool Open(const char* path);
    // Closes the pooled handles and frees the tables. A stream still using a
    // pooled handle keeps it and closes it on release.
    void Term();
    bool IsOpen() const { return block_ != nullptr; }
    ArchiveError GetLastError() const { return lastError_; }

    const ArchiveFileRecord* FindFile(const char* path) const;
    const ArchiveDirRecord* FindDirectory(const char* name) const;
    bool FileExists(const char* path) override { return FindFile(path) != nullptr; }
    // Where a stored member's bytes start in the archive; false for a
    // packed one.
    bool GetFileOffset(const char* path, std::uint64_t* offset) const;
    IInStream* OpenFile(const char* path) override;
    // Copies a member into a new temporary file and writes its disk path
    // into the buffer; on failure no file is left behind and the buffer is empty.
    bool ExtractToTemp(const char* path, char* buffer, std::uint32_t size);
    bool AddToListing(const char* directory, CFileListMerge* merge) override;

    const std::uint8_t* GetHeaderId() const { return id_; }
    bool GetHeaderFlag1() const { return flag1_; }
    bool GetHeaderFlag2() const { return flag2_; }
    const char* GetPath() const { return path_ ? path_ : ""; }

    std::uint32_t GetDirCount() const { return dirCount_; }
    const ArchiveDirRecord* GetDir(std::uint32_t index) const { return dirs_ + index; }

    // Gives a pooled handle back; false when it is not one of the three.
    bool ReleaseHandle(CWin32ReadFile* handle);
    // Pooled handles in use, for tests.
    std::uint32_t GetHandlesInUse();

private:
    struct PooledHandle {
        // While in use, the stream that borrowed the handle closes it if the
        // tree is closed first.
        QVOwned<CWin32ReadFile> file;
        bool inUse = false;
    };

    bool Fail(ArchiveError error);
    // A free pooled handle (pooled true) or a new private one; null when
    // none can be opened.
    CWin32ReadFile* AcquireHandle(bool* pooled);

    CCriticalSection lock_;
    PooledHandle handles_[kHandleCount];
    QVOwned<unsigned char> block_;  // string table, file records, directory records, path
    ArchiveFileRecord* files_ = nullptr;
    ArchiveDirRecord* dirs_ = nullptr;
    std::uint32_t fileCount_ = 0;
    std::uint32_t dirCount_ = 0;
    const char* path_ = nullptr;
    std::uint8_t id_[kArchiveIdSize] = {};
    bool flag1_ = false;
    bool flag2_ = false;
    ArchiveError lastError_ = ArchiveError::None;
};

// A disk file handle on the engine heap, opened on the path; null on failure.
CWin32ReadFile* NewArchiveHandle(const char* path);
void DeleteArchiveHandle(CWin32ReadFile* handle);
