/*
 * Keeps the one sound driver in use and makes it on first demand. A driver named by the setting is
 * tried first, and any failure there falls back to the factory's default. Releasing also takes the
 * driver off the factory's list, while forgetting leaves it there to be found again.
 */
#include "sound/driver/sound_sys_access.h"

#include "core/startup/client_globals.h"
#include "sound/driver/sound_sys_factory.h"

namespace {

IQVSoundSys* g_soundSys = nullptr;

IQVSoundSys* MakeSoundSys() {
    ISoundSysFactory* const factory = GetSoundSysFactory();
    if (!factory) return nullptr;
    const char* const named = sys_GetSoundDriver();
    if (named && *named) {
        if (IQVSoundSys* const driver = factory->MakeSoundSys(named)) {
            if (driver->Init()) return driver;
            // Released, it must never come out of the factory again.
            factory->ForgetDriver(driver);
            driver->Release();
        }
    }
    return factory->MakeSoundSys(nullptr);
}

}  // namespace

IQVSoundSys* GetSoundSys(bool release) {
    if (release) {
        if (IQVSoundSys* const driver = g_soundSys) {
            // Cleared before the release, so the global never points at a released driver.
            g_soundSys = nullptr;
            if (ISoundSysFactory* const factory = GetSoundSysFactory()) factory->ForgetDriver(driver);
            driver->Release();
        }
        return nullptr;
    }
    if (!g_soundSys) g_soundSys = MakeSoundSys();
    return g_soundSys;
}

void ForgetSoundSys() { g_soundSys = nullptr; }
