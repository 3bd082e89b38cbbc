// The client's sound manager: one static object for the life of the process,
// registered as "IQVSoundMgr.Client" and "IQVClientSoundMgr.Default". While
// the sound system runs (from InitSound, which the game calls, to TermSound)
// it owns the driver in use, its output, provider and listener, the 2D and 3D
// voices, the pools of sound buffers and instances, the playing list, the
// class volumes and limits, and the filter state. The client manager plays
// server sounds through PlaySound and follows "SoundEnable"; the window
// procedure pauses and resumes on focus. Main thread only.
//
// A handle the game passes is looked up among the playing instances before
// anything touches it: a handle that is not a playing client sound is
// refused without being read.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "core/base/ring_link.h"
#include "core/memory/node_pool.h"
#include "qv_client_shell.h"
#include "qv_math_vector.h"
#include "qv_result.h"
#include "qv_sound_info.h"
#include "qv_sound_mgr.h"
#include "qv_sound_sys.h"
#include "sound/manager/reverb_filter.h"
#include "sound/manager/sound_mixer.h"
#include "sound/manager/voiced_sounds.h"

class CSoundBuffer;
class CSoundInstance;
struct ClientFileRecord;

inline constexpr std::uint32_t kMaxPlayingSounds = 255;
inline constexpr std::uint32_t kMaxSoundVoices = 255;
inline constexpr std::uint32_t kSoundBuffersPerBlock = 32;
inline constexpr std::uint32_t kLocalSoundsPerBlock = 16;
inline constexpr std::uint32_t kAmbientSoundsPerBlock = 16;
inline constexpr std::uint32_t k3DSoundsPerBlock = 32;
inline constexpr std::uint32_t kSecondaryReverbSlots = 2;
inline constexpr const char* kDefaultProviderName = "DirectSound Default";
// Where StopAllSounds parks the listener: out of reach of every sound.
inline constexpr float kParkedListenerCoordinate = 3.4028235e37f;
// The class whose limit follows "SoundMaxImpactSoundLimit".
inline constexpr std::int16_t kImpactSoundClass = 9;

// One driver voice and its place in the free ring.
struct SoundVoiceRecord {
    HQVSound2D voice2D = nullptr;
    HQVSound3D voice3D = nullptr;
    RingLink<SoundVoiceRecord> link;
};

struct SecondaryReverbSlot {
    std::uint8_t inUse = 0;
    std::uint8_t spare = 0;
    std::int32_t index = 0;
    std::int32_t useCount = 0;
    char filterName[kSoundFilterNameChars] = {};
    CReverbFilter filter;
};

class CSoundMgr final : public IQVClientSoundMgr {
public:
    CSoundMgr();
    ~CSoundMgr();
    CSoundMgr(const CSoundMgr&) = delete;
    CSoundMgr& operator=(const CSoundMgr&) = delete;

    // --- IQVSoundMgr ---------------------------------------------------------
    const char* GetClassName() const override { return "CSoundMgr"; }
    // Slot 1 is PlayClientSound.
    QVResult PlaySound(PlaySoundInfo* info, HQVSoundHandle* handle) override { return PlayClientSound(info, handle); }
    QVResult GetSoundDuration(HQVSoundHandle sound, float* seconds) override;
    QVResult IsSoundDone(HQVSoundHandle sound, bool* done) override;
    QVResult KillSound(HQVSoundHandle sound) override;
    QVResult KillSoundLoop(HQVSoundHandle sound) override;
    QVResult SetSoundVolume(HQVSoundHandle sound, std::uint8_t volume, float fadeSeconds) override;
    QVResult GetSoundVolumeState(HQVSoundHandle sound, std::uint8_t* volume, float* fadeSeconds) override;
    QVResult SetSoundVoiceValue(HQVSoundHandle sound, std::int32_t value) override;
    QVResult GetSoundCaps(QVSoundCaps* caps) override;
    QVResult SetSoundSwitches(std::uint32_t switches) override;
    QVResult SetLowPerformance(bool on) override;

    // --- IQVClientSoundMgr ---------------------------------------------------
    QVResult GetProviderList(QVSoundProvider** list, bool checkOpen, std::uint32_t enumArgument) override;
    QVResult ReleaseProviderList(QVSoundProvider* list) override;
    QVResult InitSound(QVSoundInitInfo* info) override;
    QVResult SetListenerValue(std::uint32_t value) override;
    QVResult GetVolume(std::uint16_t* volume) override;
    QVResult SetVolume(std::uint16_t volume) override;
    QVResult ReapplyVolumes() override;
    QVResult Reserved19() override { return QV_OK; }
    QVResult Reserved20() override { return QV_OK; }
    QVResult SetSoundOcclusion(HQVSoundHandle sound, float occlusion) override;
    QVResult GetSoundOcclusion(HQVSoundHandle sound, float* occlusion) override;
    QVResult SetSoundObstruction(HQVSoundHandle sound, float obstruction) override;
    QVResult GetSoundObstruction(HQVSoundHandle sound, float* obstruction) override;
    QVResult SetSoundFilter(const char* name) override;
    QVResult SetSoundFilterParam(const char* name, float value) override;
    QVResult SetMainFilterName(const char* name) override;
    QVResult CommitSoundFilter(std::uint8_t value) override;
    QVResult SetSoundPosition(HQVSoundHandle sound, const QVVector* position, bool teleport) override;
    QVResult SetSoundOrientation(HQVSoundHandle sound, const QVVector* orientation) override;
    QVResult GetSoundPosition(HQVSoundHandle sound, QVVector* position) override;
    QVResult PauseAll() override;
    QVResult ResumeAll() override;
    QVResult StopAllSounds(bool keepFlagged) override;
    QVResult KillUnownedSounds() override;
    QVResult SetClassVolume(std::uint8_t volumeClass, float volume, bool on) override;
    QVResult GetClassVolume(std::uint8_t volumeClass, float* volume) override;
    QVResult SetListener(bool followCamera, const QVVector* position, const QVRotation* rotation,
                         bool teleport) override;
    QVResult SetMixerPreset(const QVSoundMixerPreset* preset, std::int32_t value, std::int32_t index) override;
    QVResult SetMixerBase(const float* table) override;
    QVResult SetClassLimits(const std::int32_t* limits, std::uint32_t count) override;
    QVResult ResetMixer() override;
    QVResult Reserved43() override { return QV_ERROR; }
    QVResult Reserved44() override { return QV_ERROR; }
    QVResult Reserved45() override { return QV_OK; }
    QVResult GetVolumeScale(float* scale) override;
    QVResult GetSelectedFilter(IQVSoundFilter** filter) override;
    QVResult GetFilterSlot(const char* name, std::int32_t* index) override;
    QVResult PrintPlayingSounds() override;

    // --- the engine's side ---------------------------------------------------
    // The client sound of slot 1: QV_INVALIDPARAMS for a null info; 1 while
    // the system is down or disabled, without a client manager, or when the
    // file is missing. The handle receives the instance added, or null.
    QVResult PlayClientSound(PlaySoundInfo* info, HQVSoundHandle* handle);
    // Starts the sound of the file records at the offset into it: 0, or 1
    // when it cannot play (a low-performance drop gives 0 without playing).
    QVResult PlaySound(PlaySoundInfo& info, ClientFileRecord* file, ClientFileRecord* alternate,
                       std::uint32_t startOffsetMs);
    // The buffer of the record, loaded through the "wav" resource type when
    // it has none yet; null before InitSound or when the file cannot load.
    CSoundBuffer* LoadSoundBuffer(ClientFileRecord* record);
    // Takes the instance out of the playing list, terminates it and gives it
    // back to its pool; 1 when it is not in the list.
    QVResult RemoveInstance(CSoundInstance* instance);
    // A client handle (isClientHandle) is found among the playing client
    // sounds; a server id among the playing server sounds. Null otherwise;
    // 0xFFFF finds nothing.
    CSoundInstance* FindInstance(std::uintptr_t handleOrId, bool isClientHandle) const;
    // Focus: 1 without an output or a driver.
    QVResult PauseSounds();
    QVResult ResumeSounds();
    // Once per client frame while the system is initialised and enabled: the
    // listener follows the client's own object, the mixer fades, and every
    // 100 ms the instance pass hands out voices by priority, updates the
    // sounds and finishes those that ended. 1 when the system is down.
    QVResult Update();
    // The provider list is kept for the life of the process, as the driver
    // is; a test that changes drivers drops it.
    void ForgetProviders() { FreeProviderList(); }
    // With clearAll every playing instance is removed (handles the game
    // never gave back are reported) and the buffers let go.
    void TermSound(bool clearAll);

    bool IsInitialised() const { return initialised_ != 0; }
    bool IsRunning() const { return running_ != 0; }
    bool IsEnabled() const { return enabled_ != 0; }
    void SetEnabled(bool enabled) { enabled_ = enabled ? 1 : 0; }
    bool IsOutputOpen() const { return output_ != nullptr; }
    // The ids of the server sounds that ended in the last instance pass, for
    // the client's bandwidth report.
    const std::vector<std::uint16_t>& GetFinishedServerSounds() const { return finishedServerSounds_; }
    const CSoundMixer& GetMixer() const { return mixer_; }
    const QVVector& GetListenerVelocity() const { return listenerVelocity_; }

    // The client's sound counters.
    std::uint32_t GetPlayingCount() const { return playingCount_; }
    std::uint32_t GetVoicesPlaying() const { return voicesPlaying_; }
    std::uint32_t Get3DVoicesPlaying() const { return voices3DPlaying_; }
    std::uint32_t Get3DVoiceCount() const { return voices3DCount_; }
    std::uint32_t Get2DVoiceCount() const { return voices2DCount_; }
    std::uint32_t GetFree2DVoiceCount() const { return free2D_.count; }
    std::uint32_t GetFree3DVoiceCount() const { return free3D_.count; }
    CSoundInstance* GetPlaying(std::uint32_t index) const {
        return index < playingCount_ ? playing_[index] : nullptr;
    }

    // --- what instances and buffers use --------------------------------------
    IQVSoundSys* GetDriver() const { return soundSys_; }
    HQVSoundOutput GetOutput() const { return output_; }
    HQVSound3D GetListenerHandle() const { return listener_; }
    bool Has3DVoices() const { return voices3DCount_ > 0; }
    bool HasEAX() const { return eax_ != 0; }
    bool Is8BitOption() const { return eightBit_ != 0; }
    // A free 2D voice, the one freed longest ago; null for none.
    HQVSound2D Take2DVoice();
    void Return2DVoice(HQVSound2D voice);
    // A free 3D voice for the instance, preferring one that still holds its
    // buffer's data; null for none.
    HQVSound3D Acquire3DVoice(const CSoundInstance& instance);
    void Return3DVoice(HQVSound3D voice);
    // No 3D voice counts as holding the buffer's data any more.
    void ForgetCachedBuffer(const CSoundBuffer* buffer);
    // The listener.
    const QVVector& GetListenerPosition() const { return listenerPos_; }
    const QVVector& GetListenerForward() const { return listenerForward_; }
    const QVVector& GetListenerRight() const { return listenerRight_; }
    const QVVector& GetListenerUp() const { return listenerUp_; }
    bool IsListenerFollowingCamera() const { return followCamera_ != 0; }
    float GetDistanceFactor() const { return distanceFactor_; }
    // The master volume x 0.01 when the volume class has its on-flag, else 1;
    // a volume class above 15 counts as 0.
    float GlobalVolumeFor(std::uint8_t volumeClass) const;
    float GetClassVolumeFor(std::uint8_t volumeClass) const;
    // A mixer factor (row 0 volume, 1 factor 1, 2 factor 2, 3 pitch, 4
    // occlusion) of a sound class; 1.0 outside 0..18.
    float GetMixerFactor(std::uint32_t row, std::int32_t soundClass) const;
    // The 100 ms tick of the update.
    bool IsTick() const { return tick_ != 0; }
    void SetTick(bool tick) { tick_ = tick ? 1 : 0; }
    bool AreSecondaryReverbsActive() const { return secondaryReverbsActive_ != 0; }
    void SetSecondaryReverbsActive(bool active) { secondaryReverbsActive_ = active ? 1 : 0; }
    // 1 for an index outside 0..1 or a slot not in use.
    QVResult ReleaseFilterSlot(std::int32_t index);
    const SecondaryReverbSlot& GetSecondaryReverbSlot(std::uint32_t index) const { return reverbSlots_[index]; }
    // "AirAbsorptionHF" of the selected filter; 0 without one.
    float GetAirAbsorptionHF() const;

    // --- the buffer pool and list, for the "wav" resource type ---------------
    CSoundBuffer* TakeBuffer();
    void GiveBuffer(CSoundBuffer* buffer);
    CountedRing<CSoundBuffer>& Buffers() { return buffers_; }
    std::uint32_t GetFreeBufferCount() const { return PoolGetNumFree(&bufferPool_); }
    std::uint32_t GetFreeInstanceCount(std::uint32_t kind) const;
    std::int32_t GetClassLimit(std::uint32_t soundClass) const {
        return soundClass < kSoundClasses ? classLimits_[soundClass] : 0;
    }

private:
    QVResult InitSoundSystem();
    void MakeVoices();
    void FreeVoices();
    void ResetListenerAndFilters();
    void KeepSoundsAcrossInit();
    void RestoreKeptSounds();
    void ForgetBuffers();
    bool SelectProvider(const char* name);
    void FreeProviderList();
    bool EnumerateProviders(std::uint32_t enumArgument);
    CSoundInstance* NewInstance(std::uint32_t kind);
    void FreeInstance(CSoundInstance* instance);
    void MarkLongestPlaying(std::int16_t soundClass);
    // The update's parts (sound_mgr_update.cpp).
    void FollowOwnObject();
    void UpdateListenerVelocity(std::uint32_t frameMs);
    void UpdateDriverListener();
    void ApplyFilterState(std::uint8_t value);
    void RunInstancePass(std::uint32_t t);
    void UpdateAudibility(std::uint32_t t);
    void SortPlaying();
    // Updates, advances and finishes the sounds; the ids of finished
    // server sounds go to the list.
    void UpdateInstances(std::uint32_t t, std::vector<std::uint16_t>& finished);
    void AimSecondaryReverbs();
    // Voice allocation and stealing (sound_mgr_voices.cpp).
    void AllocateVoices();
    bool Wants3DVoice(const CSoundInstance& instance) const;
    void StealVoice(std::uint32_t index);
    // Rows -right, -up, -forward.
    void UpdateListenerMatrix();
    // The playing client sound the handle names, or null.
    CSoundInstance* ClientSound(HQVSoundHandle sound) const;
    // Where the sound is in the playing list; playingCount_ when it is not
    // playing, whatever the address names.
    std::uint32_t PlayingIndexOf(const CSoundInstance* instance) const;
    // The checks of slots 21-24, 29-31: null 60, not a client sound 1,
    // reported under the slot's name.
    QVResult CheckHandle(HQVSoundHandle sound, const char* operation, CSoundInstance** instance) const;

    QVSoundInitInfo initInfo_;
    std::uint8_t running_ = 0;
    std::uint8_t initialising_ = 0;
    std::uint8_t initialised_ = 0;
    std::uint8_t enabled_ = 0;
    QVSoundProvider* providers_ = nullptr;
    bool providersBuilt_ = false;
    const IQVSoundSys* providersDriver_ = nullptr;
    IQVSoundSys* soundSys_ = nullptr;
    HQVSoundOutput output_ = nullptr;
    std::uint8_t outputPaused_ = 0;
    std::uint8_t resumeFailed_ = 0;
    QVSoundProvider selectedProvider_;
    std::uint8_t voices3DCount_ = 0;
    std::uint8_t voices3DWanted_ = 0;
    SoundVoiceRecord voices3D_[kMaxSoundVoices];
    CountedRing<SoundVoiceRecord> free3D_;
    std::uint8_t voices2DCount_ = 0;
    std::uint8_t voices2DWanted_ = 0;
    SoundVoiceRecord voices2D_[kMaxSoundVoices];
    CountedRing<SoundVoiceRecord> free2D_;
    NodePool bufferPool_;
    CountedRing<CSoundBuffer> buffers_;
    NodePool localPool_;
    NodePool ambientPool_;
    NodePool pool3D_;
    CSoundInstance* playing_[kMaxPlayingSounds] = {};
    std::uint32_t playingCount_ = 0;
    // The addresses in playing_, so that a handle from the game is known to
    // be a playing sound before it is read; each keeps its list index.
    std::unordered_set<const CSoundInstance*> playingSet_;
    QVWaveFormat primaryFormat_;
    HQVSound3D listener_ = nullptr;
    QVVector listenerPos_;
    QVVector listenerPrevPos_;
    QVVector listenerVelocity_;
    QVVector listenerForward_{0.0f, 0.0f, 1.0f};
    QVVector listenerRight_{1.0f, 0.0f, 0.0f};
    QVVector listenerUp_{0.0f, 1.0f, 0.0f};
    std::uint8_t followCamera_ = 1;
    float distanceFactor_ = 1.0f;
    std::uint8_t voicesPlaying_ = 0;
    std::uint8_t voices3DPlaying_ = 0;
    std::vector<std::uint16_t> finishedServerSounds_;
    std::uint8_t eightBit_ = 0;
    std::uint8_t eax_ = 0;
    std::uint8_t secondaryReverbsActive_ = 0;
    float listenerMatrix_[3][4] = {};
    std::uint16_t masterVolume_ = 100;
    QVSoundFilterState filterState_;
    char mainFilterName_[kSoundFilterNameChars] = {};
    std::uint32_t lastUpdateTime_ = 0;
    std::uint32_t nextTickTime_ = 0;
    std::uint8_t tick_ = 0;
    // The previous update's driver time, for the listener's velocity.
    std::uint32_t lastFrameTime_ = 0;
    float classVolumes_[kSoundVolumeClasses];
    std::uint8_t classOn_[kSoundVolumeClasses];
    std::int32_t classLimits_[kSoundClasses] = {};
    CSoundMixer mixer_;
    // Rebuilt at every voice allocation; kept for its storage.
    CVoicedSounds voicedSounds_;
    std::uint8_t deferredFilterPending_ = 0;
    std::uint8_t deferredFilterValue_ = 0;
    std::uint8_t lowPerformance_ = 0;
    SecondaryReverbSlot reverbSlots_[kSecondaryReverbSlots];
    // The secondary reverbs' direction sums of a pass.
    QVVector reverbSums_[kSecondaryReverbSlots];
    std::uint32_t reverbCounts_[kSecondaryReverbSlots] = {};
    // The resource type "wav" registered by InitSound.
    bool wavRegistered_ = false;
};

// The one sound manager.
CSoundMgr* GetSoundMgr();
