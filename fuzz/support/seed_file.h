// What the seed programs share: writing one seed input, and their entry.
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

// A seed program takes one argument, the corpus folder, and hands it to
// write; its exit code is write's.
inline int fuzz_SeedMain(int argc, char** argv, int (*write)(const std::string& folder)) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    return write(argv[1]);
}
