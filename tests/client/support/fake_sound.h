// Sound for client tests: the sound manager started over the recording
// driver, which the process's factory hands out while it lives, with files
// loading at once into a load context that owns nothing.
#pragma once

#include <cstring>

#include "fake_driver/recording_sound_sys.h"
#include "files/resources/resource_mgr.h"
#include "qv_resource.h"
#include "sound/driver/sound_sys_factory.h"
#include "sound/sound_mgr.h"
#include "tests/sound/support/one_driver_factory.h"

struct NoLoadContext final : IResourceLoadContext {
    void AddRef() override {}
    void Release() override {}
};

class FakeSound {
public:
    FakeSound() = default;
    ~FakeSound() { driver_->Release(); }
    FakeSound(const FakeSound&) = delete;
    FakeSound& operator=(const FakeSound&) = delete;

    // The load context set, the factory in place and the manager started
    // over the driver's provider.
    QVResult Start() {
        GetResourceMgr().SetLoadContext(&context_);
        before_ = SetSoundSysFactory(&factory_);
        QVSoundInitInfo info;
        std::strcpy(info.providerName, "Fake Provider");
        info.maxVoices = 8;
        info.sampleRate = 44100;
        info.bitsPerSample = 16;
        info.masterVolume = 100;
        return GetSoundMgr()->InitSound(&info);
    }
    // After the client is down: the file's resource lets go of its data
    // while the load context lives, then the factory goes back.
    void Stop(const char* file) {
        GetSoundMgr()->ForgetProviders();
        if (CResource* const resource = GetResourceMgr().FindResource(file)) {
            while (resource->GetLoadCount() > 0) GetResourceMgr().UnloadResource(resource);
            resource->Release();
        }
        SetSoundSysFactory(before_);
    }
    CRecordingSoundSys& Driver() { return *driver_; }

private:
    NoLoadContext context_;
    CRecordingSoundSys* driver_ = new CRecordingSoundSys();
    OneDriverFactory factory_{driver_};
    ISoundSysFactory* before_ = nullptr;
};
