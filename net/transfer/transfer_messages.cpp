/*
 * Turns content-transfer messages into bits and back. Writers start with the message id and
 * sub-type through Begin; on the reading side ReadContentSubType takes the sub-type, and the
 * caller picks the body reader that goes with it. Readers compare the bits left with what they are
 * about to take and stop at the first shortfall. Field order and widths are written out separately
 * in each reader and writer, so a change to one needs the same change in the other.
 */
#include "net/transfer/transfer_messages.h"

#include <cstring>

#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"

namespace {

bool Has(const CPacketReader& reader, std::uint32_t bits) { return reader.GetBitsLeft() >= bits; }

// On failure the value is left untouched, which lets a caller preset a default and still tell a
// missing byte apart.
bool ReadU8(CPacketReader& reader, std::uint8_t* value) {
    if (!Has(reader, 8)) return false;
    *value = static_cast<std::uint8_t>(reader.ReadBits(8));
    return true;
}

bool ReadU64(CPacketReader& reader, std::uint64_t* value) {
    if (!Has(reader, 64)) return false;
    *value = reader.ReadBits64(64);
    return true;
}

bool ReadId(CPacketReader& reader, std::uint8_t id[kArchiveIdSize]) {
    if (!Has(reader, kArchiveIdSize * 8)) return false;
    reader.ReadData(id, kArchiveIdSize * 8);
    return true;
}

// A terminated 8-bit text that fits the buffer whole; anything longer or
// unterminated is refused, since a cut name or address would be another one.
bool ReadWholeString(CPacketReader& reader, char* buffer, std::uint32_t size) {
    // Ends on the terminator, a full buffer or the end of the message. With a size of 4, "abc"
    // fits with its terminator at index 3, while "abcd" is refused at index 4.
    for (std::uint32_t i = 0;; ++i) {
        if (!Has(reader, 8)) return false;
        const auto c = static_cast<char>(reader.ReadBits(8));
        if (i >= size) return false;
        buffer[i] = c;
        if (c == '\0') return true;
    }
}

bool FitsWhole(const std::string& text, std::uint32_t size) {
    // An embedded terminator is refused because the text is written through c_str and would arrive
    // cut short. A size of 255 allows 254 characters.
    return text.size() < size && std::memchr(text.data(), '\0', text.size()) == nullptr;
}

void Begin(CPacketWriter& writer, std::uint8_t messageId, std::uint8_t subType) {
    writer.WriteBits(messageId, 8);
    writer.WriteBits(subType, 8);
}

}  // namespace

bool ReadContentSubType(CPacketReader& reader, std::uint8_t* subType) { return ReadU8(reader, subType); }

bool ReadContentList(CPacketReader& reader, ContentListMessage* message) {
    // Cleared first so a reused record keeps nothing from an earlier list. After a failure it may
    // hold the entries read so far.
    message->archives.clear();
    message->sources.clear();
    std::uint8_t count = 0;
    if (!ReadU8(reader, &count)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        ArchiveRecord record;
        if (!ReadWholeString(reader, record.path, sizeof(record.path))) return false;
        // 1 + 64 + 32 + 64 bits and the id.
        if (!Has(reader, 161 + kArchiveIdSize * 8)) return false;
        // The single check above covers the fixed fields from here to the id, so a field added
        // here must also raise its 161.
        record.transferable = static_cast<std::uint8_t>(reader.ReadBits(1));
        record.fileSize = reader.ReadBits64(64);
        record.crc = reader.ReadBits(32);
        record.transferSize = reader.ReadBits64(64);
        reader.ReadData(record.id, kArchiveIdSize * 8);
        message->archives.push_back(record);
    }
    std::uint8_t sources = 0;
    if (!ReadU8(reader, &sources)) return false;
    for (std::uint32_t i = 0; i < sources; ++i) {
        char text[kListSourceSize];
        if (!ReadWholeString(reader, text, sizeof(text))) return false;
        message->sources.emplace_back(text);
    }
    return true;
}

bool ReadContentData(CPacketReader& reader, ContentDataMessage* message) {
    // One bit for the last flag and 16 for the length.
    if (!Has(reader, 17)) return false;
    message->last = reader.ReadBits(1) != 0;
    message->length = reader.ReadBits(16);
    // The 16-bit length can claim up to 65535 bytes, far more than the record's array holds, so
    // the limit is tested before any byte is copied. Zero is accepted, since a last chunk may be
    // empty.
    if (message->length > kChunkMaxBytes || !Has(reader, message->length * 8)) return false;
    reader.ReadData(message->bytes, message->length * 8);
    return true;
}

bool ReadContentStatus(CPacketReader& reader, ContentStatusMessage* message) {
    if (!ReadU8(reader, &message->code)) return false;
    for (std::uint32_t i = 0;; ++i) {
        if (!Has(reader, 16)) return false;
        const auto c = static_cast<char16_t>(reader.ReadBits(16));
        // Units 0 to 510 are stored and later ones only set the terminator at 511. Reading goes on
        // past the cut, so a text that never ends is still refused.
        if (i < kStatusTextSize - 1) {
            message->text[i] = c;
        } else {
            message->text[kStatusTextSize - 1] = u'\0';
        }
        if (c == u'\0') return true;
    }
}

bool ReadContentRequest(CPacketReader& reader, ContentRequestMessage* message) {
    return ReadId(reader, message->id) && ReadU64(reader, &message->offset);
}

bool WriteContentList(CPacketWriter& writer, const ArchiveRecordList& archives,
                      const std::vector<std::string>& sources) {
    // Both counts go out in 8 bits, so 256 entries could not be told to the reader. These checks
    // come before Begin, so a refusal leaves the writer as it was.
    if (archives.size() > kListMaxCount || sources.size() > kListMaxCount) return false;
    for (const ArchiveRecord& record : archives) {
        if (!IsSafeArchiveName(record.path)) return false;
    }
    for (const std::string& source : sources) {
        if (!FitsWhole(source, kListSourceSize)) return false;
    }
    Begin(writer, STC_CONTENT_TRANSFER, kContentList);
    writer.WriteBits(static_cast<std::uint32_t>(archives.size()), 8);
    for (const ArchiveRecord& record : archives) {
        writer.WriteString(record.path);
        // Any nonzero flag becomes 1, because just one bit is sent.
        writer.WriteBits(record.transferable ? 1 : 0, 1);
        writer.WriteBits64(record.fileSize, 64);
        writer.WriteBits(record.crc, 32);
        writer.WriteBits64(record.transferSize, 64);
        writer.WriteData(record.id, kArchiveIdSize * 8);
    }
    writer.WriteBits(static_cast<std::uint32_t>(sources.size()), 8);
    for (const std::string& source : sources) writer.WriteString(source.c_str());
    return true;
}

bool WriteContentData(CPacketWriter& writer, bool last, const std::uint8_t* bytes, std::uint32_t length) {
    if (length > kChunkMaxBytes) return false;
    Begin(writer, STC_CONTENT_TRANSFER, kContentData);
    writer.WriteBits(last ? 1 : 0, 1);
    writer.WriteBits(length, 16);
    writer.WriteData(bytes, length * 8);
    return true;
}

void WriteContentStatus(CPacketWriter& writer, std::uint8_t code, const char16_t* text) {
    Begin(writer, STC_CONTENT_TRANSFER, kContentStatus);
    writer.WriteBits(code, 8);
    writer.WriteWString(text);
}

void WriteContentRequest(CPacketWriter& writer, const std::uint8_t id[kArchiveIdSize], std::uint64_t offset) {
    Begin(writer, CTS_CONTENT_TRANSFER, kContentRequest);
    writer.WriteData(id, kArchiveIdSize * 8);
    writer.WriteBits64(offset, 64);
}

// The sub-type is the whole message; no body follows.
void WriteContentDone(CPacketWriter& writer) { Begin(writer, CTS_CONTENT_TRANSFER, kContentDone); }
