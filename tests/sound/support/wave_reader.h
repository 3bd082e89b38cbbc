// A small reader of the PCM RIFF/WAVE files the driver writes, independent
// of the driver's own reader.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace sound_test {

// Turns a complete WAVE image in memory into its format fields and 16-bit samples. ReadPcmWave
// checks the outer header and then walks the chunks, taking each number through ReadLe; it returns
// at the first data chunk that follows a format chunk and steps over other chunks.
struct PcmWave {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;
    std::vector<std::int16_t> samples;  // 16-bit data, interleaved
};

inline std::uint32_t ReadLe(const std::uint8_t* at, int bytes) {
    std::uint32_t value = 0;
    // Starts at the highest byte, so 44 AC 00 00 gives 0xAC44, or 44100, on a host of either byte
    // order.
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | at[i];
    return value;
}

// False unless the bytes are exactly one RIFF/WAVE file with "fmt " and "data".
inline bool ReadPcmWave(const void* image, std::size_t size, PcmWave* out) {
    const auto* bytes = static_cast<const std::uint8_t*>(image);
    if (!bytes || size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) {
        return false;
    }
    // The stored size leaves out the 8 bytes of the id and the size field: an image of 244 bytes
    // must store 236.
    if (ReadLe(bytes + 4, 4) + 8 != size) return false;
    bool haveFormat = false;
    for (std::size_t at = 12; at + 8 <= size;) {
        const std::uint32_t length = ReadLe(bytes + at + 4, 4);
        if (at + 8 + length > size) return false;
        const std::uint8_t* body = bytes + at + 8;
        if (std::memcmp(bytes + at, "fmt ", 4) == 0 && length >= 16) {
            out->formatTag = static_cast<std::uint16_t>(ReadLe(body, 2));
            out->channels = static_cast<std::uint16_t>(ReadLe(body + 2, 2));
            out->rate = ReadLe(body + 4, 4);
            out->bits = static_cast<std::uint16_t>(ReadLe(body + 14, 2));
            haveFormat = true;
        } else if (std::memcmp(bytes + at, "data", 4) == 0 && haveFormat) {
            if (out->bits != 16) return false;
            out->samples.resize(length / 2);
            for (std::size_t i = 0; i < out->samples.size(); ++i) {
                out->samples[i] = static_cast<std::int16_t>(ReadLe(body + i * 2, 2));
            }
            return true;
        }
        // Chunks are padded to even lengths, so a body of 3 bytes moves on by 8 + 3 + 1 = 12.
        at += 8 + length + (length & 1);
    }
    return false;
}

}  // namespace sound_test
