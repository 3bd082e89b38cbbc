#include "files/assets/asset_crc.h"

// Bodies follow; the declarations above are the stable interface.

std::uint32_t CRC32OfFile(IInStream&, const char*) { return 0; }
std::uint32_t CRC32Update(std::uint32_t crc, const void*, std::uint32_t) { return crc; }
void BuildCRCFilePath(const std::uint8_t*, char* buffer, std::uint32_t size) {
    if (size) buffer[0] = '\0';
}
void BuildCRCFileList(std::vector<CRCFileRecord>* list) {
    if (list) list->clear();
}
CFileCRCTable::CFileCRCTable() : buckets_(kBuckets) {}
void CFileCRCTable::Load(const std::vector<CRCFileRecord>&) { loaded_ = true; }
bool CFileCRCTable::LoadStream(IInStream&) { return false; }
FileCRCEntry* CFileCRCTable::Find(const char*) { return nullptr; }
void CFileCRCTable::Clear() {
    entries_.clear();
    for (auto& bucket : buckets_) bucket.clear();
    loaded_ = false;
}
CFileCRCTable& GetFileCRCTable() {
    static CFileCRCTable table;
    return table;
}
void CAssetCRC::Init() { initialized_ = true; }
bool CAssetCRC::Counts(const char*) const { return false; }
void CServerAssetCRC::BeginWorld(const char*) { total_ = 0; }
void CServerAssetCRC::OnAsset(const char*, bool) {}
CClientAssetCRC::CClientAssetCRC() : previous_(kCacheBuckets), current_(kCacheBuckets) {}
void CClientAssetCRC::BeginWorld(const char*) { total_ = 0; }
void CClientAssetCRC::OnAsset(const char*, bool) {}
void CClientAssetCRC::Reset() {}
void CClientAssetCRC::Place(Cache&, FileCRCEntry*) {}
FileCRCEntry* CClientAssetCRC::Take(Cache&, const char*, std::uint32_t) { return nullptr; }
