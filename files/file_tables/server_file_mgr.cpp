/*
 * Maps paths to pooled records through a hash table that exists between Init and Term. AddUsedFile
 * first makes sure that a mounted tree has the file, then returns the record already there or adds
 * one. The hash entry and the record point at each other: a walk of the table reaches the record,
 * and the record reads its path from the entry's key.
 */
#include "files/file_tables/server_file_mgr.h"

#include <cstring>

#include "core/memory/object_pool.h"
#include "files/manager/file_mgr.h"

namespace {

// Made before start-up; a pool lives until the process ends.
CObjectPool<UsedFile>& RecordPool() {
    static CObjectPool<UsedFile> pool(kUsedFilesPerBlock);
    return pool;
}

IServerFileMgr g_serverFileMgr;
QV_REGISTER_IMPL(g_serverFileMgr, kServerFileMgrName, kServerFileMgrVersion);

// The key is the path with its terminator.
std::uint32_t KeyLength(const char* path) { return static_cast<std::uint32_t>(std::strlen(path) + 1); }

}  // namespace

const char* UsedFile::GetName() const { return static_cast<const char*>(ht_GetKey(entry)); }

void IServerFileMgr::Init() {
    Term();
    table_ = ht_Create(kServerFileBuckets, kHashKeyPath);
}

void IServerFileMgr::Term() {
    if (!table_) return;
    HashPos pos = ht_GetFirst(table_);
    while (pos) {
        // Moves pos past the entry before that entry is removed below.
        HashEntry* const entry = ht_GetNext(&pos);
        RecordPool().Destroy(static_cast<UsedFile*>(ht_GetData(entry)));
        ht_Remove(table_, entry);
    }
    count_ = 0;
    ht_Destroy(table_);
    table_ = nullptr;
}

bool IServerFileMgr::AddUsedFile(const char* path, UsedFile** record) {
    if (record) *record = nullptr;
    // The terminator is part of the key, so it counts towards the limit.
    if (!table_ || !path || std::strlen(path) + 1 > kHashMaxKeyLength) return false;
    if (!GetFileMgr().FindTree(path)) return false;
    const std::uint32_t length = KeyLength(path);
    if (HashEntry* const found = ht_Find(table_, path, length)) {
        if (record) *record = static_cast<UsedFile*>(ht_GetData(found));
        return true;
    }
    UsedFile* const file = RecordPool().Make();
    if (!file) return false;
    HashEntry* const entry = ht_Add(table_, path, length);
    if (!entry) {
        // No entry refers to the record yet, so the table and the count stay as they were.
        RecordPool().Destroy(file);
        return false;
    }
    ++count_;
    file->entry = entry;
    file->link = nullptr;
    ht_SetData(entry, file);
    if (record) *record = file;
    return true;
}
