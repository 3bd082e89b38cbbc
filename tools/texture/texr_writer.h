// Writes texture files ("TEXR": magic, version, three mip-skip bytes and a
// spare byte, then a DDS file) for tests, fuzz seeds and the texture tool.
// Every field can be set to anything.
#pragma once

#include <cstdint>
#include <vector>

struct TexrFile {
    std::uint32_t magic = 0x52584554u;  // "TEXR"
    std::uint32_t version = 1;
    // For "LODTextures" 2, 1 and any other value.
    std::uint8_t skips[3] = {};
    std::uint8_t spare = 0;
    std::vector<std::uint8_t> dds;  // the whole DDS file
};

std::vector<std::uint8_t> texr_Write(const TexrFile& file);
