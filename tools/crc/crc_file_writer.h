// Writes the per-archive CRC files (record count, name total, then per
// record a 16-bit-length name and its CRC), for tests, fuzz seeds and tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CRCRecordSource {
    std::string name;
    std::uint32_t crc = 0;
};

// The header's count and name total match the records.
std::vector<std::uint8_t> BuildCRCFile(const std::vector<CRCRecordSource>& records);
