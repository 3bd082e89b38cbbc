// Writes the seed corpus of the client-message fuzzer: every client-to-server
// message in its sound forms and the hostile ones (a length past the bytes,
// a cut id in the sounds list, a command without its end, a long command).
#include <string>
#include <vector>

#include "fuzz/support/seed_file.h"
#include "tools/net/client_messages_writer.h"

namespace {

// The packet's bytes, with the low three bits of the last byte cleared so
// the fuzzer keeps every bit (and one more byte when they were not 0).
std::vector<std::uint8_t> SeedBytes(const ClientMessageDesc& message) {
    CPacketReader packet = ClientMessagePacket(message);
    std::vector<std::uint8_t> bytes;
    const std::uint32_t length = packet.GetLength();
    for (std::uint32_t bit = 0; bit < length; bit += 8) {
        bytes.push_back(static_cast<std::uint8_t>(packet.ReadBits(length - bit < 8 ? length - bit : 8)));
    }
    if (bytes.empty() || (bytes.back() & 7u) != 0) bytes.push_back(0);
    return bytes;
}

}  // namespace

static int WriteSeeds(const std::string& folder) {
    ClientMessageDesc shortData = ConnectDataDesc({1, 2});
    shortData.declaredLength = 40;
    ClientMessageDesc cutSound = SoundsDoneDesc({3});
    cutSound.tailBits = 9;
    cutSound.tailValue = 0x1FF;
    ClientMessageDesc unended = ServerCommandDesc("Alpha 1");
    unended.unterminated = true;
    ClientMessageDesc strangeSubType = EmptyMessageDesc(ClientMessageKind::ContentTransfer);
    strangeSubType.subType = 9;
    const struct {
        const char* name;
        ClientMessageDesc message;
    } seeds[] = {
        {"connect_data", ConnectDataDesc({1, 2, 3})},
        {"connect_data_short", shortData},
        {"bandwidth", BandwidthDesc(32)},
        {"bandwidth_sounds", BandwidthDesc(0xFFFF, {1, 2})},
        {"sounds_cut", cutSound},
        {"world_ready", EmptyMessageDesc(ClientMessageKind::WorldReady)},
        {"command", ServerCommandDesc("Alpha 1")},
        {"command_unended", unended},
        {"command_long", ServerCommandDesc("Beta " + std::string(2000, 'b'))},
        {"shell", ShellMessageDesc({0x12, 0x34, 0x56})},
        {"content_request", ContentRequestDesc({}, 5)},
        {"content_done", EmptyMessageDesc(ClientMessageKind::ContentTransfer)},
        {"content_other", strangeSubType},
    };
    bool ok = true;
    for (const auto& seed : seeds) ok = fuzz_WriteSeedFile(folder, seed.name, SeedBytes(seed.message)) && ok;
    return ok ? 0 : 1;
}

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
