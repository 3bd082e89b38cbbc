// Writes the client-to-server messages field by field, for tests and fuzz
// seeds, each with its 8-bit id first. It writes whatever it is given, so
// hostile forms are easy to build: a connect-data length that disagrees with
// its bytes, a sounds list with a cut last id, a command without its end,
// long texts, and any packet cut at any bit (CutPacket).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"

enum class ClientMessageKind : std::uint8_t {
    ConnectData,
    Disconnect,
    Bandwidth,
    SoundsDone,
    WorldReady,
    ServerCommand,
    ShellMessage,
    ContentTransfer,
};

struct ClientMessageDesc {
    ClientMessageKind kind = ClientMessageKind::Disconnect;
    // Connect data, or the game message's bits (whole bytes).
    std::vector<std::uint8_t> bytes;
    // Connect data: written as the length instead of bytes.size() (0-65535).
    int declaredLength = -1;
    // Bandwidth: the rate in units of 8000 bit/s.
    std::uint16_t rateUnits = 0;
    // Bandwidth's tail, or sounds done: the finished trackers' ids.
    std::vector<std::uint16_t> soundIds;
    // Bits written after the ids (0-15 make a cut id), taken from tailValue.
    std::uint32_t tailBits = 0;
    std::uint32_t tailValue = 0;
    // Server command: the console line.
    std::string text;
    // Server command: without its zero terminator.
    bool unterminated = false;
    // Content transfer: the sub-type (3: all downloads done), and for 1 (a
    // file request, as the client's content transfer writes it) the archive
    // id and the offset.
    std::uint8_t subType = 3;
    std::array<std::uint8_t, 16> archiveId{};
    std::uint64_t offset = 0;
};

void WriteClientMessage(CPacketWriter& writer, const ClientMessageDesc& message);
// The message as one packet.
CPacketReader ClientMessagePacket(const ClientMessageDesc& message);
// The first `bits` bits of the packet (all of it when it is shorter).
CPacketReader CutPacket(const CPacketReader& packet, std::uint32_t bits);

// The common forms.
ClientMessageDesc ConnectDataDesc(std::vector<std::uint8_t> bytes);
ClientMessageDesc BandwidthDesc(std::uint16_t rateUnits, std::vector<std::uint16_t> soundIds = {});
ClientMessageDesc SoundsDoneDesc(std::vector<std::uint16_t> soundIds);
ClientMessageDesc ServerCommandDesc(std::string line);
ClientMessageDesc ShellMessageDesc(std::vector<std::uint8_t> bytes);
ClientMessageDesc ContentRequestDesc(const std::array<std::uint8_t, 16>& archiveId, std::uint64_t offset);
ClientMessageDesc EmptyMessageDesc(ClientMessageKind kind);
