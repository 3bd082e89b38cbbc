// Writes the seed corpus of the world-asset fuzzer: the sample section, a
// bare list of assets, and an empty section.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/support/seed_file.h"
#include "tools/world/asset_writer.h"

namespace {

bool WriteSeed(const std::string& folder, const std::string& name, const AssetSectionSource& source) {
    CWorldRecordWriter writer;
    WriteAssetSection(writer, source);
    return writer.Bytes().size() < 8192 && fuzz_WriteSeedFile(folder, name, writer.Bytes());
}

}  // namespace

static int WriteSeeds(const std::string& folder) {
    AssetSectionSource list;
    list.assets = {{"textures", "a.dds"}, {"textures", "b.dds"}, {"dir.v1", "plain"}};
    const bool ok = WriteSeed(folder, "sample", SampleAssetSource()) && WriteSeed(folder, "list", list) &&
                    WriteSeed(folder, "empty", AssetSectionSource{});
    return ok ? 0 : 1;
}

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
