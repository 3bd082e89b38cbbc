// Checksums of the content a world uses, so a game can check that client
// and server play with the same files. Each side's checker listens to the
// extension registry; the world asset loader tells it of the world file and
// of each asset. Only assets from trees that ship a CRC file count: the
// server adds the values listed there, the client the values of the files
// it really has. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "qv_stream.h"

class CFileTree;

// Longest name a CRC file record keeps, in characters.
inline constexpr std::uint32_t kCRCRecordMaxName = 260;

// CRC-32 (the reflected 0xEDB88320 polynomial) of every byte of the stream,
// continued over the path's base name in upper case; 0 for a failed read or
// an empty path.
std::uint32_t CRC32OfFile(IInStream& stream, const char* path);
// The standard CRC-32 continued over more bytes (start with 0).
std::uint32_t CRC32Update(std::uint32_t crc, const void* bytes, std::uint32_t length);

struct FileCRCEntry {
    char name[kCRCRecordMaxName + 1];
    std::uint32_t hash = 0;
    std::uint32_t fileCRC = 0;      // as the CRC file lists it
    std::uint32_t computedCRC = 0;  // as the client worked it out
};

struct CRCFileRecord {
    CFileTree* tree = nullptr;
    char path[kCRCRecordMaxName + 1];
};

// "CRC\" + the archive id as 32 hexadecimal digits (GUID order) + ".crc".
void BuildCRCFilePath(const std::uint8_t id[16], char* buffer, std::uint32_t size);
// The mounted trees that have a CRC file, in search order.
void BuildCRCFileList(std::vector<CRCFileRecord>* list);

class CFileCRCTable {
public:
    static constexpr std::uint32_t kBuckets = 512;

    CFileCRCTable();
    CFileCRCTable(const CFileCRCTable&) = delete;
    CFileCRCTable& operator=(const CFileCRCTable&) = delete;

    // Reads every listed file that opens; a later file's value for a name
    // replaces an earlier one's.
    void Load(const std::vector<CRCFileRecord>& list);
    // Reads one CRC file; false (and nothing added) for a damaged one.
    bool LoadStream(IInStream& stream);
    FileCRCEntry* Find(const char* name);
    void Clear();
    bool IsLoaded() const { return loaded_; }

private:
    std::deque<FileCRCEntry> entries_;
    std::vector<std::vector<FileCRCEntry*>> buckets_;
    bool loaded_ = false;
};

CFileCRCTable& GetFileCRCTable();

class CAssetCRC {
public:
    CAssetCRC() = default;
    CAssetCRC(const CAssetCRC&) = delete;
    CAssetCRC& operator=(const CAssetCRC&) = delete;
    virtual ~CAssetCRC() = default;
    // Starts a world's total with the world file itself.
    virtual void BeginWorld(const char* worldPath) = 0;
    virtual void OnAsset(const char* assetPath, bool alreadyLoaded) = 0;
    virtual void Reset() = 0;

    // Finds the trees with CRC files and loads the shared table once.
    void Init();
    bool IsInitialized() const { return initialized_; }
    std::uint32_t GetTotal() const { return total_; }

protected:
    // Whether the tree holding the asset is one with a CRC file.
    bool Counts(const char* path) const;

    std::uint32_t total_ = 0;

private:
    std::vector<CRCFileRecord> crcFiles_;
    bool initialized_ = false;
};

// Adds the values the CRC files list.
class CServerAssetCRC final : public CAssetCRC {
public:
    void BeginWorld(const char* worldPath) override;
    void OnAsset(const char* assetPath, bool alreadyLoaded) override;
    void Reset() override {}
};

// Adds the values of the files it has, reusing those of assets the previous
// world already loaded.
class CClientAssetCRC final : public CAssetCRC {
public:
    static constexpr std::uint32_t kCacheBuckets = 256;

    CClientAssetCRC();
    void BeginWorld(const char* worldPath) override;
    void OnAsset(const char* assetPath, bool alreadyLoaded) override;
    void Reset() override;

private:
    using Cache = std::vector<std::vector<FileCRCEntry*>>;
    static void Place(Cache& cache, FileCRCEntry* entry);
    static FileCRCEntry* Take(Cache& cache, const char* name, std::uint32_t hash);

    Cache previous_;
    Cache current_;
};
