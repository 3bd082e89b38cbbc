// The entry points of the sound-driver module "SndDrv.dll".
#include <new>

#include "modules/sound_driver/driver_clock.h"
#include "modules/sound_driver/sound_sys.h"
#include "modules/sound_driver/test_hooks.h"

#define SNDDRV_EXPORT extern "C" __attribute__((visibility("default")))

SNDDRV_EXPORT const char* SoundSysDesc() { return "OpenAL Soft sound driver"; }

// The nothrow form turns a failed allocation of the object into a null return, which the engine
// has to check. Release ends the object's life, so the engine does not delete it itself.
SNDDRV_EXPORT IQVSoundSys* SoundSysMake() { return new (std::nothrow) snddrv::CSoundSys(); }

SNDDRV_EXPORT const SndDrvTestHooks* SndDrvTestHooks() { return snddrv::TestHooks(); }

SNDDRV_EXPORT void SoundSysSetClock(SoundSysClockFn clock) { snddrv::SetClock(clock); }
