// Writes the seed corpus of fuzz_shader_library: a few named effects, an
// empty library, binary data and a long name.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/support/seed_file.h"
#include "tools/library/shader_lib_writer.h"

static ShaderLibEntry Entry(const std::string& name, const std::string& data) {
    ShaderLibEntry entry;
    entry.name = name;
    // Copies by the string's length, so zero bytes inside the data are kept.
    entry.data.assign(data.begin(), data.end());
    return entry;
}

static int WriteSeeds(const std::string& folder) {
    std::vector<std::pair<std::string, ShaderLibDesc>> seeds;
    ShaderLibDesc three;
    // The last entry has no data, a case in which the fuzz target accepts a null data pointer.
    three.entries = {Entry("shaders\\a.fx", "technique Ambient { pass P0 { } }"), Entry("shaders\\b.fx", "b"),
                     Entry("c.fx", "")};
    seeds.emplace_back("three", three);
    seeds.emplace_back("empty", ShaderLibDesc());
    ShaderLibDesc binary;
    // The explicit length of 10 keeps the bytes after the first zero. Without it the string would
    // end after five bytes, at \x01.
    binary.entries = {Entry("bin.fxo", std::string("QVFX\x01\x00\x00\x00\xff\xfe", 10))};
    seeds.emplace_back("binary", binary);
    ShaderLibDesc longName;
    longName.entries = {Entry(std::string(1000, 'n'), std::string(2000, 'd'))};
    seeds.emplace_back("long_name", longName);
    for (const auto& [name, library] : seeds) {
        // No mode byte is added: the fuzz target picks the stream by the file's size, and an odd
        // size gets the one without a length.
        if (!fuzz_WriteSeedFile(folder, name + ".ShaderLib00p", WriteShaderLib(library))) {
            std::fprintf(stderr, "seed_shader_library: cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
