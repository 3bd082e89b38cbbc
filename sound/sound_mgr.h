// The client's sound manager, as far as start-up, the window procedure and
// the client frame need it. There is no sound driver in this build yet: the
// manager is never initialised, nothing plays, and pausing or resuming has
// no output to act on.
#pragma once

#include <cstdint>
#include <vector>

#include "qv_result.h"
#include "qv_sound_info.h"

struct ClientFileRecord;

class CSoundMgr {
public:
    bool IsInitialised() const { return initialised_ != 0; }
    // Follows "SoundEnable" while the system runs.
    bool IsEnabled() const { return enabled_ != 0; }
    void SetEnabled(bool enabled) { enabled_ = enabled ? 1 : 0; }

    // On losing focus: 1 without an output or a driver.
    QVResult PauseSounds();
    // On regaining focus: 1 without a driver.
    QVResult ResumeSounds();
    // When "SoundEnable" changes: every playing sound paused or resumed.
    QVResult PauseAll();
    QVResult ResumeAll();
    // Stops every playing sound; with keepFlagged the ones flagged to survive
    // stay.
    QVResult StopAllSounds(bool keepFlagged);
    // Stops the sounds no handle owns.
    void KillUnownedSounds();
    // The per-frame update of voices and instances.
    void Update();
    // Shuts the sound system down; with reportUnfreed the handles the game
    // never gave back are printed.
    void TermSound(bool reportUnfreed);

    // Starts the sound of the file records at offsetMs into it; 0 or a code.
    QVResult PlaySound(PlaySoundInfo& info, ClientFileRecord* file, ClientFileRecord* alternate,
                       std::uint32_t offsetMs);
    // The server ids of the server sounds this client finished playing.
    const std::vector<std::uint16_t>& GetFinishedServerSounds() const { return finishedServerSounds_; }

    // The counters of "SoundShowCounts" and "SoundShowHWCounts".
    std::uint32_t GetPlayingCount() const { return 0; }
    std::uint32_t GetVoicesPlaying() const { return 0; }
    std::uint32_t Get3DVoicesPlaying() const { return 0; }
    std::uint32_t Get3DVoiceCount() const { return 0; }

private:
    // Set once the sound system was started (by the game, through the
    // sound-manager interface).
    std::uint8_t initialised_ = 0;
    std::uint8_t enabled_ = 0;
    std::vector<std::uint16_t> finishedServerSounds_;
};

CSoundMgr* GetSoundMgr();
