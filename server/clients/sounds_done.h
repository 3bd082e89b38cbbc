// The client's report of server sounds it finished playing: a list of
// 16-bit sound-tracker ids to the end of the message.
#pragma once

#include <cstdint>

#include "net/packets/packet_reader.h"

class CServerClient;
class CServerMgr;

inline constexpr std::uint32_t kSoundIdBits = 16;

// Each whole id left in the message, in order. Fewer than 16 bits at the
// end are not an id (they would read as one padded with zeros).
template <class Each>
void sm_ReadFinishedSounds(CPacketReader& message, Each&& each) {
    while (message.GetBitsLeft() >= kSoundIdBits) each(static_cast<std::uint16_t>(message.ReadBits(kSoundIdBits)));
}

// The client finished the tracker (the item of an id-table entry of the
// sound kind); see sound_tracker.h.
void sm_TrackerDoneForClient(CServerMgr& server, CServerClient& client, void* tracker);
