// Writes the seed corpus of the STC_FILE_IDS fuzzer into the folder given:
// message bodies from empty to long names and repeated ids.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/support/seed_file.h"
#include "tools/net/file_ids_writer.h"
#include "tools/transfer/transfer_message_writer.h"

namespace {

bool WriteSeed(const std::string& folder, const char* name, const FileIdsContent& content) {
    CPacketWriter writer;
    WriteFileIdsContent(writer, content, false);
    return fuzz_WriteSeedFile(folder, name, PacketBytes(writer));
}

}  // namespace

static int WriteSeeds(const std::string& folder) {
    bool ok = WriteSeed(folder, "empty", FileIdsContent{});
    ok = WriteSeed(folder, "table", {{{0, "Worlds\\Start.dat"}, {1, "Models\\Crate.Model00p"}, {2, "Sounds\\Door.wav"}}}) &&
         ok;
    ok = WriteSeed(folder, "repeated", {{{5, "first"}, {5, "second"}, {40, ""}}}) && ok;
    ok = WriteSeed(folder, "long_name", {{{65534, std::string(1024, 'n')}}}) && ok;
    return ok ? 0 : 1;
}

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
