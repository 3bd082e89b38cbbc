// What the client's update reader does to the sound of a server's sound
// tracker once the tracker's change or removal record is read. The item is
// the instance the tracker's creation started, or null when none started;
// an item that no longer plays is left alone.
#pragma once

#include <cstdint>

#include "qv_math_vector.h"

struct SoundTrackerChange {
    bool hasPosition = false;
    QVVector position;
    // With loopChange: endLoop ends the loop, else the next update
    // finishes the sound.
    bool loopChange = false;
    bool endLoop = false;
    bool hasVolume = false;
    std::uint8_t volume = 0;
    float fadeSeconds = 0.0f;
};

// True, as the record reader expects.
bool snd_ApplyTrackerChange(void* item, const SoundTrackerChange& change);
// Without letFinish the sound goes at once. With it, a looping sound whose
// loop still runs stops looping and plays out; any other goes at once
// unless its loop had already ended.
bool snd_RemoveTrackerSound(void* item, bool letFinish);
