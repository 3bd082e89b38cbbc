// Input: one byte choosing the direction (bit 0 set: client to server),
// then the message's bytes from its id on, bits least significant first.
// Accepted messages are written again by the engine's writers and must read
// back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
#include "net/transfer/transfer_messages.h"

namespace {

// Turns the input into a packet, reads its two leading bytes and passes the reader to
// ServerToClient or ClientToServer by the direction bit. For lists, data and requests, the parsed
// record is written again and parsed a second time, and a difference aborts the run. A status
// message is only checked for the length of its text. Input that the first parse refuses ends the
// run quietly.
CPacketReader ReaderOver(const std::uint8_t* data, std::size_t size) {
    CPacketWriter writer;
    for (std::size_t i = 0; i < size; ++i) writer.WriteBits(data[i], 8);
    CPacketReader reader;
    reader.FromWriter(writer);
    return reader;
}

void Check(bool condition) {
    if (!condition) std::abort();
}

// The message again from its record, read back past id and sub-type.
CPacketReader Rewritten(CPacketWriter& writer) {
    CPacketReader reader;
    reader.FromWriter(writer);
    // The first parse began after two ReadContentSubType calls, so the second has to begin at the
    // same point, 16 bits in.
    reader.SetPosition(16);
    return reader;
}

void ServerToClient(CPacketReader& reader, std::uint8_t subType) {
    if (subType == kContentList) {
        ContentListMessage list;
        if (!ReadContentList(reader, &list)) return;
        CPacketWriter writer;
        // Names the engine refuses to send are no round trip.
        if (!WriteContentList(writer, list.archives, list.sources)) return;
        CPacketReader again = Rewritten(writer);
        ContentListMessage second;
        Check(ReadContentList(again, &second));
        // The counts must agree before the loop, which indexes both lists by the first one's
        // count.
        Check(second.archives.size() == list.archives.size() && second.sources == list.sources);
        for (std::size_t i = 0; i < list.archives.size(); ++i) {
            Check(std::strcmp(second.archives[i].path, list.archives[i].path) == 0);
            Check(second.archives[i].fileSize == list.archives[i].fileSize);
            Check(second.archives[i].transferSize == list.archives[i].transferSize);
            Check(second.archives[i].crc == list.archives[i].crc);
        }
    } else if (subType == kContentData) {
        ContentDataMessage data;
        if (!ReadContentData(reader, &data)) return;
        // Checked before the length is used to write and compare the bytes.
        Check(data.length <= kChunkMaxBytes);
        CPacketWriter writer;
        Check(WriteContentData(writer, data.last, data.bytes, data.length));
        CPacketReader again = Rewritten(writer);
        ContentDataMessage second;
        Check(ReadContentData(again, &second));
        Check(second.length == data.length && second.last == data.last);
        Check(std::memcmp(second.bytes, data.bytes, data.length) == 0);
    } else if (subType == kContentStatus) {
        ContentStatusMessage status;
        if (!ReadContentStatus(reader, &status)) return;
        std::size_t length = 0;
        while (status.text[length]) ++length;
        // The length leaves out the terminator, so the longest text allowed has kStatusTextSize -
        // 1 characters.
        Check(length < kStatusTextSize);
    }
}

void ClientToServer(CPacketReader& reader, std::uint8_t subType) {
    if (subType != kContentRequest) return;
    ContentRequestMessage request;
    if (!ReadContentRequest(reader, &request)) return;
    CPacketWriter writer;
    WriteContentRequest(writer, request.id, request.offset);
    CPacketReader again = Rewritten(writer);
    ContentRequestMessage second;
    Check(ReadContentRequest(again, &second));
    Check(second.offset == request.offset && std::memcmp(second.id, request.id, sizeof(request.id)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // Only bit 0 counts, so 3 chooses the same direction as 1. The byte is not part of the packet,
    // which starts at data + 1.
    const bool clientToServer = (data[0] & 1) != 0;
    CPacketReader reader = ReaderOver(data + 1, size - 1);
    std::uint8_t id = 0;
    std::uint8_t subType = 0;
    // The id is read only to move past it: its value is not compared, and the choice of message
    // rests on the sub-type alone.
    if (!ReadContentSubType(reader, &id) || !ReadContentSubType(reader, &subType)) return 0;
    if (clientToServer) {
        ClientToServer(reader, subType);
    } else {
        ServerToClient(reader, subType);
    }
    return 0;
}
