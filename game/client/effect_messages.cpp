/*
 * Decodes two kinds of bit-packed input into plain structs and returns nothing when a length, tag
 * or value does not fit. Fields are consumed as they are checked, so a refused message may be left
 * partly read and is not fit for another reader.
 */
#include "game/client/effect_messages.h"

#include <bit>
#include <cmath>

#include "game/shared/effect_messages.h"
#include "qv_message.h"

namespace {

bool ReadPlaceFloat(IQVMessageReader& message, float* value) {
    *value = std::bit_cast<float>(message.ReadBits(32));
    // NaN and infinity are refused along with far-off values; a coordinate exactly at the reach,
    // on either side of zero, still passes.
    return std::isfinite(*value) && std::fabs(*value) <= game::kEffectReach;
}

}  // namespace

std::optional<EffectMessage> ReadEffectMessage(IQVMessageReader& message) {
    if (message.BitsLeft() != game::kEffectMessageBits) return std::nullopt;
    EffectMessage effect;
    effect.effect = message.ReadBits(8);
    if (effect.effect != game::kEffectPickupTaken) return std::nullopt;
    QVVector& at = effect.position;
    if (!ReadPlaceFloat(message, &at.x) || !ReadPlaceFloat(message, &at.y) || !ReadPlaceFloat(message, &at.z)) {
        return std::nullopt;
    }
    return effect;
}

std::optional<HostInfo> ReadHostInfoPacket(IQVMessageReader& packet) {
    // Taken before the first read, because BitsLeft shrinks with each field and the test of the
    // whole length comes later.
    const std::uint32_t bits = packet.BitsLeft();
    if (bits < game::kHostInfoHeaderBits || packet.ReadBits(8) != game::kPacketHostInfo) return std::nullopt;
    HostInfo info;
    info.players = packet.ReadBits(8);
    info.mostPlayers = packet.ReadBits(8);
    const std::uint32_t length = packet.ReadBits(8);
    if (info.mostPlayers == 0 || info.mostPlayers > game::kMostPlayers || info.players > info.mostPlayers) {
        return std::nullopt;
    }
    // A five-letter world name needs exactly the header and 40 more bits, so neither a cut-off
    // name nor trailing data gets through.
    if (length == 0 || length > game::kMaxHostWorldName || bits != game::kHostInfoHeaderBits + length * 8) {
        return std::nullopt;
    }
    info.world.reserve(length);
    for (std::uint32_t i = 0; i < length; ++i) {
        const std::uint32_t c = packet.ReadBits(8);
        if (c < 0x20 || c > 0x7E) return std::nullopt;
        info.world += static_cast<char>(c);
    }
    return info;
}
