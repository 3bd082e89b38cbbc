// The sound manager over a driver the test chooses (the recording fake by
// default), with a content folder of WAVE files mounted, the resource
// manager loading at once, a game shell that records what it hears and
// answers occlusion hits, and the client hooks over an object-id table of
// the test's own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fake_driver/one_driver_factory.h"
#include "fake_driver/recording_sound_sys.h"
#include "core/errors/error_settings.h"
#include "files/file_tables/client_file_mgr.h"
#include "files/manager/file_mgr.h"
#include "files/resources/resource_mgr.h"
#include "qv_client_shell.h"
#include "qv_registry.h"
#include "qv_sound_mgr.h"
#include "sound/buffers/sound_buffer.h"
#include "sound/driver/sound_sys_factory.h"
#include "sound/instances/sound_instance.h"
#include "sound/sound_client_hooks.h"
#include "sound/sound_mgr.h"
#include "support/one_driver_factory.h"
#include "support/temp_folder.h"
#include "tools/wave/wave_writer.h"

// Sets up the global sound, file and resource managers for one test and takes them down again. The
// rig's constructor puts its driver factory in place, mounts a temporary folder, starts the
// resource manager and installs hooks that read and write the rig's public fields. A test then
// writes files, calls Init, plays sounds and reads back what the shell, the id table and the
// driver recorded. The hooks reach the rig through one static pointer, so only one rig can live at
// a time, and the destructor undoes the set-up in a fixed order.
QV_HOLDER(IClientFileMgr, g_pRigClientFiles, kClientFileMgrName, kClientFileMgrVersion);

namespace sound_test {

class SoundShell final : public IClientShell {
public:
    const char* GetClassName() const override { return "SoundShell"; }
    void PreUpdate() override {}
    void PostUpdate() override {}
    void Update() override {}
    void OnObjectRotate(CQVObject*, bool, QVRotation*) override {}
    QVResult OnEngineInitialized(RenderMode*, QVGuid*) override { return QV_OK; }
    void OnEngineTerm() override {}
    void OnEvent(std::uint32_t, std::uint32_t) override {}
    void OnObjectTouch(CQVObject*, CollisionInfo*, float) override {}
    // A null info is recorded as the text "null", so the list keeps one entry for each call.
    void OnPlaySound(PlaySoundInfo* info) override { played.push_back(info ? info->fileName : "null"); }
    void OnSoundOcclusionHit(const QVSoundOcclusionHit* hit, float* occlusion, float* obstruction) override {
        // The hit is stored by value before the callback runs. Without a callback both outputs
        // keep the values the caller passed in.
        hits.push_back(*hit);
        if (onHit) onHit(*hit, *occlusion, *obstruction);
    }
    bool GetSoundFilterName(const QVVector&, char* name) override {
        // An empty filterName stands for "no filter": the call fails and leaves the buffer as it
        // was.
        if (filterName.empty()) return false;
        std::strncpy(name, filterName.c_str(), kSoundFilterNameChars - 1);
        return true;
    }
    bool GetSoundFilterParamCount(const char*, std::uint32_t* count) override {
        *count = static_cast<std::uint32_t>(filterParams.size());
        return true;
    }
    // A name as long as the buffer fills it without a terminator.
    bool GetSoundFilterParam(const char*, std::uint32_t index, char* name, std::uint32_t size, float* value) override {
        if (index >= filterParams.size()) return false;
        const std::string& wanted = filterParams[index].first;
        // The + 1 takes in the terminator when there is room: a name of 3 characters copies 4
        // bytes into a buffer of 8, but 3 into a buffer of 3.
        std::memcpy(name, wanted.data(), std::min<std::size_t>(size, wanted.size() + 1));
        *value = filterParams[index].second;
        return true;
    }
    void ProcessPacket(IQVMessageReader*, std::uint32_t, std::uint32_t) override {}
    void OnConsolePrint(QVConsolePrintRecord*) override {}
    void OnKeyUp(std::uint32_t) override {}
    void OnKeyDown(std::uint32_t, std::uint32_t) override {}
    void OnModelKey(CQVObject*, TrackerId, QVParsedCommand*) override {}
    void OnEnterWorld() override {}
    void OnExitWorld() override {}
    void OnMessage(IQVMessageReader*) override {}
    void PreLoadWorld(const char*) override {}
    void OnObjectMove(CQVObject*, bool, QVVector*) override {}
    void OnSFXMessage(CQVObject*, IQVMessageReader*) override {}
    void OnObjectRemoved(CQVObject*) override {}
    void OnObjectAdded(CQVObject*) override {}

    std::vector<std::string> played;
    std::vector<QVSoundOcclusionHit> hits;
    std::function<void(const QVSoundOcclusionHit&, float&, float&)> onHit;
    std::string filterName;
    // Served by index in this order, whatever filter name the caller asks about.
    std::vector<std::pair<std::string, float>> filterParams;
};

// "DebugLevel" for the scope.
class DebugLevelScope {
public:
    // The initialiser saves the old level before the body overwrites it, so nested scopes unwind
    // to the right values.
    explicit DebugLevelScope(std::int32_t level) : old_(cv::DebugLevel) { cv::DebugLevel = level; }
    ~DebugLevelScope() { cv::DebugLevel = old_; }
    DebugLevelScope(const DebugLevelScope&) = delete;
    DebugLevelScope& operator=(const DebugLevelScope&) = delete;

private:
    std::int32_t old_;
};

// A setting's value for the scope.
template <class T>
class SettingScope {
public:
    // Keeps a reference, so the setting must outlive the scope. old_ is copied before the body
    // assigns the new value.
    SettingScope(T& setting, T value) : setting_(setting), old_(setting) { setting = value; }
    ~SettingScope() { setting_ = old_; }
    SettingScope(const SettingScope&) = delete;
    SettingScope& operator=(const SettingScope&) = delete;

private:
    T& setting_;
    T old_;
};

// Counting does nothing because the context is a plain member of the rig; a Release that deleted
// it would free memory the rig owns.
struct NoLoadContext final : IResourceLoadContext {
    void AddRef() override {}
    void Release() override {}
};

// A mono 16-bit PCM file of the samples.
inline std::vector<std::uint8_t> PcmFile(const std::vector<std::int16_t>& samples, std::uint32_t rate = 44100,
                                        std::vector<WaveChunk> after = {}) {
    WaveFileDesc desc = wave_Pcm16(samples, 1, rate);
    desc.after = std::move(after);
    return wave_Write(desc);
}

// The engine's "vrek" chunk inside a LIST of form "info".
inline WaveChunk VrekList(std::uint32_t soundFlags, float pitchVariation) {
    // The body opens with the form, the chunk id and a little-endian chunk size of 8. The loops
    // below add those 8 bytes: 4 of flags, then 4 of the float.
    WaveChunk list{"LIST", {'i', 'n', 'f', 'o', 'v', 'r', 'e', 'k', 8, 0, 0, 0}};
    // Lowest byte first, whatever the host's byte order: flags of 0x0102 are appended as 02 01 00
    // 00.
    for (int i = 0; i < 4; ++i) list.body.push_back(static_cast<std::uint8_t>(soundFlags >> (8 * i)));
    std::uint32_t bits = 0;
    // Copies the float's bit pattern instead of converting its value: 1.0f becomes 0x3F800000 and
    // is appended as 00 00 80 3F.
    std::memcpy(&bits, &pitchVariation, sizeof bits);
    for (int i = 0; i < 4; ++i) list.body.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    return list;
}

class SoundMgrRig {
public:
    // Null: the recording fake driver.
    explicit SoundMgrRig(IQVSoundSys* driver = nullptr)
        : fake_(driver ? nullptr : new CRecordingSoundSys()),
          driver_(driver ? driver : fake_),
          factory_(driver_),
          shellRegistration_(&shell, kClientShellName, kClientShellVersion) {
        // Set before the hooks are installed, since those lambdas capture nothing and find the rig
        // only through this pointer.
        current_ = this;
        before_ = SetSoundSysFactory(&factory_);
        folder.MakeFolder("content");
        // An ASSERT cannot be used in a constructor because it returns from the function, so a
        // failed mount is reported and the set-up goes on.
        EXPECT_NE(GetFileMgr().AddTree(folder.Disk("content").c_str()), nullptr);
        GetResourceMgr().Init(false);
        GetResourceMgr().SetLoadContext(&context_);
        SoundClientHooks hooks;
        hooks.hasClientManager = [] { return current_->clientManager; };
        // A second call for the same id replaces the item stored under it.
        hooks.setSoundId = [](std::uint16_t id, void* item) { current_->objectIds[id] = item; };
        // Erases the id only while it still maps to the same item, so a late clear from an older
        // sound cannot remove the entry of a newer one that took over the id.
        hooks.clearSoundId = [](std::uint16_t id, void* item) {
            const auto found = current_->objectIds.find(id);
            if (found != current_->objectIds.end() && found->second == item) current_->objectIds.erase(found);
        };
        hooks.frameSeconds = [] { return current_->frameSeconds; };
        // Without an own object the outputs stay untouched and only the false result counts.
        hooks.ownObject = [](QVVector* position, QVRotation* rotation) {
            if (!current_->hasOwnObject) return false;
            *position = current_->ownPosition;
            *rotation = current_->ownRotation;
            return true;
        };
        snd_SetClientHooks(hooks);
        // Info names this file by default, so a test can play a sound without writing one first.
        WriteFile("tone.wav", PcmFile(std::vector<std::int16_t>(44100, 1000)));  // one second
        // The buffer pool holds its first block from the start, so that its
        // free count tells what a test keeps.
        Mgr().GiveBuffer(Mgr().TakeBuffer());
    }
    // The order matters: the sound system ends first, then the hooks go, then resources are
    // unloaded and sample data is freed, and only after that do the managers end and the driver
    // go.
    ~SoundMgrRig() {
        const QVVector origin;
        const QVRotation ahead;
        Mgr().SetListener(false, &origin, &ahead, true);
        Mgr().TermSound(true);
        Mgr().ForgetProviders();
        // The rig does not create the manager anew, so these settings are given fixed values here
        // instead of carrying over into the next test.
        Mgr().SetLowPerformance(false);
        Mgr().SetListener(true, nullptr, nullptr, false);
        // Empty hooks replace the ones that dereference current_, which becomes null at the end of
        // this destructor.
        snd_SetClientHooks(SoundClientHooks{});
        // Nothing of this test's files stays loaded for the next one.
        if (g_pRigClientFiles) g_pRigClientFiles->Term();
        for (const std::string& name : files_) {
            if (CResource* const resource = GetResourceMgr().FindResource(name.c_str())) {
                while (resource->GetLoadCount() > 0) GetResourceMgr().UnloadResource(resource);
                // A resource can be loaded more than once, so the loop above unloads until the
                // count is zero. Release comes last because the loop still reads the resource.
                resource->Release();
            }
        }
        // Images left in the driver's memory go before the driver does.
        for (RingLink<CSoundBuffer>* link = Mgr().Buffers().head.next; link != &Mgr().Buffers().head;
             link = link->next) {
            // The list is a ring that ends on coming back to its head. The call has to leave the
            // buffer linked, since the loop reads link->next afterwards.
            link->item->FreeSampleData();
        }
        GetResourceMgr().Term();
        GetFileMgr().Term();
        // The earlier factory is back in place before the fake driver is released, so the
        // installed factory no longer refers to this rig's driver. A driver the test passed in is
        // not released here.
        SetSoundSysFactory(before_);
        if (fake_) fake_->Release();
        current_ = nullptr;
    }
    SoundMgrRig(const SoundMgrRig&) = delete;
    SoundMgrRig& operator=(const SoundMgrRig&) = delete;

    CSoundMgr& Mgr() { return *GetSoundMgr(); }
    // The resource manager again, loading on its loader thread or at once.
    void RestartResources(bool background) {
        GetResourceMgr().Term();
        GetResourceMgr().Init(background);
        // Init is followed by SetLoadContext here just as in the constructor; both places must
        // change together.
        GetResourceMgr().SetLoadContext(&context_);
    }
    // Only for a rig built without a driver; fake_ is null when the test passed its own, and
    // Script has the same condition.
    CRecordingSoundSys& Fake() { return *fake_; }
    FakeSoundScript& Script() { return fake_->script; }

    void WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        // Built from a pair of iterators, so zero bytes inside the file do not end the string.
        folder.WriteFile("content/" + name, std::string(bytes.begin(), bytes.end()));
        // Remembered without "content/", because the destructor looks resources up by their name
        // relative to the mounted folder.
        files_.push_back(name);
    }
    // A file of another tree whose resource is let go at the end as well.
    void TrackFile(const std::string& name) { files_.push_back(name); }

    static QVSoundInitInfo DefaultInit(const char* provider = "Fake Provider") {
        QVSoundInitInfo info;
        std::strncpy(info.providerName, provider, sizeof info.providerName - 1);
        info.maxVoices = 20;
        info.sampleRate = 44100;
        info.bitsPerSample = 16;
        info.masterVolume = 100;
        info.distanceFactor = 1.0f;
        return info;
    }
    QVResult Init(QVSoundInitInfo info = DefaultInit()) {
        // The manager gets the address of a member, not of the parameter, so the pointer stays
        // valid for the life of the rig.
        lastInit = info;
        return Mgr().InitSound(&lastInit);
    }

    static PlaySoundInfo Info(std::uint32_t flags, const char* file = "tone.wav") {
        PlaySoundInfo info;
        info.flags = flags;
        std::strncpy(info.fileName, file, sizeof info.fileName - 1);
        info.outerRadius = 100.0f;
        info.innerRadius = 0.0f;
        info.pitch = 1.0f;
        return info;
    }
    // A client sound's instance, or null.
    CSoundInstance* PlayClient(PlaySoundInfo info) {
        HQVSoundHandle handle = nullptr;
        if (Mgr().PlayClientSound(&info, &handle) != QV_OK) return nullptr;
        // The handle is the instance's pointer under another type. A successful call that leaves
        // the handle unset gives null as well.
        return reinterpret_cast<CSoundInstance*>(handle);
    }

    TempFolder folder;
    SoundShell shell;
    std::map<std::uint16_t, void*> objectIds;
    bool clientManager = true;
    // The hooks read these fields at each call, so a test can change them between updates.
    float frameSeconds = 0.0f;
    // The client's own object the listener follows.
    bool hasOwnObject = false;
    QVVector ownPosition;
    QVRotation ownRotation;
    QVSoundInitInfo lastInit;

private:
    // Defined inline so that the header needs no source file of its own; null while no rig exists.
    static inline SoundMgrRig* current_ = nullptr;
    // Members are initialised in declaration order: driver_ reads fake_ and factory_ reads
    // driver_, so these three must stay in this sequence.
    CRecordingSoundSys* fake_;
    IQVSoundSys* driver_;
    COneDriverFactory factory_;
    ISoundSysFactory* before_ = nullptr;
    NoLoadContext context_;
    CImplementationRegistration shellRegistration_;
    std::vector<std::string> files_;
};

}  // namespace sound_test
