// The client's sound manager, as far as start-up and the window procedure
// need it. There is no sound driver in this build yet: the manager is never
// initialised, nothing plays, and pausing or resuming has no output to act on.
#pragma once

#include <cstdint>

#include "qv_result.h"

class CSoundMgr {
public:
    bool IsInitialised() const { return initialised_ != 0; }

    // On losing focus: 1 without an output or a driver.
    QVResult PauseSounds();
    // On regaining focus: 1 without a driver.
    QVResult ResumeSounds();
    // Stops every playing sound; with keepFlagged the ones flagged to survive
    // stay.
    QVResult StopAllSounds(bool keepFlagged);

private:
    // Set once the sound system was started (by the game, through the
    // sound-manager interface).
    std::uint8_t initialised_ = 0;
};

CSoundMgr* GetSoundMgr();
