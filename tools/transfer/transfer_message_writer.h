// Writes content-transfer messages (STC_CONTENT_TRANSFER and
// CTS_CONTENT_TRANSFER) field by field from plain descriptions, for tests
// and fuzz seeds. Unlike the engine's own writers it writes whatever it is
// given: counts that disagree with the entries, unsafe names, chunk lengths
// past the limit, so that tests can build hostile messages too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"

using ArchiveIdBytes = std::array<std::uint8_t, 16>;

struct ListArchiveEntry {
    std::string path;
    bool transferable = true;
    std::uint64_t fileSize = 0;
    std::uint32_t crc = 0;
    std::uint64_t transferSize = 0;
    ArchiveIdBytes id = {};
};

struct ListContent {
    std::vector<ListArchiveEntry> archives;
    std::vector<std::string> sources;
    // Written instead of the real counts when set (0-255).
    int archiveCount = -1;
    int sourceCount = -1;
};

void WriteListMessage(CPacketWriter& writer, const ListContent& list);
// The length field is written as given; then the bytes.
void WriteDataMessage(CPacketWriter& writer, bool last, std::uint32_t lengthField,
                      const std::vector<std::uint8_t>& bytes);
void WriteStatusMessage(CPacketWriter& writer, std::uint8_t code, const std::u16string& text);
void WriteRequestMessage(CPacketWriter& writer, const ArchiveIdBytes& id, std::uint64_t offset);
void WriteDoneMessage(CPacketWriter& writer);

// The packet's bits as bytes, least significant bit first, the last byte
// padded with zeros.
std::vector<std::uint8_t> PacketBytes(CPacketWriter& writer);
// A reader over the first bitCount bits of the bytes (all of them by
// default).
CPacketReader ReaderFromBytes(const std::uint8_t* bytes, std::size_t size, std::size_t bitCount = SIZE_MAX);
