// Writes the seed corpus of the content-transfer fuzzer into the folder
// given: every message of both directions, each behind its direction byte.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/support/seed_file.h"
#include "tools/transfer/transfer_message_writer.h"

namespace {

// Builds sample messages with the message writers and stores the packet bytes of each behind a
// direction byte, 0 for server to client and 1 for client to server. Each message gets a packet
// writer of its own, so no seed carries another's bits. A failed write does not stop the later
// ones, but it makes the exit code 1.
bool WriteSeed(const std::string& folder, const char* name, std::uint8_t direction, CPacketWriter& writer) {
    std::vector<std::uint8_t> bytes = PacketBytes(writer);
    bytes.insert(bytes.begin(), direction);
    return fuzz_WriteSeedFile(folder, name, bytes);
}

// Each byte is the seed plus 17 times its index, cut to eight bits: Id(1) begins 1, 18, 35. Ids
// from different seeds differ in every byte.
ArchiveIdBytes Id(std::uint8_t seed) {
    ArchiveIdBytes id;
    for (std::size_t i = 0; i < id.size(); ++i) id[i] = static_cast<std::uint8_t>(seed + i * 17);
    return id;
}

}  // namespace

static int WriteSeeds(const std::string& folder) {
    bool ok = true;

    ListContent list;
    list.archives.push_back({"Drossvale.qvar", true, 1048576, 0x12345678, 400000, Id(1)});
    list.archives.push_back({"Maps.qvar", false, 5000, 0x9abcdef0, 0, Id(2)});
    list.sources = {"http://content.example/drossvale", "https://mirror.example/d/"};
    CPacketWriter listWriter;
    WriteListMessage(listWriter, list);
    ok = WriteSeed(folder, "list", 0, listWriter) && ok;

    CPacketWriter emptyList;
    WriteListMessage(emptyList, ListContent{});
    ok = WriteSeed(folder, "list_empty", 0, emptyList) && ok;

    std::vector<std::uint8_t> chunk(600);
    // As 7 is odd, the pattern repeats only after 256 bytes, so neighbouring bytes differ.
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<std::uint8_t>(i * 7);
    CPacketWriter data;
    WriteDataMessage(data, false, static_cast<std::uint32_t>(chunk.size()), chunk);
    ok = WriteSeed(folder, "data", 0, data) && ok;
    CPacketWriter last;
    WriteDataMessage(last, true, 3, {1, 2, 3});
    ok = WriteSeed(folder, "data_last", 0, last) && ok;

    CPacketWriter status;
    WriteStatusMessage(status, 2, u"The server has no copy of that archive.");
    ok = WriteSeed(folder, "status", 0, status) && ok;

    CPacketWriter request;
    // The id is that of the first archive in the list seed, so the two seeds agree.
    WriteRequestMessage(request, Id(1), 10000);
    ok = WriteSeed(folder, "request", 1, request) && ok;
    CPacketWriter done;
    WriteDoneMessage(done);
    ok = WriteSeed(folder, "done", 1, done) && ok;

    if (!ok) std::fprintf(stderr, "seed_content_transfer: cannot write into %s\n", folder.c_str());
    return ok ? 0 : 1;
}

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
