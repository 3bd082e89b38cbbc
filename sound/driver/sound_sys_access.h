// The sound driver in use, for the sound manager.
#pragma once

#include "qv_sound_sys.h"

// With release false: the driver in use, made on first use from the module
// named by "+sounddll" (whose driver must initialise again, else it is
// released and the default module used), or from the default module; null
// when none can be had. With release true: releases the driver in use and
// returns null.
IQVSoundSys* GetSoundSys(bool release);
// The sound system's end: forgets the driver in use without releasing it;
// the next start gets the same object from the factory.
void ForgetSoundSys();
