/*
 * Converts archive headers and table entries between packed little-endian bytes and structs, and
 * judges names. The parse and write functions mirror each other offset by offset on top of four
 * integer helpers, and check neither sizes nor values, so the caller must supply a buffer of the
 * full entry size. The name checks stand apart: a reader parses first and then validates the names
 * that the entries point to.
 */
#include "files/archive/archive_format.h"

#include <cstring>

#include "core/base/text_chars.h"

namespace {

std::uint32_t GetU32(const std::uint8_t* p) {
    // Each byte is widened before the shift, because a byte of 0x80 or more shifted by 24 as a
    // signed int would reach the sign bit. Assembling by bytes also works at any alignment and
    // host byte order: 03 00 00 00 gives 3.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t GetU64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(GetU32(p)) | (static_cast<std::uint64_t>(GetU32(p + 4)) << 32);
}

void PutU32(std::uint32_t value, std::uint8_t* p) {
    // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutU64(std::uint64_t value, std::uint8_t* p) {
    PutU32(static_cast<std::uint32_t>(value), p);
    PutU32(static_cast<std::uint32_t>(value >> 32), p + 4);
}

// One level of a path: [begin, end).
bool IsValidLevel(const char* begin, const char* end) {
    if (begin == end) return false;
    const std::size_t length = static_cast<std::size_t>(end - begin);
    // Refuses exactly "." and ".."; names such as "..." and ".cfg" pass.
    if ((length == 1 && begin[0] == '.') || (length == 2 && begin[0] == '.' && begin[1] == '.')) return false;
    for (const char* p = begin; p < end; ++p) {
        if (txt_IsSeparator(*p)) return false;
    }
    return true;
}

}  // namespace

void ArchiveParseHeader(const std::uint8_t* bytes, ArchiveHeader* header) {
    header->magic = GetU32(bytes + 0);
    header->version = GetU32(bytes + 4);
    header->stringTableSize = GetU32(bytes + 8);
    header->dirCount = GetU32(bytes + 12);
    header->fileCount = GetU32(bytes + 16);
    header->flagWord1 = GetU32(bytes + 20);
    header->flagWord2 = GetU32(bytes + 24);
    header->reserved = GetU32(bytes + 28);
    std::memcpy(header->id, bytes + 32, kArchiveIdSize);
}

void ArchiveParseFileEntry(const std::uint8_t* bytes, ArchiveFileEntry* entry) {
    entry->nameOffset = GetU32(bytes + 0);
    // The 64-bit fields start at offsets 4, 12 and 20, not on 8-byte boundaries, so the struct may
    // be padded differently and the bytes cannot simply be copied over it.
    entry->dataOffset = GetU64(bytes + 4);
    entry->size = GetU64(bytes + 12);
    entry->packedSize = GetU64(bytes + 20);
    entry->compression = GetU32(bytes + 28);
}

void ArchiveParseDirEntry(const std::uint8_t* bytes, ArchiveDirEntry* entry) {
    entry->nameOffset = GetU32(bytes + 0);
    // The cast turns a stored 0xFFFFFFFF back into -1, which is kArchiveNoIndex.
    entry->firstChild = static_cast<std::int32_t>(GetU32(bytes + 4));
    entry->nextSibling = static_cast<std::int32_t>(GetU32(bytes + 8));
    entry->fileCount = GetU32(bytes + 12);
}

void ArchiveWriteHeader(const ArchiveHeader& header, std::uint8_t* bytes) {
    PutU32(header.magic, bytes + 0);
    PutU32(header.version, bytes + 4);
    PutU32(header.stringTableSize, bytes + 8);
    PutU32(header.dirCount, bytes + 12);
    PutU32(header.fileCount, bytes + 16);
    PutU32(header.flagWord1, bytes + 20);
    PutU32(header.flagWord2, bytes + 24);
    PutU32(header.reserved, bytes + 28);
    std::memcpy(bytes + 32, header.id, kArchiveIdSize);
}

void ArchiveWriteFileEntry(const ArchiveFileEntry& entry, std::uint8_t* bytes) {
    PutU32(entry.nameOffset, bytes + 0);
    PutU64(entry.dataOffset, bytes + 4);
    PutU64(entry.size, bytes + 12);
    PutU64(entry.packedSize, bytes + 20);
    PutU32(entry.compression, bytes + 28);
}

void ArchiveWriteDirEntry(const ArchiveDirEntry& entry, std::uint8_t* bytes) {
    PutU32(entry.nameOffset, bytes + 0);
    PutU32(static_cast<std::uint32_t>(entry.firstChild), bytes + 4);
    PutU32(static_cast<std::uint32_t>(entry.nextSibling), bytes + 8);
    PutU32(entry.fileCount, bytes + 12);
}

bool ArchiveIsValidFileName(const char* name) {
    return name && IsValidLevel(name, name + std::strlen(name));
}

bool ArchiveIsValidDirName(const char* name) {
    if (!name) return false;
    if (*name == '\0') return true;
    const char* begin = name;
    for (const char* p = name;; ++p) {
        // The terminator closes the last level just as a backslash does, so an empty level is
        // caught anywhere: "a\b" passes, while "\a", "a\" and "a\\b" fail.
        if (*p == '\\' || *p == '\0') {
            if (!IsValidLevel(begin, p)) return false;
            if (*p == '\0') return true;
            begin = p + 1;
        }
    }
}

bool ArchiveStartsLikeDrive(const char* path) {
    if (!path) return false;
    const char c = path[0];
    // The letter test comes first, so path[1] is not read for an empty string.
    return ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && path[1] == ':';
}
