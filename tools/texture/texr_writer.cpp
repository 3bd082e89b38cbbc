/*
 * Joins a 12-byte header, whose two 32-bit fields go low byte first, to the DDS bytes, which are
 * copied as they are.
 */
#include "tools/texture/texr_writer.h"

namespace {

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace

std::vector<std::uint8_t> texr_Write(const TexrFile& file) {
    std::vector<std::uint8_t> out;
    // 4 + 4 + 3 + 1 header bytes.
    out.reserve(12 + file.dds.size());
    PutU32(out, file.magic);
    PutU32(out, file.version);
    out.insert(out.end(), file.skips, file.skips + 3);
    out.push_back(file.spare);
    out.insert(out.end(), file.dds.begin(), file.dds.end());
    return out;
}
