/*
 * Guards the published driver pointer with one lock, which a hold keeps from constructor to
 * destructor, so publishing waits for a running load.
 */
#include "sound/buffers/wave_load_driver.h"

#include "core/os/lock.h"

namespace {

CCriticalSection& LoadDriverLock() {
    static CCriticalSection lock;
    return lock;
}

IQVSoundSys* g_loadDriver = nullptr;

}  // namespace

void snd_PublishLoadDriver(IQVSoundSys* driver) {
    CScopedLock guard(LoadDriverLock());
    g_loadDriver = driver;
}

CLoadDriverHold::CLoadDriverHold() {
    LoadDriverLock().Lock();
    driver_ = g_loadDriver;
}

CLoadDriverHold::~CLoadDriverHold() { LoadDriverLock().Unlock(); }
