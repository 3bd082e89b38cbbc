// Server sound trackers: their creation starts a sound under the server's
// id, their changes and removal reach that sound.
#include "client/manager/client_sound_glue.h"
#include "client/objects/record_bits.h"
#include "client/objects/update_readers.h"
#include "client/session/client_shell.h"
#include "core/base/strings.h"
#include "net/file_ids/file_id_table.h"
#include "objects/base/qv_object.h"
#include "sound/server_sounds/tracker_sounds.h"

namespace {

constexpr std::uint8_t kMaskFlags = 0x1;
constexpr std::uint8_t kMaskPriority = 0x2;
constexpr std::uint8_t kMaskRadii = 0x4;
constexpr std::uint32_t kPositional = PLAYSOUND_AMBIENT | PLAYSOUND_3D;

void FileName(std::uint32_t fileId, char (&out)[kSoundFileNameChars]) {
    const char* const name = GetFileIDTable().GetName(fileId);
    SafeStrcpy(out, name ? name : "", sizeof(out));
}

QVVector OwnPosition(const CClientShell* session) {
    const CQVObject* const own = session ? session->GetClientObject() : nullptr;
    return own ? own->pos : QVVector{};
}

}  // namespace

bool cl_ReadSoundRecord(RecordBits& bits, bool oneShot, CClientShell* session, PlaySoundInfo& info,
                        char (&fileName)[kSoundFileNameChars], char (&alternateFileName)[kSoundFileNameChars]) {
    info = PlaySoundInfo{};
    fileName[0] = alternateFileName[0] = '\0';
    const std::uint32_t fileId = bits.Take(16);
    const auto mask = static_cast<std::uint8_t>(bits.Take(8));
    if (mask & kMaskFlags) info.flags = bits.Take(32);
    if (mask & kMaskPriority) info.priority = static_cast<std::uint8_t>(bits.Take(8));
    const bool positional = (info.flags & kPositional) != 0;
    if (positional && (mask & kMaskRadii)) {
        info.outerRadius = static_cast<float>(bits.Take(16));
        info.innerRadius = static_cast<float>(bits.Take(8)) * info.outerRadius / 255.0f;
    }
    if (positional) info.dopplerFactor = bits.Float();
    info.volume = (info.flags & PLAYSOUND_CTRL_VOL) ? static_cast<std::uint8_t>(bits.Take(8)) : 100;
    info.pitch = (info.flags & PLAYSOUND_CTRL_PITCH) ? bits.Float() : 1.0f;
    if (positional) {
        if (info.flags & PLAYSOUND_CLIENTLOCAL) {
            info.position = OwnPosition(session);
        } else if (oneShot) {
            info.position = bits.PackedWorldPos();
        }
    }
    if (info.flags & PLAYSOUND_MOVING) info.velocity = bits.CompressedPosition();
    info.soundClass = static_cast<std::int16_t>(bits.Take(16));
    info.serverInfo = bits.Take(32);
    std::uint32_t alternateId = 0;
    if (info.flags & PLAYSOUND_USE_ALTERNATE) {
        info.alternateDistance = bits.Float();
        alternateId = bits.Take(16);
    }
    if (!bits.Ok()) return false;
    FileName(fileId, fileName);
    if (info.flags & PLAYSOUND_USE_ALTERNATE) FileName(alternateId, alternateFileName);
    return true;
}

void* cl_AddSoundFromMsg(CClientShell* session, CPacketReader& reader, bool* ok) {
    RecordBits bits(reader);
    *ok = false;
    const auto serverId = static_cast<std::uint16_t>(bits.Take(16));
    PlaySoundInfo info;
    char fileName[kSoundFileNameChars];
    char alternateFileName[kSoundFileNameChars];
    if (!cl_ReadSoundRecord(bits, false, session, info, fileName, alternateFileName)) return nullptr;
    if (bits.Flag()) info.position = bits.PackedWorldPos();
    if (!bits.Ok()) return nullptr;
    *ok = true;
    return cl_StartTrackerSound(serverId, info, fileName, alternateFileName[0] ? alternateFileName : nullptr);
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
    if (!bits.Ok()) return false;
    return snd_ApplyTrackerChange(instance, change);
}

bool cl_RemoveSoundFromMsg(void* instance, CPacketReader& reader) {
    RecordBits bits(reader);
    const bool letFinish = bits.Flag();
    if (!bits.Ok()) return false;
    return snd_RemoveTrackerSound(instance, letFinish);
}
