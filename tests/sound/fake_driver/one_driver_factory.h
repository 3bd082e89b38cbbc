// A driver factory that hands out the one driver it is given, for the sound
// manager over a driver the test or fuzz target owns.
#pragma once

#include "sound/driver/sound_sys_factory.h"

class COneDriverFactory final : public ISoundSysFactory {
public:
    explicit COneDriverFactory(IQVSoundSys* driver) : driver_(driver) {}
    bool GetDriverList(char*, std::uint32_t) override { return false; }
    IQVSoundSys* MakeSoundSys(const char*) override { return driver_; }
    void ForgetDriver(IQVSoundSys*) override {}

private:
    IQVSoundSys* driver_;
};
