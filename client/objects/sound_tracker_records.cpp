// Server sound trackers: their creation starts a sound under the server's
// id, their changes and removal reach that sound.
#include "client/manager/client_sound_glue.h"
#include "client/objects/record_bits.h"
#include "client/objects/sound_record.h"
#include "client/objects/update_readers.h"
#include "sound/server_sounds/tracker_sounds.h"

void* cl_AddSoundFromMsg(CClientShell* session, CPacketReader& reader, bool* ok) {
    RecordBits bits(reader);
    *ok = false;
    const auto serverId = static_cast<std::uint16_t>(bits.Take(16));
    PlaySoundInfo info;
    if (!cl_ReadSoundRecord(bits, cl_SoundRecordRead(session, false), &info)) return nullptr;
    // This position follows the shared fields and, when sent, replaces the listener position a
    // client-local sound was given there.
    if (bits.Flag()) info.position = bits.PackedWorldPos();
    if (!bits.Ok()) return nullptr;
    *ok = true;
    // With ok already true, a null result from here on means that no sound started, not that the
    // record was bad.
    return cl_StartTrackerSound(serverId, info, info.fileName, info.alternateFileName[0] ? info.alternateFileName : nullptr);
}

bool cl_UpdateSoundFromMsg(void* instance, CPacketReader& reader) {
    RecordBits bits(reader);
    SoundTrackerChange change;
    change.hasPosition = bits.Flag();
    if (change.hasPosition) change.position = bits.PackedWorldPos();
    change.loopChange = bits.Flag();
    if (change.loopChange) change.endLoop = bits.Flag();
    change.hasVolume = bits.Flag();
    if (change.hasVolume) {
        change.volume = static_cast<std::uint8_t>(bits.Take(8));
        change.fadeSeconds = bits.Float();
    }
    // The change is collected whole before it is applied, so a cut record leaves the playing sound
    // as it was.
    if (!bits.Ok()) return false;
    return snd_ApplyTrackerChange(instance, change);
}

bool cl_RemoveSoundFromMsg(void* instance, CPacketReader& reader) {
    RecordBits bits(reader);
    const bool letFinish = bits.Flag();
    // A failed Flag() reads as false, so without this check a cut record would pass for a removal
    // with letFinish off.
    if (!bits.Ok()) return false;
    return snd_RemoveTrackerSound(instance, letFinish);
}
