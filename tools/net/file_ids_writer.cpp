/*
 * Writes an optional 8-bit message id, a 16-bit count, then each entry as a 16-bit id and its
 * name's bytes closed by a zero.
 */
#include "tools/net/file_ids_writer.h"

void WriteFileIdsContent(CPacketWriter& writer, const FileIdsContent& content, bool withMessageId) {
    if (withMessageId) writer.WriteBits(24, 8);
    // Zero is a real override; a negative count falls back to the number of entries.
    const auto count = content.count >= 0 ? static_cast<std::uint32_t>(content.count)
                                          : static_cast<std::uint32_t>(content.entries.size());
    writer.WriteBits(count, 16);
    for (const auto& [id, name] : content.entries) {
        writer.WriteBits(id, 16);
        for (const char c : name) writer.WriteBits(static_cast<unsigned char>(c), 8);
        writer.WriteBits(0, 8);
    }
}
