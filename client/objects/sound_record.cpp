/*
 * Decodes one sound record into a PlaySoundInfo. A mask byte, and then the flags word, decide
 * which optional fields follow, so the reads must keep exactly this order: one field skipped or
 * added shifts all that come after it. Because RecordBits stays failed, a single check after the
 * last field covers the whole record, and flags and file names are filled in after that check has
 * passed.
 */
#include "client/objects/sound_record.h"

#include "client/objects/record_bits.h"
#include "client/session/client_shell.h"
#include "core/base/strings.h"
#include "net/file_ids/file_id_table.h"
#include "objects/base/qv_object.h"

namespace {

constexpr std::uint32_t kMaskFlags = 0x1;
constexpr std::uint32_t kMaskPriority = 0x2;
constexpr std::uint32_t kMaskRadii = 0x4;
constexpr std::uint32_t kPositionalFlags = PLAYSOUND_AMBIENT | PLAYSOUND_3D;
constexpr std::uint8_t kFullVolume = 100;
constexpr float kNormalPitch = 1.0f;

// An id the table has no name for gives an empty name; the record itself still reads as good.
void NameOf(std::uint32_t fileId, char* name, std::size_t size) {
    const char* const known = GetFileIDTable().GetName(fileId);
    SafeStrcpy(name, known ? known : "", size);
}

}  // namespace

SoundRecordRead cl_SoundRecordRead(const CClientShell* session, bool oneShot) {
    SoundRecordRead how;
    how.oneShot = oneShot;
    if (const CQVObject* const own = session ? session->GetClientObject() : nullptr) how.listenerPosition = own->pos;
    return how;
}

bool cl_ReadSoundRecord(RecordBits& bits, const SoundRecordRead& how, PlaySoundInfo* info) {
    *info = PlaySoundInfo{};
    const std::uint32_t fileId = bits.Take(16);
    const std::uint32_t mask = bits.Take(8);
    // Without its mask bit the flags word is 0, which also rules out the radii, doppler, velocity
    // and alternate fields and leaves volume at 100 and pitch at 1.
    std::uint32_t flags = (mask & kMaskFlags) ? bits.Take(32) : 0;
    if (mask & kMaskPriority) info->priority = static_cast<std::uint8_t>(bits.Take(8));
    const bool positional = (flags & kPositionalFlags) != 0;
    if (positional && (mask & kMaskRadii)) {
        info->outerRadius = static_cast<float>(bits.Take(16));
        // The inner radius travels as 255ths of the outer one, which must be read first: outer
        // 1000 and byte 51 give 200.
        info->innerRadius = static_cast<float>(bits.Take(8)) * info->outerRadius / 255.0f;
    }
    if (positional) info->dopplerFactor = bits.Float();
    info->volume = (flags & PLAYSOUND_CTRL_VOL) ? static_cast<std::uint8_t>(bits.Take(8)) : kFullVolume;
    // A pitch that is no number plays as if none were sent.
    info->pitch = (flags & PLAYSOUND_CTRL_PITCH) ? bits.Float(kNormalPitch) : kNormalPitch;
    // The client-local case takes no bits, even for a one-shot positional sound.
    if (flags & PLAYSOUND_CLIENTLOCAL) {
        info->position = how.listenerPosition;
    } else if (how.oneShot && positional) {
        info->position = bits.PackedWorldPos();
    }
    if (flags & PLAYSOUND_MOVING) info->velocity = bits.CompressedPosition();
    info->soundClass = static_cast<std::int16_t>(bits.Take(16));
    info->serverInfo = bits.Take(32);
    std::uint32_t alternateId = 0;
    if (flags & PLAYSOUND_USE_ALTERNATE) {
        info->alternateDistance = bits.Float();
        alternateId = bits.Take(16);
    }
    if (!bits.Ok()) return false;
    if (how.oneShot) flags |= PLAYSOUND_CLIENT;
    info->flags = flags;
    NameOf(fileId, info->fileName, sizeof(info->fileName));
    if (flags & PLAYSOUND_USE_ALTERNATE) NameOf(alternateId, info->alternateFileName, sizeof(info->alternateFileName));
    return true;
}
