// Writes texture animations ("TxAnm00") for tests, fuzz seeds, the sample
// content and qvtexanim: the frames' names and rate, with every field of
// the file settable to anything for damaged files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TexAnimFile {
    std::uint32_t magic = 0x41545651u;  // "QVTA"
    std::uint32_t version = 1;
    std::int32_t frameRate = 10;
    // One per frame, in order; each is written into the name block once.
    std::vector<std::string> frames;
    // Replace what the frames give: the name block's bytes, its stated size,
    // the frame count and the offsets (written as given, whatever the count).
    std::optional<std::vector<std::uint8_t>> nameBlock;
    std::optional<std::uint32_t> nameBlockSize;
    std::optional<std::uint32_t> frameCount;
    std::optional<std::vector<std::uint32_t>> offsets;
};

std::vector<std::uint8_t> texanim_Write(const TexAnimFile& file);
