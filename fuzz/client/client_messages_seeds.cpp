// Writes the seed corpus of the client-message fuzzer: every server-to-client
// message in its sound forms, the join sequence as one input, and hostile
// forms (a file-id count past its entries, an unterminated value, an update
// without header whose lists are cut).
#include <string>
#include <vector>

#include "fuzz/support/seed_file.h"
#include "net/messages/message_ids.h"
#include "tools/net/server_messages_writer.h"

namespace {

// One packet as the fuzzer reads it: its length byte, then its bytes, the
// low three bits of the last byte cleared so every bit is kept.
void AppendPacket(const ServerMessageDesc& message, std::vector<std::uint8_t>* bytes) {
    CPacketReader packet = ServerMessagePacket(message);
    std::vector<std::uint8_t> body;
    const std::uint32_t length = packet.GetLength();
    for (std::uint32_t bit = 0; bit < length; bit += 8) {
        body.push_back(static_cast<std::uint8_t>(packet.ReadBits(length - bit < 8 ? length - bit : 8)));
    }
    if (body.empty() || (body.back() & 7u) != 0) body.push_back(0);
    if (body.size() > 255) body.resize(255);
    bytes->push_back(static_cast<std::uint8_t>(body.size()));
    bytes->insert(bytes->end(), body.begin(), body.end());
}

}  // namespace

static int WriteSeeds(const std::string& folder) {
    bool ok = true;
    std::vector<std::uint8_t> sequence;
    int index = 0;
    for (const ServerMessageDesc& message : EveryServerMessage()) {
        std::vector<std::uint8_t> one;
        AppendPacket(message, &one);
        AppendPacket(message, &sequence);
        ok = fuzz_WriteSeedFile(folder, "message_" + std::to_string(index++), one) && ok;
    }
    ok = fuzz_WriteSeedFile(folder, "sequence", sequence) && ok;
    ServerMessageDesc files;
    files.id = STC_FILE_IDS;
    files.files = {{1, "a.wav"}};
    files.declaredCount = 40;
    ServerMessageDesc unended = ConsoleVarDesc("Name", "value");
    unended.unterminated = true;
    ServerMessageDesc lists = UpdateDesc({});
    lists.hasTimeHeader = false;
    lists.listBits = {true, false};
    for (const ServerMessageDesc& hostile : {files, unended, lists}) {
        std::vector<std::uint8_t> one;
        AppendPacket(hostile, &one);
        ok = fuzz_WriteSeedFile(folder, "hostile_" + std::to_string(index++), one) && ok;
    }
    return ok ? 0 : 1;
}

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
