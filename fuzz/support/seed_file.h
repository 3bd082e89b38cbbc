// Writes one seed input of a fuzzer's corpus: the bytes as folder/name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline bool fuzz_WriteSeedFile(const std::string& folder, const std::string& name,
                               const std::vector<std::uint8_t>& bytes) {
    const std::string path = folder + "/" + name;
    std::FILE* const file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}
