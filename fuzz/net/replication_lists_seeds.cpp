// Writes the seed corpus of the replication-list fuzzer into the folder
// given: list messages behind their control byte, from empty lists to every
// kind of element, long ids and a second message after the first.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/support/seed_file.h"
#include "tools/net/replication_list_writer.h"
#include "tools/transfer/transfer_message_writer.h"

namespace {

// Removals and updates are built with this too and leave kind at 0; only the additions choose one.
ReplicationListElement Element(std::uint32_t id, std::vector<std::uint8_t> payload, std::uint32_t kind = 0) {
    return {id, kind, FakeItemRecord(payload)};
}

// All messages go into one writer, so the second starts at the very bit where the first ends, as
// the fuzzer's second ReadLists expects. The control byte is put in front afterwards and does not
// shift those bits.
bool WriteSeed(const std::string& folder, const char* name, std::uint8_t control,
               const std::vector<ReplicationLists>& messages) {
    CPacketWriter writer;
    for (const ReplicationLists& lists : messages) WriteReplicationLists(writer, lists);
    std::vector<std::uint8_t> bytes = PacketBytes(writer);
    bytes.insert(bytes.begin(), control);
    return fuzz_WriteSeedFile(folder, name, bytes);
}

}  // namespace

static int WriteSeeds(const std::string& folder) {
    bool ok = true;

    ok = WriteSeed(folder, "empty", 0, {ReplicationLists{}}) && ok;

    ReplicationLists additions;
    // The ids sit at the edges of bit widths: 255 and 256, 4095 and 4096, 16383 as the last of 14
    // bits, and 65535 as the last u16. Kinds 0, 1 and 2 all occur, and id 256 has an empty
    // payload.
    additions.additions = {Element(0, {1, 2}), Element(255, {3}, 1), Element(256, {}, 2), Element(4095, {4, 5, 6}),
                           Element(4096, {7}, 1), Element(16383, {8}), Element(65535, {9}, 2)};
    ok = WriteSeed(folder, "additions", 0, {additions}) && ok;
    ok = WriteSeed(folder, "additions_null", 1, {additions}) && ok;

    ReplicationLists later;
    // Works on ids the first message made: 0 is removed and also added again as kind 1, while 70
    // is added and updated within this one message.
    later.removals = {Element(0, {}), Element(4096, {1})};
    later.additions = {Element(0, {10}, 1), Element(70, {11})};
    later.updates = {Element(255, {12}), Element(70, {13, 14}), Element(65535, {})};
    ok = WriteSeed(folder, "two_messages", 0, {additions, later}) && ok;

    ReplicationLists hostile;
    // Id 5 comes twice, kind 3 is above those used elsewhere, and 65536 is one past the u16 range.
    hostile.additions = {Element(5, {1}), Element(5, {2}), Element(6, {3}, 3), Element(65536, {4})};
    ok = WriteSeed(folder, "hostile", 0, {hostile}) && ok;

    return ok ? 0 : 1;
}

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
