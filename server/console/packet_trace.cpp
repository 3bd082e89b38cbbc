/*
 * Appends one record per packet to a single user file that stays open between calls. The file is
 * made when the first packet is traced, not at startup, and sm_CloseTraceFile gives it up.
 */
#include "server/console/packet_trace.h"

#include <cstdint>

#include "files/manager/file_mgr.h"
#include "net/packets/packet_data.h"
#include "net/packets/packet_writer.h"
#include "qv_stream.h"
#include "server/server_settings.h"

namespace {

IOutStream* g_traceFile = nullptr;

// Low byte first whatever the host's byte order: 0x11223344 is written as 44 33 22 11.
void WriteWord(IOutStream& stream, std::uint32_t word) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                                   static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
    stream.Write(bytes, sizeof(bytes));
}

}  // namespace

void sm_TracePacket(CPacketWriter& packet) {
    if (cv::STracePackets == 0) return;
    if (!g_traceFile) g_traceFile = GetFileMgr().CreateUserFile(kPacketTraceFile);
    if (!g_traceFile) return;
    // Must come before the count and the chunks are read, or the pending bits would be missing
    // from the record.
    packet.Flush();
    const std::uint32_t bits = packet.GetBitCount();
    WriteWord(*g_traceFile, bits);
    // Rounds up to whole words: 33 bits take (33 + 31) / 32 = 2, and an empty packet takes 0.
    std::uint32_t words = (bits + 31) / 32;
    const CPacketData* const data = packet.GetData();
    for (const CPacketChunk* chunk = data ? data->GetHead() : nullptr; chunk && words > 0; chunk = chunk->next) {
        for (std::uint32_t i = 0; i < chunk->used && words > 0; ++i, --words) WriteWord(*g_traceFile, chunk->words[i]);
    }
    // A chunk list shorter than the count cannot happen; the file stays in
    // step with its own length words anyway.
    for (; words > 0; --words) WriteWord(*g_traceFile, 0);
    if (cv::DelimitPackets != 0) g_traceFile->WriteString(kPacketTraceDelimiter);
}

void sm_CloseTraceFile() { SafeReleaseStream(&g_traceFile); }
