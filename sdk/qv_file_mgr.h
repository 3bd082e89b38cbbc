// The file manager as the game modules see it, registered as
// "IQVFileMgr.Default" (version 0). Asset paths are relative to the mounted
// trees, user paths to the user's data folder; one leading '\' or '/' is
// dropped, and names that climb out ("..") or are absolute are refused.
#pragma once

#include <cstdint>

#include "qv_registry.h"
#include "qv_result.h"
#include "qv_stream.h"

inline constexpr const char* kQVFileMgrName = "IQVFileMgr.Default";
inline constexpr std::uint32_t kQVFileMgrVersion = 0;

// One entry of a directory listing: the last path part and the path
// relative to the tree root. Lists are freed whole through the manager.
struct FileListEntry {
    bool isFolder;
    char* name;
    char* path;
    FileListEntry* next;
};

class IQVFileMgr : public IQVInterface {
public:
    // Slot 0 is the class name (inherited).
    virtual FileListEntry* ListDirectory(const char* directory) = 0;                   // 2
    virtual void FreeFileList(FileListEntry* list) = 0;                                // 3
    virtual IInStream* OpenFile(const char* path) = 0;                                 // 4
    // A disk file holding the asset: its own path for a loose file, else a
    // temporary copy (copied is then set; delete it with DeleteFile).
    virtual QVResult ExtractFile(const char* path, char* buffer, std::uint32_t size, bool* copied) = 0;  // 5
    // Deletes the path exactly as given.
    virtual QVResult DeleteFile(const char* path) = 0;                                 // 6
    // The disk path of an asset whose first holder is a folder.
    virtual QVResult GetRealPath(const char* path, char* buffer, std::uint32_t size) = 0;  // 7
    // Reserved: does nothing and returns QV_ERROR.
    virtual QVResult Reserved8(const char* path, void* buffer, std::uint32_t size) = 0;  // 8
    virtual IInStream* OpenUserFile(const char* path) = 0;                             // 9
    // Reserved: return QV_OK and do nothing else.
    virtual QVResult Reserved10(const char* path) = 0;                                 // 10
    virtual QVResult Reserved11(const char* path) = 0;                                 // 11
    // Creates (truncating) a user file, with any missing folders.
    virtual IOutStream* CreateUserFile(const char* path) = 0;                          // 12
    // Reserved: return QV_ERROR and do nothing else.
    virtual QVResult Reserved13(const char* first, const char* second) = 0;            // 13
    virtual QVResult Reserved14(const char* first, const char* second) = 0;            // 14
    virtual QVResult CopyUserFile(const char* source, const char* target) = 0;         // 15
    virtual QVResult DeleteUserFile(const char* path) = 0;                             // 16
    // Writes the data folder + path into the buffer; always QV_OK.
    virtual QVResult GetUserFilePath(const char* path, char* buffer, std::uint32_t size) = 0;  // 17

protected:
    ~IQVFileMgr() = default;
};
