#include "net/file_ids/file_ids_message.h"

#include "net/file_ids/file_id_table.h"
#include "net/packets/packet_reader.h"

namespace {

// An id and the terminator of an empty name.
constexpr std::uint32_t kEntryMinBits = 16 + 8;

}  // namespace

bool ReadFileIdsMessage(CPacketReader& reader, FileIdsMessage* message) {
    message->entries.clear();
    if (reader.GetBitsLeft() < 16) return false;
    const std::uint32_t count = reader.ReadBits(16);
    // Checked before anything is reserved: the count cannot ask for more
    // than the message holds.
    if (std::uint64_t{count} * kEntryMinBits > reader.GetBitsLeft()) return false;
    message->entries.reserve(count);
    char name[kFileIdNameMax + 1];
    for (std::uint32_t i = 0; i < count; ++i) {
        if (reader.GetBitsLeft() < kEntryMinBits) return false;
        const std::uint32_t id = reader.ReadBits(16);
        const std::uint32_t bitsLeft = reader.GetBitsLeft();
        const std::uint32_t length = reader.ReadString(name, sizeof name);
        // Past the end the reader gives zeros, which would end a cut name.
        if (std::uint64_t{length + 1} * 8 > bitsLeft) return false;
        if (length > kFileIdNameMax || id == kFileIdNone) return false;
        message->entries.emplace_back(static_cast<std::uint16_t>(id), name);
    }
    return true;
}

bool ApplyFileIdsMessage(CFileIDTable& table, const FileIdsMessage& message) {
    bool ok = true;
    for (const auto& [id, name] : message.entries) ok = table.SetEntry(name.c_str(), id) && ok;
    return ok;
}
