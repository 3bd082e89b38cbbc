// The client interface's sound queries (slot 101 and members 4 to 7), over
// the client sounds the sound manager plays. A sound the game names is
// looked up among the playing client sounds before it is read.
#pragma once

#include <cstdint>

#include "qv_math_rotation.h"
#include "qv_math_vector.h"
#include "qv_result.h"
#include "qv_sound_mgr.h"

// Slot 101: elapsed samples (ms x channels x rate / 1000, in 64-bit
// arithmetic) and total samples of a sound holding a voice; 2 when it holds
// none. Either output may be null.
QVResult snd_GetSoundPosition(HQVSoundHandle sound, std::uint32_t* elapsed, std::uint32_t* total);
// Member 4: the seconds played of a sound holding a voice; 2 when it holds none.
QVResult snd_GetSoundTimer(HQVSoundHandle sound, float* seconds);
// Member 5: the samples of a loaded (not streamed) sound: 8-bit ones through
// samples8, 16-bit ones through samples16, the other null; its rate and
// channels, each optional.
QVResult snd_GetSoundData(HQVSoundHandle sound, const std::int16_t** samples16, const std::uint8_t** samples8,
                          std::uint32_t* samplesPerSec, std::uint32_t* channels);
// Member 6: 1 when the sound is done (or is not a playing client sound).
std::uint32_t snd_IsDone(HQVSoundHandle sound);
// Member 7: each output optional.
QVResult snd_GetListener(bool* followCamera, QVVector* position, QVRotation* rotation);

// "SoundShowPlayingNames": the playing sounds listed through the client
// sound manager's interface.
void snd_ShowPlayingSounds();
