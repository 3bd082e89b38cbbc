// Writes the seed corpus of the CRC file fuzzer: a few records, one record
// with a long name, and an empty file.
#include <cstdio>
#include <string>

#include "fuzz/support/seed_file.h"
#include "tools/crc/crc_file_writer.h"

static int WriteSeeds(const std::string& folder) {
    const bool ok =
        fuzz_WriteSeedFile(folder, "records", BuildCRCFile({{"t\\a.tex", 1}, {"t\\b.tex", 2}, {"T\\A.TEX", 3}})) &&
        fuzz_WriteSeedFile(folder, "long", BuildCRCFile({{std::string(300, 'n'), 7}})) &&
        fuzz_WriteSeedFile(folder, "empty", BuildCRCFile({}));
    return ok ? 0 : 1;
}

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
