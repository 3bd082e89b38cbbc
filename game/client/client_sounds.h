// The sample game's sounds on the client: the sound system started through
// the client's sound manager, the listener kept on the player, and the
// chime of a pickup the player took, played at the listener.
#pragma once

class IQVClient;

namespace game {

inline constexpr const char* kPickupChime = "sounds\\pickup.wav";

// Starts sound over the first provider that opens; the game runs silent,
// with one console line, when it cannot.
bool StartSounds(IQVClient& client);
// Puts the listener where the player's own object is and faces it the same
// way; nothing before the client has an object.
void FollowListener(IQVClient& client);
// The chime at the listener, once per call; false when it could not start.
bool PlayPickupChime();

}  // namespace game
