// Bytes for the tests: a pattern whose every position shows, so that
// misplaced data is seen, and whole disk files read and written as given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace test_bytes {

// The same size and seed give the same bytes.
inline std::vector<std::uint8_t> Pattern(std::size_t size, std::uint32_t seed = 1) {
    std::vector<std::uint8_t> data(size);
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        data[i] = static_cast<std::uint8_t>(state >> 16);
    }
    return data;
}

// The file's bytes; none when it cannot be read. Read in one go: test
// modules of several megabytes are read while tests are listed, and a byte
// at a time is slow under the sanitizers.
inline std::vector<std::uint8_t> ReadDisk(const std::string& diskPath) {
    std::ifstream in(diskPath, std::ios::binary | std::ios::ate);
    if (!in) return {};
    const std::streamoff size = in.tellg();
    if (size <= 0) {
        // No size to go by (an empty file, or one that is not a plain file).
        std::ifstream stream(diskPath, std::ios::binary);
        return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return {};
    return bytes;
}

// The file's bytes as text; empty when it cannot be read.
inline std::string ReadDiskText(const std::string& diskPath) {
    std::ifstream in(diskPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Makes or replaces the file with exactly these bytes.
inline void WriteDisk(const std::string& diskPath, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(diskPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace test_bytes
