// The driver whose memory sound files load into, as the resource loader
// thread sees it: InitSound publishes it once the driver runs, TermSound
// withdraws it before the driver shuts down. A hold keeps it published until
// the load that took it is done, so a load never outlives its driver's run.
#pragma once

#include "qv_sound_sys.h"

// Main thread: null withdraws it, after any load in progress ends.
void snd_PublishLoadDriver(IQVSoundSys* driver);

class CLoadDriverHold {
public:
    CLoadDriverHold();
    ~CLoadDriverHold();
    CLoadDriverHold(const CLoadDriverHold&) = delete;
    CLoadDriverHold& operator=(const CLoadDriverHold&) = delete;

    // Null while the sound system is down.
    IQVSoundSys* Driver() const { return driver_; }

private:
    IQVSoundSys* driver_;
};
