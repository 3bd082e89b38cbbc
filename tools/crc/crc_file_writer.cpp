/*
 * Builds the whole file in memory: an 8-byte header, then the records in the order given, with
 * numbers stored low byte first.
 */
#include "tools/crc/crc_file_writer.h"

namespace {

void PutU32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

// The name total counts characters only, not the length fields. One record named "ab" gives a
// total of 2 and a file of 8 + 2 + 2 + 4 = 16 bytes.
std::vector<std::uint8_t> BuildCRCFile(const std::vector<CRCRecordSource>& records) {
    std::uint32_t nameTotal = 0;
    for (const CRCRecordSource& record : records) nameTotal += static_cast<std::uint32_t>(record.name.size());
    std::vector<std::uint8_t> bytes;
    PutU32(bytes, static_cast<std::uint32_t>(records.size()));
    PutU32(bytes, nameTotal);
    for (const CRCRecordSource& record : records) {
        const auto length = static_cast<std::uint16_t>(record.name.size());
        bytes.push_back(static_cast<std::uint8_t>(length & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(length >> 8));
        bytes.insert(bytes.end(), record.name.begin(), record.name.end());
        PutU32(bytes, record.crc);
    }
    return bytes;
}
