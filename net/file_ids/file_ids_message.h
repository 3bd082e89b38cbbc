// The client's reading of STC_FILE_IDS. The body is parsed whole before the
// table is touched, so a damaged message changes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CFileIDTable;
class CPacketReader;

struct FileIdsMessage {
    std::vector<std::pair<std::uint16_t, std::string>> entries;
};

// The body after the message id. False for a message cut short (a count
// beyond its entries, a name without terminator), a name past 1024
// characters or the id 0xFFFF; the record is then meaningless.
bool ReadFileIdsMessage(CPacketReader& reader, FileIdsMessage* message);
// Stores every entry; false when the table refused one.
bool ApplyFileIdsMessage(CFileIDTable& table, const FileIdsMessage& message);
