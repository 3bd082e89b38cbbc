/*
 * Reads the player's pickup count, peeking at the id first so that another kind of message is left
 * unconsumed.
 */
#include "game/client/server_messages.h"

#include "game/shared/game_messages.h"
#include "qv_message.h"

bool ReadCountMessage(IQVMessageReader& message, std::uint32_t* count) {
    if (message.BitsLeft() != game::kCountMessageBits) return false;
    if (message.PeekBits(8) != game::kServerMessageCount) return false;
    message.Skip(8);
    *count = message.ReadBits(8);
    return true;
}
