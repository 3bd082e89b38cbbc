#include "sound/sound_mgr.h"

QVResult CSoundMgr::PauseSounds() {
    // No driver, no output: nothing to pause.
    return QV_ERROR;
}

QVResult CSoundMgr::ResumeSounds() { return QV_ERROR; }

QVResult CSoundMgr::StopAllSounds(bool) {
    // Nothing plays before the sound system starts.
    return QV_OK;
}

CSoundMgr* GetSoundMgr() {
    static CSoundMgr manager;
    return &manager;
}
