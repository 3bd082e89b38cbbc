// Finding, loading and keeping sound-driver modules.
//
// A driver module exports SoundSysDesc and SoundSysMake (sdk/qv_sound_sys.h).
// The default module, "SndDrv.dll", is looked for beside the running binary
// and then in the working folder, each by its full path: the working folder
// is never changed, since the loader thread opens files relative to it.
// Modules stay loaded for the life of the process; the drivers made from
// them stay in the factory's list and are handed out again by module name
// (letter case ignored). Every failure is shown in a message box and
// answered with null. Main thread only.
#pragma once

#include <cstdint>

#include "qv_sound_sys.h"

// Called for each (file, description) pair; false stops the walk.
using SoundDriverEnumFn = bool (*)(const char* file, const char* description, void* user);

class ISoundSysFactory {
public:
    virtual ~ISoundSysFactory() = default;
    // False without a callback or when the list cannot be had; true for an
    // empty list.
    virtual bool EnumDrivers(SoundDriverEnumFn callback, void* user);
    // "file\0description\0\0" of the default module into the buffer (the
    // description shortened to fit); false when length <= 1, the buffer is
    // null, the module is not found or does not load, or it lacks
    // SoundSysDesc. A null description lists as empty.
    virtual bool GetDriverList(char* buffer, std::uint32_t length) = 0;
    // The driver of the named module (null: the module whose file name
    // sorts lowest), initialised; null on failure.
    virtual IQVSoundSys* MakeSoundSys(const char* moduleName) = 0;
    // Drops a driver from the list before its owner releases it, so that
    // it is never handed out again.
    virtual void ForgetDriver(IQVSoundSys* driver) = 0;
};

class CSoundSysFactory final : public ISoundSysFactory {
public:
    // The folder of the running binary is searched first; a test names
    // another disk folder instead.
    explicit CSoundSysFactory(const char* programFolder = nullptr);
    ~CSoundSysFactory() override;
    CSoundSysFactory(const CSoundSysFactory&) = delete;
    CSoundSysFactory& operator=(const CSoundSysFactory&) = delete;

    bool GetDriverList(char* buffer, std::uint32_t length) override;
    IQVSoundSys* MakeSoundSys(const char* moduleName) override;
    void ForgetDriver(IQVSoundSys* driver) override;

private:
    struct SoundDriverNode;
    // The engine path of the named module: a name with a folder as given,
    // else beside the binary, else in the working folder. False when none
    // of these exists.
    bool FindModule(const char* name, char* path, std::uint32_t size) const;

    char programFolder_[4096] = {};
    SoundDriverNode* drivers_ = nullptr;
};

// The one factory; null before the static initialisers and after exit.
ISoundSysFactory* GetSoundSysFactory();
// Tests put another factory in its place; returns the one before.
ISoundSysFactory* SetSoundSysFactory(ISoundSysFactory* factory);
