// The "QVAR" archive format, version 3, as stored (little-endian, tables
// back to back without padding):
//   header (48 bytes): magic, version, string-table size, directory count,
//     file count, first flag word, second flag word, reserved, 16-byte id;
//   string table: NUL-terminated names addressed by byte offsets;
//   file table: one 32-byte entry per file;
//   directory table: one 16-byte entry per directory.
// Member data lies anywhere else, at absolute offsets.
//
// Shared by the reader and the packing tool, so that both parse entries the
// same way; both sort names with SafeStrcmpNoCase (core/base/strings.h).
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint32_t kArchiveMagic = 0x52415651;  // "QVAR" read little-endian
inline constexpr std::uint32_t kArchiveVersion = 3;
inline constexpr std::uint32_t kArchiveHeaderSize = 48;
inline constexpr std::uint32_t kArchiveFileEntrySize = 32;
inline constexpr std::uint32_t kArchiveDirEntrySize = 16;
inline constexpr std::uint32_t kArchiveIdSize = 16;
inline constexpr std::int32_t kArchiveNoIndex = -1;
// Longest folder name (full path) a lookup can reach, in characters.
inline constexpr std::uint32_t kArchiveMaxFolderLength = 260;
// Compression field: 0 stores the member; anything else is one zlib stream.
inline constexpr std::uint32_t kArchiveStored = 0;
inline constexpr std::uint32_t kArchiveZlib = 1;

struct ArchiveHeader {
    std::uint32_t magic;
    std::uint32_t version;
    std::uint32_t stringTableSize;
    std::uint32_t dirCount;
    std::uint32_t fileCount;
    std::uint32_t flagWord1;
    std::uint32_t flagWord2;  // non-zero: a server may send the archive to joining clients
    std::uint32_t reserved;
    std::uint8_t id[kArchiveIdSize];
};

struct ArchiveFileEntry {
    std::uint32_t nameOffset;  // the member's own name, no folder part
    std::uint64_t dataOffset;  // absolute
    std::uint64_t size;        // as the member's stream reports it
    std::uint64_t packedSize;  // bytes stored at the data offset
    std::uint32_t compression;
};

struct ArchiveDirEntry {
    std::uint32_t nameOffset;  // full path inside the archive, '\' between levels; "" for the root
    std::int32_t firstChild;   // directory index, or -1
    std::int32_t nextSibling;  // directory index, or -1
    std::uint32_t fileCount;   // files directly in this directory
};

void ArchiveParseHeader(const std::uint8_t* bytes, ArchiveHeader* header);
void ArchiveParseFileEntry(const std::uint8_t* bytes, ArchiveFileEntry* entry);
void ArchiveParseDirEntry(const std::uint8_t* bytes, ArchiveDirEntry* entry);
void ArchiveWriteHeader(const ArchiveHeader& header, std::uint8_t* bytes);
void ArchiveWriteFileEntry(const ArchiveFileEntry& entry, std::uint8_t* bytes);
void ArchiveWriteDirEntry(const ArchiveDirEntry& entry, std::uint8_t* bytes);

// True for a member's own name: not empty, not "." or "..", no separator.
bool ArchiveIsValidFileName(const char* name);
// True for a directory path: "" (the root), or levels that are each valid
// file names, joined by single backslashes.
bool ArchiveIsValidDirName(const char* name);
// True for a path whose first level looks like a drive ("c:", "C:x"): the
// file manager refuses such paths, so no lookup ever reaches them.
bool ArchiveStartsLikeDrive(const char* path);
