// CRC-32 of content files, the CRC files that list them, and the table that
// holds their records.
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/base/le_fields.h"
#include "core/base/strings.h"
#include "files/assets/asset_crc.h"
#include "files/manager/file_mgr.h"

namespace {

constexpr std::uint32_t kReadBlock = 1024;

// The name part of a path without its folder and extension.
void BaseName(const char* path, const char** start, std::size_t* length) {
    const char* name = path;
    for (const char* c = path; *c; ++c) {
        if (*c == '\\' || *c == '/') name = c + 1;
    }
    // The search starts after the last separator, so a dot in a folder name is ignored. For
    // example, "maps.v2\Hill.tga" gives "Hill", "a.b.tga" gives "a.b", and ".cfg" gives a length
    // of zero.
    const char* const dot = std::strrchr(name, '.');
    *start = name;
    *length = dot ? static_cast<std::size_t>(dot - name) : std::strlen(name);
}

bool IsDotEntry(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

}  // namespace

std::uint32_t CRC32Update(std::uint32_t crc, const void* bytes, std::uint32_t length) {
    // zlib does the inversion at the start and end of each call itself, so one call's result can
    // be passed straight into the next.
    return static_cast<std::uint32_t>(::crc32(crc, static_cast<const Bytef*>(bytes), length));
}

std::uint32_t CRC32OfFile(IInStream& stream, const char* path) {
    if (!path || !*path) return 0;
    std::uint32_t crc = 0;
    unsigned char block[kReadBlock];
    const std::uint64_t length = stream.GetLen();
    // Reading starts at the stream's current position, so a partly read stream yields the checksum
    // of the rest only. With 2500 bytes left the blocks are 1024, 1024 and 452.
    for (std::uint64_t position = stream.GetPos(); position < length;) {
        const auto bytes = static_cast<std::uint32_t>(std::min<std::uint64_t>(kReadBlock, length - position));
        if (stream.Read(block, bytes) != QV_OK) return 0;
        crc = CRC32Update(crc, block, bytes);
        position += bytes;
    }
    const char* name = nullptr;
    std::size_t nameLength = 0;
    BaseName(path, &name, &nameLength);
    for (std::size_t i = 0; i < nameLength; ++i) {
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF, which plain char can hold for non-ASCII letters.
        const auto upper = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(name[i])));
        crc = CRC32Update(crc, &upper, 1);
    }
    return crc;
}

void BuildCRCFilePath(const std::uint8_t id[16], char* buffer, std::uint32_t size) {
    if (!size) return;
    // The first four bytes and the next two pairs are read as little-endian numbers, the last
    // eight bytes in order. An id of bytes 01 to 10 (hexadecimal) gives
    // "CRC\0403020106050807090a0b0c0d0e0f10.crc". The path takes 41 bytes with its terminator, and
    // a smaller buffer gets it cut short.
    const std::uint32_t first = id[0] | (id[1] << 8) | (id[2] << 16) | (static_cast<std::uint32_t>(id[3]) << 24);
    const unsigned second = id[4] | (id[5] << 8);
    const unsigned third = id[6] | (id[7] << 8);
    std::snprintf(buffer, size, "CRC\\%08x%04x%04x%02x%02x%02x%02x%02x%02x%02x%02x.crc", first, second, third, id[8],
                  id[9], id[10], id[11], id[12], id[13], id[14], id[15]);
}

void BuildCRCFileList(std::vector<CRCFileRecord>* list) {
    if (!list) return;
    list->clear();
    CFileMgr& files = GetFileMgr();
    std::vector<TreeInfo> trees;
    files.GetTreeInfo(&trees);
    for (const TreeInfo& info : trees) {
        CRCFileRecord record;
        record.tree = info.tree;
        if (info.type == kFileTreeArchive) {
            BuildCRCFilePath(info.archiveId, record.path, sizeof(record.path));
            // Opened only to learn whether the file exists; an archive without one is left out of
            // the list.
            IInStream* probe = files.OpenFile(record.path);
            if (!probe) continue;
            SafeReleaseStream(&probe);
            list->push_back(record);
            continue;
        }
        FileListEntry* const entries = files.ListDirectory("CRC");
        for (const FileListEntry* entry = entries; entry; entry = entry->next) {
            // The listing is not requested for a particular tree, so an entry counts only when
            // FindTree resolves it to this one. The first match is taken, giving at most one CRC
            // file per tree.
            if (IsDotEntry(entry->name) || files.FindTree(entry->path) != info.tree) continue;
            SafeStrcpy(record.path, entry->path, sizeof(record.path));
            list->push_back(record);
            break;
        }
        files.FreeFileList(entries);
    }
}

CFileCRCTable& GetFileCRCTable() {
    static CFileCRCTable table;
    return table;
}

CFileCRCTable::CFileCRCTable() : buckets_(kBuckets) {}

void CFileCRCTable::Load(const std::vector<CRCFileRecord>& list) {
    for (const CRCFileRecord& record : list) {
        IInStream* stream = GetFileMgr().OpenFile(record.path);
        if (!stream) continue;
        LoadStream(*stream);
        SafeReleaseStream(&stream);
    }
    // Set even when no file opened or parsed, so later Init calls do not try again.
    loaded_ = true;
}

bool CFileCRCTable::LoadStream(IInStream& stream) {
    CLEFieldReader fields(stream);
    const std::uint32_t count = fields.U32();
    const std::uint32_t nameTotal = fields.U32();
    if (fields.Failed()) return false;
    // Read whole before anything is added: a damaged file adds nothing.
    // The records must be exactly the ones the header announces.
    struct Record {
        char name[kCRCRecordMaxName + 1];
        std::uint32_t crc;
    };
    std::vector<Record> records;
    std::uint64_t names = 0;
    // Runs to the end of the stream rather than to count, so that surplus bytes are noticed.
    while (stream.GetPos() < stream.GetLen()) {
        // Bytes left after the last announced record refuse the whole file, and records never
        // grows beyond count.
        if (records.size() == count) return false;
        Record& record = records.emplace_back();
        const std::uint64_t before = stream.GetPos();
        if (stream.ReadString(record.name, sizeof(record.name)) != QV_OK) return false;
        // Two bytes of each string are left out of the sum: a name that moves the stream by 10
        // bytes adds 8.
        names += stream.GetPos() - before - 2;
        record.crc = fields.U32();
        if (fields.Failed()) return false;
    }
    if (records.size() != count || names != nameTotal) return false;
    for (const Record& record : records) {
        // Find also sees entries added earlier in this loop, so a name repeated within one file
        // keeps its last value. Updating in place leaves computedCRC and existing pointers intact.
        if (FileCRCEntry* const known = Find(record.name)) {
            known->fileCRC = record.crc;
            continue;
        }
        // A deque does not move its elements when it grows at the end, so the pointers in the
        // buckets and in the client's caches stay valid. A vector would break them.
        FileCRCEntry& entry = entries_.emplace_back();
        SafeStrcpy(entry.name, record.name, sizeof(entry.name));
        entry.hash = StrHashNoCase(entry.name);
        entry.fileCRC = record.crc;
        std::vector<FileCRCEntry*>& bucket = buckets_[entry.hash & (kBuckets - 1)];
        bucket.insert(bucket.begin(), &entry);
    }
    return true;
}

FileCRCEntry* CFileCRCTable::Find(const char* name) {
    if (!name) return nullptr;
    const std::uint32_t hash = StrHashNoCase(name);
    for (FileCRCEntry* entry : buckets_[hash & (kBuckets - 1)]) {
        // Comparing the hashes first spares most string comparisons, and the name check then
        // settles collisions.
        if (entry->hash == hash && SafeStrEqualNoCase(entry->name, name)) return entry;
    }
    return nullptr;
}

void CFileCRCTable::Clear() {
    for (std::vector<FileCRCEntry*>& bucket : buckets_) bucket.clear();
    // This ends the life of every entry Find has returned, so no cache may still use one
    // afterwards.
    entries_.clear();
    loaded_ = false;
}
