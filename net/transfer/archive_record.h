// What both sides of content transfer know about one archive, the folder
// named by an archive id, and the check that keeps a name from the network
// inside its folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/os/os_path.h"
#include "files/archive/archive_format.h"

class CFileTree;

struct ArchiveRecord {
    // The server's archive path as its file manager knows it, or, on the
    // client, the archive's base name from the list.
    char path[kOsMaxPath] = {};
    std::uint64_t fileSize = 0;
    // The size of what crosses the wire (the compressed copy).
    std::uint64_t transferSize = 0;
    // The tree of a downloaded archive once mounted (client); not owned.
    CFileTree* tree = nullptr;
    std::uint8_t firstFlag = 0;
    std::uint8_t transferable = 0;
    std::uint8_t id[kArchiveIdSize] = {};
    // Of the uncompressed archive.
    std::uint32_t crc = 0;
};

using ArchiveRecordList = std::vector<ArchiveRecord>;

// Characters of an id folder name, terminator excluded.
inline constexpr std::size_t kGuidDigits = 32;

// The id as 32 lower-case digits: the first four bytes as one little-endian
// u32, the next two pairs as little-endian u16s, then the last eight bytes
// one by one. Always terminated; false when the buffer is too small.
bool FormatGuid(char* buffer, std::size_t size, const std::uint8_t id[kArchiveIdSize]);
// root + the 32 digits + "\"; false (buffer emptied) when it does not fit.
bool MakeGuidFolderPath(char* buffer, std::size_t size, const std::uint8_t id[kArchiveIdSize], const char* root);

// The callback given to CFileMgr::EnumArchives with an ArchiveRecordList as
// its user value: a record with the path, the size on disk (0 when the file
// cannot be read), both flags and the id.
void AddArchiveRecord(const char* path, const std::uint8_t* id, bool firstFlag, bool secondFlag, void* list);

// True when the text can name a file inside a folder and nothing else: not
// empty, not "." or "..", no '\' or '/', no drive (':'), no control
// character.
bool IsSafeArchiveName(const char* name);
// The last part of a path (after the last '\' or '/').
const char* ArchiveBaseName(const char* path);
// Appends the name as one URL path segment: every byte other than letters,
// digits and "-._~" is percent-encoded, so a '#', '?', '%' or space in a
// name can neither cut the path nor turn into a query.
void AppendUrlSegment(std::string* url, const char* name);
