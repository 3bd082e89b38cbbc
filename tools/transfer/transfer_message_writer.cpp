/*
 * Writes each message as an 8-bit message id and an 8-bit subtype, followed by the fields of that
 * subtype, into a writer the caller supplies. List, data and status messages share one id; request
 * and done share the other. The last two functions convert between packets and plain bytes, so a
 * message can be kept as bytes and read again later.
 */
#include "tools/transfer/transfer_message_writer.h"

namespace {

constexpr std::uint32_t kStcContentTransfer = 23;
constexpr std::uint32_t kCtsContentTransfer = 13;

void Begin(CPacketWriter& writer, std::uint32_t messageId, std::uint32_t subType) {
    writer.WriteBits(messageId, 8);
    writer.WriteBits(subType, 8);
}

}  // namespace

void WriteListMessage(CPacketWriter& writer, const ListContent& list) {
    Begin(writer, kStcContentTransfer, 0);
    // A negative count selects the real size, so 0 is a usable override that states an empty list
    // while entries still follow.
    writer.WriteBits(list.archiveCount >= 0 ? static_cast<std::uint32_t>(list.archiveCount)
                                            : static_cast<std::uint32_t>(list.archives.size()),
                     8);
    for (const ListArchiveEntry& archive : list.archives) {
        writer.WriteString(archive.path.c_str());
        writer.WriteBits(archive.transferable ? 1 : 0, 1);
        writer.WriteBits64(archive.fileSize, 64);
        writer.WriteBits(archive.crc, 32);
        writer.WriteBits64(archive.transferSize, 64);
        // The length is in bits: 16 id bytes times 8.
        writer.WriteData(archive.id.data(), 128);
    }
    writer.WriteBits(list.sourceCount >= 0 ? static_cast<std::uint32_t>(list.sourceCount)
                                           : static_cast<std::uint32_t>(list.sources.size()),
                     8);
    for (const std::string& source : list.sources) writer.WriteString(source.c_str());
}

void WriteDataMessage(CPacketWriter& writer, bool last, std::uint32_t lengthField,
                      const std::vector<std::uint8_t>& bytes) {
    Begin(writer, kStcContentTransfer, 2);
    writer.WriteBits(last ? 1 : 0, 1);
    writer.WriteBits(lengthField, 16);
    // The data's own size decides how much is written, so 3 bytes give 24 bits whatever
    // lengthField says.
    writer.WriteData(bytes.data(), static_cast<std::uint32_t>(bytes.size() * 8));
}

void WriteStatusMessage(CPacketWriter& writer, std::uint8_t code, const std::u16string& text) {
    Begin(writer, kStcContentTransfer, 5);
    writer.WriteBits(code, 8);
    writer.WriteWString(text.c_str());
}

void WriteRequestMessage(CPacketWriter& writer, const ArchiveIdBytes& id, std::uint64_t offset) {
    Begin(writer, kCtsContentTransfer, 1);
    writer.WriteData(id.data(), 128);
    writer.WriteBits64(offset, 64);
}

void WriteDoneMessage(CPacketWriter& writer) { Begin(writer, kCtsContentTransfer, 3); }

std::vector<std::uint8_t> PacketBytes(CPacketWriter& writer) {
    CPacketReader reader;
    reader.FromWriter(writer);
    std::vector<std::uint8_t> bytes;
    while (!reader.IsAtEnd()) {
        // The last read takes only what is left: a 13-bit packet is read as 8 and then 5 bits.
        const std::uint32_t n = reader.GetBitsLeft() < 8 ? reader.GetBitsLeft() : 8;
        bytes.push_back(static_cast<std::uint8_t>(reader.ReadBits(n)));
    }
    return bytes;
}

CPacketReader ReaderFromBytes(const std::uint8_t* bytes, std::size_t size, std::size_t bitCount) {
    CPacketWriter writer;
    std::size_t bits = size * 8;
    // Capping at the real size keeps the loop inside the array and lets the SIZE_MAX default mean
    // all the bytes.
    if (bitCount < bits) bits = bitCount;
    for (std::size_t i = 0; i * 8 < bits; ++i) {
        // With 13 bits wanted from 2 bytes, this gives 8 and then 5.
        const std::size_t n = bits - i * 8 < 8 ? bits - i * 8 : 8;
        writer.WriteBits(bytes[i], static_cast<std::uint32_t>(n));
    }
    CPacketReader reader;
    reader.FromWriter(writer);
    return reader;
}
