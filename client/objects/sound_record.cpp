#include "client/objects/sound_record.h"

#include "core/base/strings.h"
#include "net/file_ids/file_id_table.h"
#include "net/messages/message_hooks.h"
#include "net/messages/message_packing.h"
#include "net/packets/bounded_bits.h"

namespace {

constexpr std::uint32_t kMaskFlags = 0x1;
constexpr std::uint32_t kMaskPriority = 0x2;
constexpr std::uint32_t kMaskRadii = 0x4;
constexpr std::uint32_t kPositionalFlags = PLAYSOUND_AMBIENT | PLAYSOUND_3D;
constexpr std::uint8_t kFullVolume = 100;

void NameOf(std::uint16_t fileId, char* name, std::size_t size) {
    const char* const known = GetFileIDTable().GetName(fileId);
    SafeStrcpy(name, known ? known : "", size);
}

}  // namespace

bool cl_ReadSoundRecord(CBoundedBits& bits, const SoundRecordRead& how, PlaySoundInfo* info) {
    *info = PlaySoundInfo{};
    const auto fileId = static_cast<std::uint16_t>(bits.Read(16));
    const std::uint32_t mask = bits.Read(8);
    std::uint32_t flags = (mask & kMaskFlags) ? bits.Read(32) : 0;
    if (mask & kMaskPriority) info->priority = static_cast<std::uint8_t>(bits.Read(8));
    const bool positional = (flags & kPositionalFlags) != 0;
    if (positional && (mask & kMaskRadii)) {
        info->outerRadius = static_cast<float>(bits.Read(16));
        info->innerRadius = static_cast<float>(bits.Read(8)) * info->outerRadius / 255.0f;
    }
    if (positional) info->dopplerFactor = bits.ReadFloat();
    info->volume = (flags & PLAYSOUND_CTRL_VOL) ? static_cast<std::uint8_t>(bits.Read(8)) : kFullVolume;
    info->pitch = (flags & PLAYSOUND_CTRL_PITCH) ? bits.ReadFloat() : 1.0f;
    if (flags & PLAYSOUND_CLIENTLOCAL) {
        info->position = how.listenerPosition;
    } else if (how.oneShot && positional && bits.Has(kPackedWorldPosBits)) {
        info->position = ReadPackedWorldPos(bits.Reader(), msg_GetWorldHooks(MessageFamily::Client));
    }
    if ((flags & PLAYSOUND_MOVING) && bits.Has(kCompressedPositionWireBits)) {
        info->velocity = ReadCompressedPosition(bits.Reader(), msg_GetCompress());
    }
    info->soundClass = static_cast<std::int16_t>(bits.Read(16));
    info->serverInfo = bits.Read(32);
    std::uint16_t alternateId = 0;
    if (flags & PLAYSOUND_USE_ALTERNATE) {
        info->alternateDistance = bits.ReadFloat();
        alternateId = static_cast<std::uint16_t>(bits.Read(16));
    }
    if (bits.IsCut()) return false;
    if (how.oneShot) flags |= PLAYSOUND_CLIENT;
    info->flags = flags;
    NameOf(fileId, info->fileName, sizeof(info->fileName));
    if (flags & PLAYSOUND_USE_ALTERNATE) NameOf(alternateId, info->alternateFileName, sizeof(info->alternateFileName));
    return true;
}
