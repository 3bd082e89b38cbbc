/*
 * Keeps a running 32-bit total of content checksums for the current world, from listed values on
 * the server and from computed ones on the client. Init comes first, because Counts turns down
 * every path while crcFiles_ is empty. BeginWorld restarts the total and each OnAsset adds to it
 * with wrap-around, so the order of the assets does not change the sum. The client's two caches
 * hold pointers into the shared CRC table and do not own them.
 */
#include "files/assets/asset_crc.h"

#include <algorithm>

#include "core/base/strings.h"
#include "files/manager/file_mgr.h"

void CAssetCRC::Init() {
    BuildCRCFileList(&crcFiles_);
    CFileCRCTable& table = GetFileCRCTable();
    if (!table.IsLoaded()) table.Load(crcFiles_);
    initialized_ = true;
}

bool CAssetCRC::Counts(const char* path) const {
    if (!path || !*path) return false;
    const CFileTree* const tree = GetFileMgr().FindTree(path);
    if (!tree) return false;
    return std::any_of(crcFiles_.begin(), crcFiles_.end(),
                       [tree](const CRCFileRecord& record) { return record.tree == tree; });
}

void CServerAssetCRC::BeginWorld(const char* worldPath) {
    total_ = 0;
    OnAsset(worldPath, false);
}

void CServerAssetCRC::OnAsset(const char* assetPath, bool) {
    if (!Counts(assetPath)) return;
    // A file in a counted tree that no CRC file lists adds nothing.
    if (const FileCRCEntry* const entry = GetFileCRCTable().Find(assetPath)) total_ += entry->fileCRC;
}

namespace {

std::uint32_t CRCOfAsset(const char* path) {
    IInStream* stream = GetFileMgr().OpenFile(path);
    if (!stream) return 0;
    const std::uint32_t crc = CRC32OfFile(*stream, path);
    SafeReleaseStream(&stream);
    return crc;
}

void Unlink(std::vector<std::vector<FileCRCEntry*>>& cache, const FileCRCEntry* entry) {
    // The mask picks a bucket because kCacheBuckets is a power of two: hash 0x1234 goes to bucket
    // 0x34.
    std::vector<FileCRCEntry*>& bucket = cache[entry->hash & (CClientAssetCRC::kCacheBuckets - 1)];
    bucket.erase(std::remove(bucket.begin(), bucket.end(), entry), bucket.end());
}

}  // namespace

CClientAssetCRC::CClientAssetCRC() : previous_(kCacheBuckets), current_(kCacheBuckets) {}

void CClientAssetCRC::BeginWorld(const char* worldPath) {
    total_ = 0;
    // previous_ is left alone, so Reset has to run before this call if the last world's entries
    // are to be reused.
    current_.assign(kCacheBuckets, {});
    if (Counts(worldPath)) total_ = CRCOfAsset(worldPath);
}

void CClientAssetCRC::OnAsset(const char* assetPath, bool alreadyLoaded) {
    if (!Counts(assetPath)) return;
    const std::uint32_t hash = StrHashNoCase(assetPath);
    if (alreadyLoaded) {
        // Take also removes the entry, which lets it move to current_ without sitting in both
        // caches.
        if (FileCRCEntry* const cached = Take(previous_, assetPath, hash)) {
            total_ += cached->computedCRC;
            Place(current_, cached);
            return;
        }
    }
    FileCRCEntry* const entry = GetFileCRCTable().Find(assetPath);
    // Unlisted files are skipped as on the server, which keeps the two totals comparable.
    if (!entry) return;
    entry->computedCRC = CRCOfAsset(assetPath);
    total_ += entry->computedCRC;
    // A record sits in one cache at most.
    Unlink(previous_, entry);
    Place(current_, entry);
}

void CClientAssetCRC::Reset() {
    previous_ = std::move(current_);
    // The move may leave current_ without buckets, and Place indexes them unchecked.
    current_.assign(kCacheBuckets, {});
}

void CClientAssetCRC::Place(Cache& cache, FileCRCEntry* entry) {
    Unlink(cache, entry);
    std::vector<FileCRCEntry*>& bucket = cache[entry->hash & (kCacheBuckets - 1)];
    bucket.insert(bucket.begin(), entry);
}

FileCRCEntry* CClientAssetCRC::Take(Cache& cache, const char* name, std::uint32_t hash) {
    std::vector<FileCRCEntry*>& bucket = cache[hash & (kCacheBuckets - 1)];
    for (auto it = bucket.begin(); it != bucket.end(); ++it) {
        if ((*it)->hash == hash && SafeStrEqualNoCase((*it)->name, name)) {
            FileCRCEntry* const found = *it;
            bucket.erase(it);
            return found;
        }
    }
    return nullptr;
}
