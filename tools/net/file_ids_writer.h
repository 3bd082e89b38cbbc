// Writes STC_FILE_IDS messages field by field, for tests and fuzz seeds. It
// writes whatever it is given: a count that disagrees with the entries, the
// id 0xFFFF, names of any length.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "net/packets/packet_writer.h"

struct FileIdsContent {
    std::vector<std::pair<std::uint16_t, std::string>> entries;
    // Written instead of the entry count when set (0-65535).
    int count = -1;
};

// With the message id 24 first when asked.
void WriteFileIdsContent(CPacketWriter& writer, const FileIdsContent& content, bool withMessageId = true);
