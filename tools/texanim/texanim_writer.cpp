/*
 * Packs the frame names into one block of zero-terminated strings with an offset for each, then
 * writes five 32-bit header fields, the block and the offsets.
 */
#include "tools/texanim/texanim_writer.h"

#include "tools/common/le_bytes.h"

std::vector<std::uint8_t> texanim_Write(const TexAnimFile& file) {
    std::vector<std::uint8_t> names;
    std::vector<std::uint32_t> offsets;
    for (const std::string& frame : file.frames) {
        // Taken before the name is appended: "a" and "bc" get offsets 0 and 2 in a 5-byte block.
        offsets.push_back(static_cast<std::uint32_t>(names.size()));
        names.insert(names.end(), frame.begin(), frame.end());
        names.push_back(0);
    }
    // A replaced block also changes the default size below, but not the offsets.
    if (file.nameBlock) names = *file.nameBlock;
    if (file.offsets) offsets = *file.offsets;

    std::vector<std::uint8_t> out;
    tool_AppendU32(out, file.magic);
    tool_AppendU32(out, file.version);
    tool_AppendU32(out, static_cast<std::uint32_t>(file.frameRate));
    tool_AppendU32(out, file.nameBlockSize.value_or(static_cast<std::uint32_t>(names.size())));
    tool_AppendU32(out, file.frameCount.value_or(static_cast<std::uint32_t>(file.frames.size())));
    out.insert(out.end(), names.begin(), names.end());
    for (const std::uint32_t offset : offsets) tool_AppendU32(out, offset);
    return out;
}
