// The sound record the server sends for a one-shot sound, whose fields a
// sound tracker's creation shares. Read into a play-sound info the client
// manager can start; the file ids become names through the file-id table.
#pragma once

#include "qv_math_vector.h"
#include "qv_sound_info.h"

class CBoundedBits;

// Packed world positions and compressed positions as they travel.
inline constexpr std::uint32_t kPackedWorldPosBits = 48;
inline constexpr std::uint32_t kCompressedPositionWireBits = 72;

struct SoundRecordRead {
    // A one-shot record carries its position among the fields; a tracker's
    // sends it after them.
    bool oneShot = true;
    // With PLAYSOUND_CLIENTLOCAL the sound plays at the listener: here.
    QVVector listenerPosition;
};

// Fills a zeroed info from the record. False when the message ends inside
// the record (the info is then meaningless). One-shot sounds gain
// PLAYSOUND_CLIENT.
bool cl_ReadSoundRecord(CBoundedBits& bits, const SoundRecordRead& how, PlaySoundInfo* info);
