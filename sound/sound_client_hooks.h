// What the sound manager reaches of the client above it: the client
// manager's object-id table, where server sounds are found by their id, and
// the client timer's frame. The client manager installs them while it runs;
// without them server ids are not registered and the frame time is 0.
#pragma once

#include <cstdint>

struct SoundClientHooks {
    // True while a client manager exists.
    bool (*hasClientManager)() = nullptr;
    // Enters the sound under the server id (kind 2); clears the entry only
    // while it still names this sound.
    void (*setSoundId)(std::uint16_t serverId, void* instance) = nullptr;
    void (*clearSoundId)(std::uint16_t serverId, void* instance) = nullptr;
    // The main client timer's frame, in seconds.
    float (*frameSeconds)() = nullptr;
};

// A default-made set takes them all away.
void snd_SetClientHooks(const SoundClientHooks& hooks);
const SoundClientHooks& snd_GetClientHooks();
