// Readers of the game server's messages to this client. What arrives is
// untrusted: a message is read only when its length and every field are
// exactly what the game sends; anything else is dropped whole.
#pragma once

#include <cstdint>

class IQVMessageReader;

// The player's pickup count; false (count untouched) for anything else.
bool ReadCountMessage(IQVMessageReader& message, std::uint32_t* count);
