// Writes the seed corpus of the sectors fuzzer: two rooms joined by a
// portal under a split, one sector without a tree, and an empty block.
#include <cstdio>
#include <string>

#include "fuzz/support/seed_file.h"
#include "tools/world/sectors_writer.h"

namespace {

bool WriteSeed(const std::string& folder, const std::string& name, const SectorsSource& source) {
    CWorldRecordWriter writer;
    WriteSectorsBlock(writer, source);
    return fuzz_WriteSeedFile(folder, name, writer.Bytes());
}

}  // namespace

static int WriteSeeds(const std::string& folder) {
    SectorsSource lone;
    lone.sectors.push_back(BoxSector("Lone", {-10, -10, -10}, {10, 10, 10}));
    const bool ok = WriteSeed(folder, "two_rooms", TwoRoomSectors({{-100, 0, -100}, {100, 100, 100}}, 0)) && WriteSeed(folder, "lone", lone) &&
                    WriteSeed(folder, "empty", SectorsSource{});
    return ok ? 0 : 1;
}

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
