/*
 * Turns archive ids, paths and names into the forms that content transfer uses: a folder path made
 * from an id, a record in the caller's list, a checked file name and an encoded URL segment. The
 * functions share no state and leave their results in the caller's buffer, list or string.
 * MakeGuidFolderPath puts the digits from FormatGuid between a root and a backslash. Both empty a
 * usable buffer when the text does not fit, so no half path is left behind.
 */
#include "net/transfer/archive_record.h"

#include <cstring>

#include "core/base/strings.h"

namespace {

std::uint32_t LittleEndian(const std::uint8_t* bytes, std::size_t count) {
    std::uint32_t value = 0;
    // Takes the highest byte first, whatever the machine's byte order: 78 56 34 12 gives
    // 0x12345678.
    for (std::size_t i = count; i-- > 0;) value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

bool FormatGuid(char* buffer, std::size_t size, const std::uint8_t id[kArchiveIdSize]) {
    if (!buffer || size == 0) return false;
    const int written = SafeSprintf(buffer, size, "%08x%04x%04x%02x%02x%02x%02x%02x%02x%02x%02x",
                                    LittleEndian(id, 4), LittleEndian(id + 4, 2), LittleEndian(id + 6, 2), id[8],
                                    id[9], id[10], id[11], id[12], id[13], id[14], id[15]);
    // A full id is 8 + 4 + 4 + 16 = 32 digits; any other length counts as failure.
    if (written < 0 || static_cast<std::size_t>(written) != kGuidDigits) {
        buffer[0] = '\0';
        return false;
    }
    return true;
}

bool MakeGuidFolderPath(char* buffer, std::size_t size, const std::uint8_t id[kArchiveIdSize], const char* root) {
    if (!buffer || size == 0) return false;
    char digits[kGuidDigits + 1];
    FormatGuid(digits, sizeof(digits), id);
    const char* const base = root ? root : "";
    // Counts the backslash, and ">=" leaves room for the terminator: a root of 10 characters needs
    // a buffer of 44.
    if (std::strlen(base) + kGuidDigits + 1 >= size) {
        buffer[0] = '\0';
        return false;
    }
    SafeSprintf(buffer, size, "%s%s%s", base, digits, "\\");
    return true;
}

void AddArchiveRecord(const char* path, const std::uint8_t* id, bool firstFlag, bool secondFlag, void* list) {
    auto* const records = static_cast<ArchiveRecordList*>(list);
    ArchiveRecord record;
    SafeStrcpy(record.path, path ? path : "", sizeof(record.path));
    if (!os_GetFileSize(record.path, &record.fileSize)) record.fileSize = 0;
    record.firstFlag = firstFlag ? 1 : 0;
    record.transferable = secondFlag ? 1 : 0;
    // Without an id the record keeps its zeros. The transfer size and the CRC are not set here
    // either.
    if (id) std::memcpy(record.id, id, kArchiveIdSize);
    records->push_back(record);
}

bool IsSafeArchiveName(const char* name) {
    if (!name || !*name) return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (const char* c = name; *c; ++c) {
        // As a signed char, a byte from 0x80 up would be negative and fail the control test, so
        // UTF-8 names would be refused.
        const auto u = static_cast<unsigned char>(*c);
        if (u < 0x20 || u == 0x7f || u == '\\' || u == '/' || u == ':') return false;
    }
    return true;
}

const char* ArchiveBaseName(const char* path) {
    if (!path) return "";
    const char* base = path;
    for (const char* c = path; *c; ++c) {
        // A path that ends in a separator gives an empty name. The result points into the path and
        // lives only as long as it does.
        if (*c == '\\' || *c == '/') base = c + 1;
    }
    return base;
}

void AppendUrlSegment(std::string* url, const char* name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char* c = name ? name : ""; *c; ++c) {
        const auto u = static_cast<unsigned char>(*c);
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' ||
                           u == '.' || u == '_' || u == '~';
        if (plain) {
            url->push_back(static_cast<char>(u));
        } else {
            url->push_back('%');
            // A space becomes %20. The unsigned byte keeps both indexes within 0 to 15.
            url->push_back(kHex[u >> 4]);
            url->push_back(kHex[u & 15]);
        }
    }
}
