// The sound record the server sends for a one-shot sound, whose fields a
// sound tracker's creation shares. Read into a play-sound info the client
// manager can start; the file ids become names through the file-id table.
// What comes from a remote server is untrusted: a cut record fails, and no
// non-finite value reaches the sound system.
#pragma once

#include "qv_math_vector.h"
#include "qv_sound_info.h"

class CClientShell;
class RecordBits;

struct SoundRecordRead {
    // A one-shot record carries its position among the fields; a tracker's
    // sends it after them.
    bool oneShot = true;
    // With PLAYSOUND_CLIENTLOCAL the sound plays at the listener: here.
    QVVector listenerPosition;
};

// The reading for the session: the listener is its own object, or the
// origin without one.
SoundRecordRead cl_SoundRecordRead(const CClientShell* session, bool oneShot);

// Fills a zeroed info from the record, names included. False when the
// record is cut (the info is then meaningless). One-shot sounds gain
// PLAYSOUND_CLIENT.
bool cl_ReadSoundRecord(RecordBits& bits, const SoundRecordRead& how, PlaySoundInfo* info);
