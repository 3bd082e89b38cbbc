// A sound-system factory that hands out the one driver it was given, so the
// sound manager starts over a driver the caller owns.
#pragma once

#include "sound/driver/sound_sys_factory.h"

class OneDriverFactory final : public ISoundSysFactory {
public:
    explicit OneDriverFactory(IQVSoundSys* driver) : driver_(driver) {}
    bool GetDriverList(char*, std::uint32_t) override { return false; }
    IQVSoundSys* MakeSoundSys(const char*) override { return driver_; }
    void ForgetDriver(IQVSoundSys*) override {}

private:
    IQVSoundSys* driver_;
};
