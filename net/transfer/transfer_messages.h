// The two content-transfer messages: STC_CONTENT_TRANSFER (server to
// client) and CTS_CONTENT_TRANSFER (client to server). Each body has a
// parser that only fills a record: it checks every length against the bits
// that remain and every count and text against its limit, and refuses
// anything short or oversized, so the managers act on accepted messages
// alone. Writers produce exactly what the parsers accept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/messages/message_ids.h"
#include "net/transfer/archive_record.h"

class CPacketReader;
class CPacketWriter;

enum ContentSubType : std::uint8_t {
    kContentList = 0,
    kContentRequest = 1,
    kContentData = 2,
    kContentDone = 3,
    kContentStatus = 5,
};

inline constexpr std::uint32_t kChunkMaxBytes = 4096;
// A chunk smaller than this goes only as the last one.
inline constexpr std::uint32_t kChunkMinBytes = 257;
// Buffers the texts are read into, terminator included.
inline constexpr std::uint32_t kListPathSize = 260;
inline constexpr std::uint32_t kListSourceSize = 255;
inline constexpr std::uint32_t kStatusTextSize = 512;
// The list's counts are single bytes.
inline constexpr std::uint32_t kListMaxCount = 255;

// Status codes: sent by the server, and the client's own.
inline constexpr std::uint8_t kStatusNotOffered = 0;
inline constexpr std::uint8_t kStatusNoCopy = 2;
inline constexpr std::uint8_t kStatusDownloadsOff = 3;
inline constexpr std::uint8_t kStatusOverLimit = 4;
inline constexpr std::uint8_t kStatusNotTransferable = 5;
inline constexpr std::uint8_t kStatusFailed = 7;
// Reported to the server's game: a transfer failed or a client sent an
// unknown sub-type.
inline constexpr std::uint8_t kStatusServerFailure = 8;

struct ContentListMessage {
    // path, transferable, fileSize, crc, transferSize and id of each.
    ArchiveRecordList archives;
    std::vector<std::string> sources;
};

struct ContentDataMessage {
    bool last = false;
    std::uint32_t length = 0;
    std::uint8_t bytes[kChunkMaxBytes];
};

struct ContentStatusMessage {
    std::uint8_t code = 0;
    char16_t text[kStatusTextSize] = {};
};

struct ContentRequestMessage {
    std::uint8_t id[kArchiveIdSize] = {};
    std::uint64_t offset = 0;
};

// Bodies, read after the sub-type. False leaves the reader anywhere and
// the record meaningless.
bool ReadContentList(CPacketReader& reader, ContentListMessage* message);
// Refuses a length above kChunkMaxBytes.
bool ReadContentData(CPacketReader& reader, ContentDataMessage* message);
// A text longer than the buffer is cut; a missing terminator is refused.
bool ReadContentStatus(CPacketReader& reader, ContentStatusMessage* message);
bool ReadContentRequest(CPacketReader& reader, ContentRequestMessage* message);
// The u8 sub-type; false when the message ends first.
bool ReadContentSubType(CPacketReader& reader, std::uint8_t* subType);

// Whole messages, message id first. The list refuses (writing nothing)
// more than kListMaxCount archives or sources, a path or source too long
// for the receiver's buffer, and a path that is not a safe base name.
bool WriteContentList(CPacketWriter& writer, const ArchiveRecordList& archives,
                      const std::vector<std::string>& sources);
// At most kChunkMaxBytes; false (nothing written) for more.
bool WriteContentData(CPacketWriter& writer, bool last, const std::uint8_t* bytes, std::uint32_t length);
void WriteContentStatus(CPacketWriter& writer, std::uint8_t code, const char16_t* text);
void WriteContentRequest(CPacketWriter& writer, const std::uint8_t id[kArchiveIdSize], std::uint64_t offset);
void WriteContentDone(CPacketWriter& writer);
