// The local server's table of the files it uses (the world file and what
// its messages name), registered as "IServerFileMgr.Default" (version 0).
// Paths are keys without regard to letter case, '/' equal to '\'. The server
// manager starts the table with Init and ends it with Term. Main thread only.
#pragma once

#include <cstdint>

#include "core/base/hash_table.h"
#include "qv_registry.h"

inline constexpr const char* kServerFileMgrName = "IServerFileMgr.Default";
inline constexpr std::uint32_t kServerFileMgrVersion = 0;

inline constexpr std::uint32_t kServerFileBuckets = 500;
inline constexpr std::uint32_t kUsedFilesPerBlock = 64;

// One used file: the table entry that holds its path.
struct UsedFile {
    HashEntry* entry;
    void* link;

    // The path as it was first added.
    const char* GetName() const;
};

class IServerFileMgr final : public IQVInterface {
public:
    IServerFileMgr() = default;
    // At exit: whatever the server left is freed.
    ~IServerFileMgr() { Term(); }
    IServerFileMgr(const IServerFileMgr&) = delete;
    IServerFileMgr& operator=(const IServerFileMgr&) = delete;

    const char* GetClassName() const override { return "IServerFileMgr"; }

    // Makes the table (a table left from before is ended first).
    void Init();
    // Forgets every used file and destroys the table.
    void Term();
    // True when the file exists and is now one of the used files: the record
    // of its path, the first one added for an equal path, goes to *record
    // (when given). False, with nothing added, without a table, for a file no
    // tree holds (or a refused path) or when no record can be made.
    bool AddUsedFile(const char* path, UsedFile** record);

    std::uint32_t GetUsedFileCount() const { return count_; }
    // Walks the used files: ht_GetFirst / ht_GetNext, each entry's data being
    // its UsedFile. Null before Init.
    HashTable* GetTable() const { return table_; }

private:
    HashTable* table_ = nullptr;
    std::uint32_t count_ = 0;
};
