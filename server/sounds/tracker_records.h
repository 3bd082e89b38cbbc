// The records of sound trackers (kind 1 of the replication table) and the
// fields they share with one-shot sound records.
#pragma once

#include <cstdint>

#include "net/replication/server_replication_table.h"

class CPacketWriter;
class CServerClient;
class CServerMgr;
struct QVVector;

ReplicationKindCallbacks sm_TrackerCallbacks(CServerMgr& server);

// The play fields both sound records carry, from the file id to the
// alternate file. The position goes in the middle when given (one-shot
// records), a tracker writes its own after.
struct SoundRecordFields {
    std::uint16_t fileId = 0;
    std::uint32_t flags = 0;
    std::uint8_t priority = 0;
    float outerRadius = 0.0f;
    float innerRadius = 0.0f;
    float dopplerFactor = 0.0f;
    std::uint8_t volume = 0;
    float pitch = 1.0f;
    const QVVector* position = nullptr;
    const QVVector* velocity = nullptr;
    std::uint16_t soundClass = 0;
    std::uint32_t serverInfo = 0;
    float alternateDistance = 0.0f;
    std::uint16_t alternateFileId = 0;
};
void sm_WriteSoundFields(const SoundRecordFields& fields, CPacketWriter& writer);
