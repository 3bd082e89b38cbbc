// Writes the seed corpus of the bundle fuzzer into the folder given, with
// the bundle writer: empty, ordinary, shared and unknown-extension members.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/support/seed_file.h"
#include "tools/bundle/bundle_writer.h"

namespace {

// Packs small hand-made member lists with WriteBundle and writes each result as one seed. The
// seeds vary in member names, contents and name layout, and a failed write turns the exit code to
// 1.
BundleMemberSource Member(const std::string& name, const std::string& text) {
    return {name, std::vector<std::uint8_t>(text.begin(), text.end()), {}, {}};
}

}  // namespace

static int WriteSeeds(const std::string& folder) {
    bool ok = fuzz_WriteSeedFile(folder, "empty", WriteBundle(std::vector<BundleMemberSource>{}));
    // The write stands before && ok, so it still runs after an earlier failure. The bundle
    // fuzzer's loader turns down text starting with '!', which sends d.raw down its refusal path.
    ok = fuzz_WriteSeedFile(folder, "members",
                            WriteBundle({Member("a.raw", "first member"), Member("maps\\b.raw", "second"),
                                         Member("c.other", "no type"), Member("d.raw", "!refused")})) &&
         ok;
    BundleSource shared;
    // Two members share a name but not their bytes, and the third has no bytes.
    shared.members = {Member("same.raw", "one"), Member("same.raw", "two"), Member("empty.raw", "")};
    ok = fuzz_WriteSeedFile(folder, "shared", WriteBundle(shared)) && ok;
    shared.separateNames = true;
    ok = fuzz_WriteSeedFile(folder, "separate", WriteBundle(shared)) && ok;
    return ok ? 0 : 1;
}

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
