#include "sound/sound_mgr.h"

QVResult CSoundMgr::PauseSounds() {
    // No driver, no output: nothing to pause.
    return QV_ERROR;
}

QVResult CSoundMgr::ResumeSounds() { return QV_ERROR; }

QVResult CSoundMgr::PauseAll() { return QV_ERROR; }

QVResult CSoundMgr::ResumeAll() { return QV_ERROR; }

QVResult CSoundMgr::StopAllSounds(bool) {
    // Nothing plays before the sound system starts.
    return QV_OK;
}

void CSoundMgr::KillUnownedSounds() {}

void CSoundMgr::Update() {}

void CSoundMgr::TermSound(bool) {
    initialised_ = 0;
    enabled_ = 0;
    finishedServerSounds_.clear();
}

QVResult CSoundMgr::PlaySound(PlaySoundInfo&, ClientFileRecord*, ClientFileRecord*, std::uint32_t) {
    // No driver to play on.
    return QV_ERROR;
}

CSoundMgr* GetSoundMgr() {
    static CSoundMgr manager;
    return &manager;
}
