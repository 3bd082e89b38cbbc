// Our sound driver over OpenAL Soft: one object per SoundSysMake.
//
// One provider, "OpenAL Soft", offers the mixer's sources as 3D voices (at
// most 64). 3D voices sit at the positions the engine gives, around a
// listener kept at the origin and turned by the orientation the engine sets;
// the engine does its own falloff, so the mixer's distance model is off.
// Doppler comes from the velocities. Occlusion, obstruction and air
// absorption are low-pass filters on the direct path and the send.
//
// The output opens on the default device, or, when the environment variable
// QV_SOUND_OUTPUT says "loopback", on a loopback device that renders only
// through the test hooks, or, for "file:<path>", on one rendered into that
// WAVE file as far as the driver's time has gone. On a loopback output the
// driver's time is the time rendered; otherwise it is the clock the engine
// handed the module (driver_clock.h), so on the engine's stepped clock the
// file holds the game's time, however fast the game ran.
//
// Reverbs: the mixer has three auxiliary effect slots, each with an EAX
// reverb effect (reverb_mapping.h turns the engine's filter into one). The
// first is the listener's environment: slot 15 sets its filter, 24 commits
// it, and 23 routes a 3D voice's first send to it while the filter is on.
// The other two are the secondary reverbs (27 their filter, 28 the direction
// their reflections and late reverb come from, 29 on and off); 30 routes a
// 3D voice's second or third send to one of them. 2D voices feed none.
#pragma once

#include <condition_variable>
#include <string>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "modules/sound_driver/stream.h"
#include "modules/sound_driver/voice.h"
#include "platform/sound/sound_device.h"
#include "platform/sound/sound_reverb.h"
#include "qv_sound_sys.h"

namespace snddrv {

inline constexpr const char* kOutputEnvVar = "QV_SOUND_OUTPUT";
inline constexpr const char* kProviderName = "OpenAL Soft";
inline constexpr QVSoundProviderId kProviderId = 1;
inline constexpr std::uint32_t kMax3DVoices = 64;
// Sources no voice may take, so that streams can still open.
inline constexpr std::uint32_t kStreamSources = 8;

// How the output of the next OpenOutput is made, from the environment.
struct OutputChoice {
    snd::OutputMode mode = snd::OutputMode::Device;
    std::string filePath;
};
OutputChoice ChooseOutput(const char* setting);

class CSoundSys final : public IQVSoundSys {
public:
    CSoundSys();
    ~CSoundSys();

    bool Init() override;
    void Release() override;
    std::int32_t Startup() override;
    void Shutdown() override;
    std::uint32_t GetTime() override;
    void MemFree(void* block) override;
    void* MemAlloc(std::uint32_t size) override;
    void OnDecodeFailed() override {}
    void SetListenerFilter(std::uint8_t value, const QVSoundFilterState* state) override;
    std::int32_t OpenOutput(HQVSoundOutput* output, void* reserved, std::int32_t device,
                            const QVWaveFormat* format) override;
    void CloseOutput(HQVSoundOutput output) override;
    bool PauseOutput(HQVSoundOutput output) override;
    bool ResumeOutput(HQVSoundOutput output) override;
    bool HasEAX() override;
    void Set3DVoiceFilter(HQVSound3D voice, const QVSoundFilterState* state) override;
    void CommitListener(HQVSound3D listener) override;
    bool HasSecondaryReverbs() override;
    void SetSecondaryReverbFilter(std::int32_t index, std::int32_t value, const QVSoundFilterState* state) override;
    void SetSecondaryReverbDirection(std::int32_t index, const QVVector* direction) override;
    void EnableSecondaryReverb(std::int32_t index, bool on) override;
    void RouteToSecondaryReverb(HQVSound3D voice, std::int32_t index, std::int32_t reserved) override;
    void BeginProviderEnumeration(std::uint32_t argument) override { enumArgument_ = argument; }
    bool OpenProvider(QVSoundProviderId provider) override;
    void CloseProvider(QVSoundProviderId provider) override;
    void GetProviderVoiceCount(QVSoundProviderId provider, void* reserved, std::int32_t* count) override;
    bool EnumerateProviders(QVSoundEnumState* state, QVSoundProviderId* provider, const char** name) override;
    HQVSound3D OpenListener(QVSoundProviderId provider) override;
    void CloseListener(HQVSound3D listener) override;
    void SetListenerValue(HQVSound3D listener, std::uint32_t value) override;
    void SetPosition(HQVSound3D object, float x, float y, float z) override;
    void SetVelocity(HQVSound3D object, float x, float y, float z) override;
    void SetOrientation(HQVSound3D listener, float forwardX, float forwardY, float forwardZ, float upX, float upY,
                        float upZ) override;
    void Set3DUserData(HQVSound3D voice, std::uint32_t index, std::uintptr_t value) override;
    void GetPosition(HQVSound3D object, float* x, float* y, float* z) override;
    void GetVelocity(HQVSound3D object, float* x, float* y, float* z) override;
    void GetOrientation(HQVSound3D listener, float* forwardX, float* forwardY, float* forwardZ, float* upX,
                        float* upY, float* upZ) override;
    std::uintptr_t Get3DUserData(HQVSound3D voice, std::uint32_t index) override;
    HQVSound3D Allocate3DVoice(QVSoundProviderId provider) override;
    void Release3DVoice(HQVSound3D voice) override;
    void Stop3DVoice(HQVSound3D voice) override;
    void Start3DVoice(HQVSound3D voice) override;
    void Resume3DVoice(HQVSound3D voice) override;
    void MarkLastFree3DVoice(HQVSound3D) override {}
    bool Load3DVoicePcm(HQVSound3D voice, const void* samples, std::uint32_t size, const QVWaveFormat* format,
                        std::int32_t rate, std::int32_t reserved) override;
    bool Load3DVoiceFile(HQVSound3D voice, const void* image, std::uint32_t size, std::int32_t rate,
                         std::int32_t reserved) override;
    void Set3DVoiceVolume(HQVSound3D voice, std::int32_t volume, std::int32_t sendVolume) override;
    std::uint32_t Get3DVoiceStatus(HQVSound3D voice) override;
    void Set3DVoiceOffset(HQVSound3D voice, std::int32_t ms) override;
    void Set3DVoiceDistances(HQVSound3D voice, float outer, float inner) override;
    void Set3DVoiceLoopBlock(HQVSound3D voice, std::int32_t startByte, std::int32_t endByte, bool region) override;
    void Set3DVoiceLoop(HQVSound3D voice, bool on) override;
    void Set3DVoiceObstruction(HQVSound3D voice, float obstruction) override;
    float Get3DVoiceObstruction(HQVSound3D voice) override;
    void Set3DVoiceOcclusion(HQVSound3D voice, float occlusion, float obstruction) override;
    void Set3DVoiceExclusion(HQVSound3D voice, float first, float second) override;
    void Set3DVoiceAirAbsorption(HQVSound3D voice, float level) override;
    void Set3DVoiceRate(HQVSound3D voice, std::int32_t rate) override;
    void Set3DVoiceValue(HQVSound3D voice, std::int32_t value) override;
    void Set3DVoiceEffectsLevel(HQVSound3D voice, std::int32_t level) override;
    HQVSound2D Allocate2DVoice(HQVSoundOutput output) override;
    void Release2DVoice(HQVSound2D voice) override;
    void Stop2DVoice(HQVSound2D voice) override;
    void Start2DVoice(HQVSound2D voice) override;
    void Set2DVoiceVolume(HQVSound2D voice, std::int32_t volume, std::int32_t sendVolume) override;
    void Set2DVoicePan(HQVSound2D voice, std::int32_t pan) override;
    void Set2DUserData(HQVSound2D voice, std::uint32_t index, std::uintptr_t value) override;
    void Set2DVoiceReverb(HQVSound2D voice, float send, float time, float mix) override;
    bool Load2DVoicePcm(HQVSound2D voice, const void* samples, std::uint32_t size, const QVWaveFormat* format,
                        std::int32_t rate, std::int32_t reserved) override;
    bool Load2DVoiceFile(HQVSound2D voice, const void* image, std::uint32_t size, std::int32_t rate,
                         std::int32_t reserved) override;
    void Set2DVoiceLoopBlock(HQVSound2D voice, std::int32_t startByte, std::int32_t endByte, bool region) override;
    void Set2DVoiceLoop(HQVSound2D voice, bool on) override;
    void Set2DVoiceOffset(HQVSound2D voice, std::int32_t ms) override;
    std::uintptr_t Get2DUserData(HQVSound2D voice, std::uint32_t index) override;
    std::uint32_t Get2DVoiceStatus(HQVSound2D voice) override;
    void Set2DVoiceRate(HQVSound2D voice, std::int32_t rate) override;
    void Set2DVoiceValue(HQVSound2D voice, std::int32_t value) override;
    HQVSoundStream OpenStream(const char* path, std::uint32_t offset, HQVSoundOutput output, std::int32_t reserved1,
                              std::int32_t reserved2) override;
    void SetStreamLoop(HQVSoundStream stream, bool on) override;
    void SetStreamRate(HQVSoundStream stream, std::int32_t rate) override;
    void SetStreamOffset(HQVSoundStream stream, std::int32_t ms) override;
    void SetStreamUserData(HQVSoundStream stream, std::uint32_t index, std::uintptr_t value) override;
    void CloseStream(HQVSoundStream stream) override;
    void StartStream(HQVSoundStream stream) override;
    void PauseStream(HQVSoundStream stream, bool pause) override;
    void SetStreamVolume(HQVSoundStream stream, std::int32_t volume) override;
    void SetStreamPan(HQVSoundStream stream, std::int32_t pan) override;
    std::uint32_t GetStreamStatus(HQVSoundStream stream) override;
    void ChangeStreamRate(HQVSoundStream stream, std::int32_t rate) override;
    bool DecodeImaAdpcm(const QVSoundSampleDesc* desc, void** image, std::uint32_t* size) override;
    bool DecodeFile(const void* data, std::uint32_t dataSize, const char* hint, void** image, std::uint32_t* size,
                    void* reserved) override;
    bool HasVoiceCaching() override { return true; }
    bool Make2DBuffer(HQVSound2D voice, HQVSoundBuffer* buffer, const void* samples, std::uint32_t size,
                      const QVWaveFormat* format, std::int32_t rate, std::int32_t reserved) override;
    void Bind2DBuffer(HQVSound2D voice, HQVSoundBuffer buffer, std::int32_t rate) override;
    void FreeBuffer(HQVSoundBuffer buffer) override;
    bool Make3DBuffer(HQVSound3D voice, HQVSoundBuffer* buffer, const void* samples, std::uint32_t size,
                      const QVWaveFormat* format, std::int32_t rate, std::int32_t reserved) override;
    void Bind3DBuffer(HQVSound3D voice, HQVSoundBuffer buffer, std::int32_t rate) override;

    // The loopback output's renderer, for the test hooks; frames of silence
    // count as rendered time too.
    std::uint32_t RenderLoopback(std::uint32_t ms, std::int16_t* out, std::uint32_t capacityFrames);
    bool FeederRunning() const;

private:
    struct Output {};
    struct Listener {
        bool open = false;
        std::uint32_t value = 0;
        QVVector position;
        QVVector velocity;
        QVVector forward{0.0f, 0.0f, 1.0f};
        QVVector up{0.0f, 1.0f, 0.0f};
    };
    struct SecondaryReverb {
        bool on = false;
        QVSoundFilterState state;
        QVSoundReverbParams params;
        QVVector direction;
        snd::ReverbProperties properties;
        std::unique_ptr<snd::ReverbEffect> effect;
    };

    Voice* Find2D(HQVSound2D voice) const;
    Voice* Find3D(HQVSound3D voice) const;
    std::shared_ptr<Stream> FindStream(HQVSoundStream stream) const;
    bool IsOutput(HQVSoundOutput output) const { return device_ && output == outputHandle_; }
    HQVSound3D ListenerHandle() const { return reinterpret_cast<HQVSound3D>(const_cast<Listener*>(&listener_)); }
    bool HasRoomForVoice() const;
    bool MakeBuffer(Voice* voice, HQVSoundBuffer* buffer, const void* samples, std::uint32_t size,
                    const QVWaveFormat* format, std::int32_t rate);
    void Bind(Voice* voice, HQVSoundBuffer buffer, std::int32_t rate);
    void PumpStreams();
    void StartFeeder();
    void StopFeeder();
    void CloseEverything();
    // The reverb effects live on the output's context.
    void MakeReverbs();
    void FreeReverbs();
    void LoadSecondary(std::int32_t index);

    bool started_ = false;
    std::uint32_t enumArgument_ = 0;
    bool providerOpen_ = false;
    Listener listener_;
    std::uint8_t listenerFilterValue_ = 0;
    QVSoundFilterState listenerFilter_;
    QVSoundReverbParams listenerReverb_;
    // The listener's environment waits for the commit.
    bool listenerReverbDirty_ = false;
    std::unique_ptr<snd::ReverbEffect> listenerEffect_;
    SecondaryReverb secondary_[2];

    std::unique_ptr<snd::SoundDevice> device_;
    Output output_;
    HQVSoundOutput outputHandle_ = nullptr;
    // The clock of loopback outputs: time rendered by earlier ones.
    bool loopbackClock_ = false;
    std::uint64_t loopbackBaseMs_ = 0;
    // Milliseconds the test hooks asked the current output for.
    std::uint64_t renderAskedMs_ = 0;

    std::unordered_map<HQVSound2D, std::unique_ptr<Voice>> voices2D_;
    std::unordered_map<HQVSound3D, std::unique_ptr<Voice>> voices3D_;
    std::unordered_map<HQVSoundBuffer, std::shared_ptr<VoiceBuffer>> buffers_;

    mutable std::mutex streamsLock_;
    std::unordered_map<HQVSoundStream, std::shared_ptr<Stream>> streams_;
    std::thread feeder_;
    std::mutex feederLock_;
    std::condition_variable feederWake_;
    bool feederStop_ = false;
};

}  // namespace snddrv
