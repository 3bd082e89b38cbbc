/*
 * Builds client-to-server messages as packet bits from a ClientMessageDesc. The small functions at
 * the end fill in a description for one kind, WriteClientMessage encodes it as an id followed by
 * that kind's payload, and ClientMessagePacket hands the result back as a reader. A description
 * can also ask for malformed output, such as a false length, a missing terminator or stray tail
 * bits, and CutPacket shortens a finished packet.
 */
#include "tools/net/client_messages_writer.h"

#include "net/messages/message_ids.h"
#include "net/transfer/transfer_messages.h"

namespace {

// The switch has no default, so a compiler can warn when a new kind is left out;
// WriteClientMessage needs a case for it too. A value outside the enum gives 0.
std::uint8_t IdOf(ClientMessageKind kind) {
    switch (kind) {
        case ClientMessageKind::ConnectData: return CTS_CONNECT_DATA;
        case ClientMessageKind::Disconnect: return CTS_DISCONNECT;
        case ClientMessageKind::Bandwidth: return CTS_BANDWIDTH;
        case ClientMessageKind::SoundsDone: return CTS_SOUNDS_DONE;
        case ClientMessageKind::WorldReady: return CTS_WORLD_READY;
        case ClientMessageKind::ServerCommand: return CTS_SERVER_COMMAND;
        case ClientMessageKind::ShellMessage: return CTS_SHELL_MESSAGE;
        case ClientMessageKind::ContentTransfer: return CTS_CONTENT_TRANSFER;
    }
    return 0;
}

void WriteBytes(CPacketWriter& writer, const std::vector<std::uint8_t>& bytes) {
    for (const std::uint8_t byte : bytes) writer.WriteBits(byte, 8);
}

// The ids are written back to back without a count. A tail leaves a partial id at the end: two ids
// and tailBits of 5 make 37 bits.
void WriteSoundIds(CPacketWriter& writer, const ClientMessageDesc& message) {
    for (const std::uint16_t id : message.soundIds) writer.WriteBits(id, 16);
    if (message.tailBits) writer.WriteBits(message.tailValue, message.tailBits);
}

}  // namespace

void WriteClientMessage(CPacketWriter& writer, const ClientMessageDesc& message) {
    // Returns before any id is written here, so WriteContentRequest has to produce the whole
    // message.
    if (message.kind == ClientMessageKind::ContentTransfer && message.subType == kContentRequest) {
        WriteContentRequest(writer, message.archiveId.data(), message.offset);
        return;
    }
    writer.WriteBits(IdOf(message.kind), kMessageIdBits);
    switch (message.kind) {
        case ClientMessageKind::ConnectData:
            // A negative declaredLength means the real size. Otherwise it is written as given,
            // whatever follows: 10 with four bytes claims six that are not there.
            writer.WriteBits(message.declaredLength >= 0 ? static_cast<std::uint32_t>(message.declaredLength)
                                                         : static_cast<std::uint32_t>(message.bytes.size()),
                             16);
            WriteBytes(writer, message.bytes);
            break;
        case ClientMessageKind::Bandwidth:
            writer.WriteBits(message.rateUnits, 16);
            WriteSoundIds(writer, message);
            break;
        case ClientMessageKind::SoundsDone:
            WriteSoundIds(writer, message);
            break;
        case ClientMessageKind::ServerCommand:
            // The cast keeps characters above 127 from being sign-extended into the upper bits.
            for (const char c : message.text) writer.WriteBits(static_cast<std::uint8_t>(c), 8);
            if (!message.unterminated) writer.WriteBits(0, 8);
            break;
        case ClientMessageKind::ShellMessage:
            // No length is written, unlike ConnectData.
            WriteBytes(writer, message.bytes);
            break;
        case ClientMessageKind::ContentTransfer:
            // Subtypes other than kContentRequest get only the id and this byte, with no body.
            writer.WriteBits(message.subType, 8);
            break;
        case ClientMessageKind::Disconnect:
        case ClientMessageKind::WorldReady:
            break;
    }
}

CPacketReader ClientMessagePacket(const ClientMessageDesc& message) {
    CPacketWriter writer;
    WriteClientMessage(writer, message);
    CPacketReader packet;
    packet.FromWriter(writer);
    return packet;
}

// Keeps the first given number of bits, so a message can be made to end in the middle of a field.
// The position is set to 0 so that reading begins at the message id.
CPacketReader CutPacket(const CPacketReader& packet, std::uint32_t bits) {
    CPacketReader cut;
    cut.InitSubRange(packet, 0, bits);
    cut.SetPosition(0);
    return cut;
}

ClientMessageDesc ConnectDataDesc(std::vector<std::uint8_t> bytes) {
    ClientMessageDesc message;
    message.kind = ClientMessageKind::ConnectData;
    message.bytes = std::move(bytes);
    return message;
}

ClientMessageDesc BandwidthDesc(std::uint16_t rateUnits, std::vector<std::uint16_t> soundIds) {
    ClientMessageDesc message;
    message.kind = ClientMessageKind::Bandwidth;
    message.rateUnits = rateUnits;
    message.soundIds = std::move(soundIds);
    return message;
}

ClientMessageDesc SoundsDoneDesc(std::vector<std::uint16_t> soundIds) {
    ClientMessageDesc message;
    message.kind = ClientMessageKind::SoundsDone;
    message.soundIds = std::move(soundIds);
    return message;
}

// The line needs no terminator of its own; WriteClientMessage adds one unless unterminated is set
// afterwards.
ClientMessageDesc ServerCommandDesc(std::string line) {
    ClientMessageDesc message;
    message.kind = ClientMessageKind::ServerCommand;
    message.text = std::move(line);
    return message;
}

ClientMessageDesc ShellMessageDesc(std::vector<std::uint8_t> bytes) {
    ClientMessageDesc message;
    message.kind = ClientMessageKind::ShellMessage;
    message.bytes = std::move(bytes);
    return message;
}

ClientMessageDesc ContentRequestDesc(const std::array<std::uint8_t, 16>& archiveId, std::uint64_t offset) {
    ClientMessageDesc message;
    message.kind = ClientMessageKind::ContentTransfer;
    // This subtype is what sends the description down the WriteContentRequest path, the only one
    // that uses archiveId and offset.
    message.subType = kContentRequest;
    message.archiveId = archiveId;
    message.offset = offset;
    return message;
}

// Meant for Disconnect and WorldReady, which are an id alone. Other kinds are written with
// whatever the default fields hold.
ClientMessageDesc EmptyMessageDesc(ClientMessageKind kind) {
    ClientMessageDesc message;
    message.kind = kind;
    return message;
}
