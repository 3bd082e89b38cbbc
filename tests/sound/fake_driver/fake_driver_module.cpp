// The fake driver modules of the factory tests, one source for each shape:
// the recording driver itself, and modules whose Init fails at its second
// call, that lack SoundSysMake, whose SoundSysMake gives null, or whose
// SoundSysDesc gives null, or the working folder at the time it is asked.
#include <unistd.h>

#include "fake_driver/recording_sound_sys.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT const char* SoundSysDesc() {
#if defined(FAKE_NULL_DESCRIPTION)
    return nullptr;
#elif defined(FAKE_DESCRIPTION_IS_WORKING_FOLDER)
    static char folder[4096];
    return ::getcwd(folder, sizeof folder) ? folder : "";
#else
    return "Recording sound driver";
#endif
}

#if !defined(FAKE_NO_MAKE)
FAKE_EXPORT IQVSoundSys* SoundSysMake() {
#if defined(FAKE_NULL_OBJECT)
    return nullptr;
#else
    auto* const driver = new CRecordingSoundSys();
#if defined(FAKE_INIT_FAILS_AT)
    driver->script.failInitAtCall = FAKE_INIT_FAILS_AT;
#endif
    return driver;
#endif
}
#endif
