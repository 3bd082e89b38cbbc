// Server-to-client packets over arbitrary bytes, handed to a client session's
// message table as its dispatch would. The input is a run of packets, each a
// length byte and that many bytes; the low three bits of a packet's last
// byte drop as many of its bits.
#include <cstddef>
#include <cstdint>

#include "client/session/client_shell.h"
#include "net/manager/net_mgr.h"
#include "net/messages/message_ids.h"
#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
#include "qv_start_game.h"

namespace {

struct Session {
    CNetMgr net;
    CClientShell shell{net, STARTGAME_CONNECT};
};

Session& Current() {
    static Session* const session = [] {
        auto* const made = new Session();
        made->shell.Init();
        return made;
    }();
    return *session;
}

void Dispatch(CClientShell& shell, const std::uint8_t* data, std::size_t size) {
    CPacketWriter writer;
    for (std::size_t i = 0; i < size; ++i) writer.WriteBits(data[i], 8);
    CPacketReader packet;
    packet.FromWriter(writer);
    const std::uint32_t bits = static_cast<std::uint32_t>(size * 8) - (data[size - 1] & 7u);
    packet.InitSubRange(CPacketReader(packet), 0, bits);
    packet.SetPosition(0);
    const auto id = static_cast<std::uint8_t>(packet.ReadBits(kMessageIdBits));
    if (const ServerMessageHandler handler = shell.GetMessageHandler(id)) handler(shell, packet);
    // Every read stays inside the packet.
    if (packet.GetPosition() > packet.GetLength()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Session& session = Current();
    std::size_t at = 0;
    while (at < size) {
        const std::size_t length = data[at++];
        const std::size_t take = length < size - at ? length : size - at;
        if (take > 0) Dispatch(session.shell, data + at, take);
        at += take;
    }
    return 0;
}
