// The sound-driver interface of the driver module "SndDrv.dll" (or whichever
// module "+sounddll" names), shared by the engine and every driver module.
// The slot order is part of the ABI: slot numbers are in the comments, and
// the slots the engine never calls are kept as reserved ones so that the
// order holds.
//
// Handles are opaque pointer-sized values owned by the driver; a null handle
// is never a valid one. A listener and a 3D voice are both "3D objects":
// the position, velocity and orientation slots take either. Volumes are
// 0..127, pans 0..128 with 64 straight ahead, times in milliseconds, rates in
// samples per second.
//
// The engine calls every slot from its main thread except the memory slots
// 12 and 13 and the decoders (14, 140, 141), which the resource loader
// thread uses too when it decodes sound files as they load.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qv_math_vector.h"

struct QVSoundOutput_;
struct QVSound2DVoice_;
struct QVSound3DObject_;
struct QVSoundStream_;
struct QVSoundBuffer_;
using HQVSoundOutput = QVSoundOutput_*;
using HQVSound2D = QVSound2DVoice_*;
using HQVSound3D = QVSound3DObject_*;  // a 3D voice or a listener
using HQVSoundStream = QVSoundStream_*;
using HQVSoundBuffer = QVSoundBuffer_*;
// 0 is no provider.
using QVSoundProviderId = std::uintptr_t;

static_assert(sizeof(bool) == 1, "bool crosses the driver interface as a byte");

// The wave format of a "fmt " chunk: its first 18 bytes, as named fields.
struct QVWaveFormat {
    std::uint16_t formatTag = 0;        // 1 PCM, 17 IMA ADPCM, 85 MPEG layer 3
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t extraSize = 0;
};
inline constexpr std::uint32_t kQVWaveFormatBytes = 18;
inline constexpr std::uint16_t kQVWaveFormatPcm = 1;
inline constexpr std::uint16_t kQVWaveFormatImaAdpcm = 17;
inline constexpr std::uint16_t kQVWaveFormatMpegLayer3 = 85;

// What the IMA ADPCM decoder (slot 140) is given: the nine words of a sound
// buffer's sample descriptor.
struct QVSoundSampleDesc {
    std::uint32_t formatTag = 0;
    const void* samples = nullptr;
    std::uint32_t dataSize = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t bitsPerSample = 0;
    std::uint32_t channels = 0;
    std::uint32_t sampleFrames = 0;
    std::uint32_t blockAlign = 0;
    const void* samplesAgain = nullptr;
};

// The reverb parameters a filter state points at, in the order and with the
// change-mask bits of the engine's reverb filter.
struct QVSoundReverbParams {
    std::uint32_t changeMask = 0;
    std::int32_t environment = 0;       // 0x1
    std::int32_t room = 0;              // 0x2
    std::int32_t roomHF = 0;            // 0x4
    float roomRolloffFactor = 0.0f;     // 0x8
    float decayTime = 0.0f;             // 0x10
    float decayHFRatio = 0.0f;          // 0x20
    std::int32_t reflections = 0;       // 0x40
    float reflectionsDelay = 0.0f;      // 0x80
    std::int32_t reverb = 0;            // 0x100
    float reverbDelay = 0.0f;           // 0x200
    float diffusion = 0.0f;             // 0x400
    float size = 0.0f;                  // 0x800
    float airAbsorptionHF = 0.0f;       // 0x1000
    std::int32_t direct = 0;            // 0x2000
};

// The selected filter: active 1, index 0 and the reverb parameters, or
// active 0, index -1 and none.
struct QVSoundFilterState {
    std::uint8_t active = 0;
    std::int32_t index = -1;
    const QVSoundReverbParams* filter = nullptr;
};

// The provider enumeration's cursor; 0 starts it.
struct QVSoundEnumState {
    std::uintptr_t cursor = 0;
};

// Voice and stream statuses. The engine relies on 2 only.
inline constexpr std::uint32_t kQVSoundStatusNone = 0;     // nothing loaded, or not a voice
inline constexpr std::uint32_t kQVSoundStatusDone = 1;     // loaded, not playing: ended or not started
inline constexpr std::uint32_t kQVSoundStatusPlaying = 2;
inline constexpr std::uint32_t kQVSoundStatusStopped = 3;  // stopped mid-way; resuming continues

// User-data indices of voices (slots 51, 55, 101, 110, 123).
inline constexpr std::uint32_t kQVSoundUserDataCount = 4;

class IQVSoundSys {
public:
    virtual void Reserved0() {}                                                    // 0
    virtual bool Init() = 0;                                                       // 1
    virtual void Release() = 0;                                                    // 2: the object is gone
    virtual void Reserved3() {}                                                    // 3
    virtual void Reserved4() {}                                                    // 4
    virtual void Reserved5() {}                                                    // 5
    virtual void Reserved6() {}                                                    // 6
    virtual std::int32_t Startup() = 0;                                            // 7: 0 = success
    virtual void Shutdown() = 0;                                                   // 8: closes whatever is open
    virtual std::uint32_t GetTime() = 0;                                           // 9: ms
    virtual void Reserved10() {}                                                   // 10
    virtual void Reserved11() {}                                                   // 11
    virtual void MemFree(void* block) = 0;                                         // 12: null is ignored
    virtual void* MemAlloc(std::uint32_t size) = 0;                                // 13: null when out of memory
    virtual void OnDecodeFailed() = 0;                                             // 14
    virtual void SetListenerFilter(std::uint8_t value, const QVSoundFilterState* state) = 0;  // 15
    // 16: 0 = success. device -1 is the default output device.
    virtual std::int32_t OpenOutput(HQVSoundOutput* output, void* reserved, std::int32_t device,
                                    const QVWaveFormat* format) = 0;
    virtual void CloseOutput(HQVSoundOutput output) = 0;                           // 17
    virtual void Reserved18() {}                                                   // 18
    virtual void Reserved19() {}                                                   // 19
    virtual bool PauseOutput(HQVSoundOutput output) = 0;                           // 20
    virtual bool ResumeOutput(HQVSoundOutput output) = 0;                          // 21
    virtual bool HasEAX() = 0;                                                     // 22
    virtual void Set3DVoiceFilter(HQVSound3D voice, const QVSoundFilterState* state) = 0;  // 23
    virtual void CommitListener(HQVSound3D listener) = 0;                          // 24
    virtual bool HasSecondaryReverbs() = 0;                                        // 25
    virtual void Reserved26() {}                                                   // 26
    virtual void SetSecondaryReverbFilter(std::int32_t index, std::int32_t value,
                                          const QVSoundFilterState* state) = 0;    // 27
    virtual void SetSecondaryReverbDirection(std::int32_t index, const QVVector* direction) = 0;  // 28
    virtual void EnableSecondaryReverb(std::int32_t index, bool on) = 0;           // 29
    virtual void RouteToSecondaryReverb(HQVSound3D voice, std::int32_t index, std::int32_t reserved) = 0;  // 30
    virtual void Reserved31() {}                                                   // 31
    virtual void Reserved32() {}                                                   // 32
    virtual void Reserved33() {}                                                   // 33
    virtual void Reserved34() {}                                                   // 34
    virtual void BeginProviderEnumeration(std::uint32_t argument) = 0;             // 35
    virtual bool OpenProvider(QVSoundProviderId provider) = 0;                     // 36
    virtual void CloseProvider(QVSoundProviderId provider) = 0;                    // 37
    virtual void Reserved38() {}                                                   // 38
    virtual void GetProviderVoiceCount(QVSoundProviderId provider, void* reserved,
                                       std::int32_t* count) = 0;                   // 39
    // 40: false when the list has ended; the name stays the driver's.
    virtual bool EnumerateProviders(QVSoundEnumState* state, QVSoundProviderId* provider,
                                    const char** name) = 0;
    virtual void Reserved41() {}                                                   // 41
    virtual void Reserved42() {}                                                   // 42
    virtual HQVSound3D OpenListener(QVSoundProviderId provider) = 0;               // 43: null on failure
    virtual void CloseListener(HQVSound3D listener) = 0;                           // 44
    virtual void SetListenerValue(HQVSound3D listener, std::uint32_t value) = 0;   // 45
    virtual void Reserved46() {}                                                   // 46
    virtual void Reserved47() {}                                                   // 47
    // 48, 49: world axes; a 3D voice's position is relative to the listener.
    virtual void SetPosition(HQVSound3D object, float x, float y, float z) = 0;
    virtual void SetVelocity(HQVSound3D object, float x, float y, float z) = 0;
    virtual void SetOrientation(HQVSound3D listener, float forwardX, float forwardY, float forwardZ,
                                float upX, float upY, float upZ) = 0;              // 50
    virtual void Set3DUserData(HQVSound3D voice, std::uint32_t index, std::uintptr_t value) = 0;  // 51
    virtual void GetPosition(HQVSound3D object, float* x, float* y, float* z) = 0;  // 52
    virtual void GetVelocity(HQVSound3D object, float* x, float* y, float* z) = 0;  // 53
    virtual void GetOrientation(HQVSound3D listener, float* forwardX, float* forwardY, float* forwardZ,
                                float* upX, float* upY, float* upZ) = 0;           // 54
    virtual std::uintptr_t Get3DUserData(HQVSound3D voice, std::uint32_t index) = 0;  // 55
    virtual void Reserved56() {}                                                   // 56
    virtual HQVSound3D Allocate3DVoice(QVSoundProviderId provider) = 0;            // 57: null for none
    virtual void Release3DVoice(HQVSound3D voice) = 0;                             // 58
    virtual void Stop3DVoice(HQVSound3D voice) = 0;                                // 59: keeps the position
    virtual void Start3DVoice(HQVSound3D voice) = 0;                               // 60: from the beginning
    virtual void Resume3DVoice(HQVSound3D voice) = 0;                              // 61: from the position
    virtual void MarkLastFree3DVoice(HQVSound3D voice) = 0;                        // 62
    // 63: PCM samples; rate 0 plays at the format's own rate.
    virtual bool Load3DVoicePcm(HQVSound3D voice, const void* samples, std::uint32_t size,
                                const QVWaveFormat* format, std::int32_t rate, std::int32_t reserved) = 0;
    // 64: a whole RIFF/WAVE image (PCM, IMA ADPCM or MPEG layer 3). Size 0:
    // the image is a block of MemAlloc, whose size bounds it.
    virtual bool Load3DVoiceFile(HQVSound3D voice, const void* image, std::uint32_t size,
                                 std::int32_t rate, std::int32_t reserved) = 0;
    virtual void Reserved65() {}                                                   // 65
    virtual void Reserved66() {}                                                   // 66
    // 67: the direct volume and the reverb send volume.
    virtual void Set3DVoiceVolume(HQVSound3D voice, std::int32_t volume, std::int32_t sendVolume) = 0;
    virtual std::uint32_t Get3DVoiceStatus(HQVSound3D voice) = 0;                  // 68
    virtual void Set3DVoiceOffset(HQVSound3D voice, std::int32_t ms) = 0;          // 69: in the sound's own time
    virtual void Reserved70() {}                                                   // 70
    virtual void Reserved71() {}                                                   // 71
    virtual void Set3DVoiceDistances(HQVSound3D voice, float outer, float inner) = 0;  // 72
    virtual void Reserved73() {}                                                   // 73
    // 74: bytes of the loaded data; end -1 is the end of the sound.
    virtual void Set3DVoiceLoopBlock(HQVSound3D voice, std::int32_t startByte, std::int32_t endByte,
                                     bool region) = 0;
    virtual void Set3DVoiceLoop(HQVSound3D voice, bool on) = 0;                    // 75
    // 76 to 80: millibels of attenuation (the sign is ignored).
    virtual void Set3DVoiceObstruction(HQVSound3D voice, float obstruction) = 0;   // 76
    virtual float Get3DVoiceObstruction(HQVSound3D voice) = 0;                     // 77
    virtual void Set3DVoiceOcclusion(HQVSound3D voice, float occlusion, float obstruction) = 0;  // 78
    virtual void Set3DVoiceExclusion(HQVSound3D voice, float first, float second) = 0;  // 79
    virtual void Set3DVoiceAirAbsorption(HQVSound3D voice, float level) = 0;       // 80
    virtual void Reserved81() {}                                                   // 81
    virtual void Set3DVoiceRate(HQVSound3D voice, std::int32_t rate) = 0;          // 82
    virtual void Set3DVoiceValue(HQVSound3D voice, std::int32_t value) = 0;        // 83
    virtual void Reserved84() {}                                                   // 84
    virtual void Set3DVoiceEffectsLevel(HQVSound3D voice, std::int32_t level) = 0;  // 85: 0..127
    virtual void Reserved86() {}                                                   // 86
    virtual void Reserved87() {}                                                   // 87
    virtual void Reserved88() {}                                                   // 88
    virtual HQVSound2D Allocate2DVoice(HQVSoundOutput output) = 0;                 // 89: null for none
    virtual void Release2DVoice(HQVSound2D voice) = 0;                             // 90
    virtual void Reserved91() {}                                                   // 91
    virtual void Stop2DVoice(HQVSound2D voice) = 0;                                // 92: keeps the position
    virtual void Reserved93() {}                                                   // 93
    virtual void Start2DVoice(HQVSound2D voice) = 0;                               // 94: start or resume
    virtual void Reserved95() {}                                                   // 95
    virtual void Reserved96() {}                                                   // 96
    virtual void Set2DVoiceVolume(HQVSound2D voice, std::int32_t volume, std::int32_t sendVolume) = 0;  // 97
    virtual void Set2DVoicePan(HQVSound2D voice, std::int32_t pan) = 0;            // 98
    virtual void Reserved99() {}                                                   // 99
    virtual void Reserved100() {}                                                  // 100
    virtual void Set2DUserData(HQVSound2D voice, std::uint32_t index, std::uintptr_t value) = 0;  // 101
    virtual void Reserved102() {}                                                  // 102
    virtual void Set2DVoiceReverb(HQVSound2D voice, float send, float time, float mix) = 0;  // 103
    virtual bool Load2DVoicePcm(HQVSound2D voice, const void* samples, std::uint32_t size,
                                const QVWaveFormat* format, std::int32_t rate, std::int32_t reserved) = 0;  // 104
    virtual bool Load2DVoiceFile(HQVSound2D voice, const void* image, std::uint32_t size, std::int32_t rate,
                                 std::int32_t reserved) = 0;                       // 105
    virtual void Set2DVoiceLoopBlock(HQVSound2D voice, std::int32_t startByte, std::int32_t endByte,
                                     bool region) = 0;                             // 106
    virtual void Set2DVoiceLoop(HQVSound2D voice, bool on) = 0;                    // 107
    virtual void Set2DVoiceOffset(HQVSound2D voice, std::int32_t ms) = 0;          // 108
    virtual void Reserved109() {}                                                  // 109
    virtual std::uintptr_t Get2DUserData(HQVSound2D voice, std::uint32_t index) = 0;  // 110
    virtual std::uint32_t Get2DVoiceStatus(HQVSound2D voice) = 0;                  // 111
    virtual void Reserved112() {}                                                  // 112
    virtual void Set2DVoiceRate(HQVSound2D voice, std::int32_t rate) = 0;          // 113
    virtual void Set2DVoiceValue(HQVSound2D voice, std::int32_t value) = 0;        // 114
    virtual void Reserved115() {}                                                  // 115
    virtual void Reserved116() {}                                                  // 116
    virtual void Reserved117() {}                                                  // 117
    virtual void Reserved118() {}                                                  // 118
    // 119: a RIFF/WAVE file starting at the offset of the disk file; null on
    // failure.
    virtual HQVSoundStream OpenStream(const char* path, std::uint32_t offset, HQVSoundOutput output,
                                      std::int32_t reserved1, std::int32_t reserved2) = 0;
    virtual void SetStreamLoop(HQVSoundStream stream, bool on) = 0;                // 120
    virtual void SetStreamRate(HQVSoundStream stream, std::int32_t rate) = 0;      // 121
    virtual void SetStreamOffset(HQVSoundStream stream, std::int32_t ms) = 0;      // 122
    virtual void SetStreamUserData(HQVSoundStream stream, std::uint32_t index, std::uintptr_t value) = 0;  // 123
    virtual void Reserved124() {}                                                  // 124
    virtual void CloseStream(HQVSoundStream stream) = 0;                           // 125
    virtual void StartStream(HQVSoundStream stream) = 0;                           // 126: from the beginning
    virtual void PauseStream(HQVSoundStream stream, bool pause) = 0;               // 127: false plays on
    virtual void Reserved128() {}                                                  // 128
    virtual void SetStreamVolume(HQVSoundStream stream, std::int32_t volume) = 0;  // 129
    virtual void SetStreamPan(HQVSoundStream stream, std::int32_t pan) = 0;        // 130
    virtual void Reserved131() {}                                                  // 131
    virtual void Reserved132() {}                                                  // 132
    virtual std::uint32_t GetStreamStatus(HQVSoundStream stream) = 0;              // 133
    virtual void Reserved134() {}                                                  // 134
    virtual void Reserved135() {}                                                  // 135
    virtual void Reserved136() {}                                                  // 136
    virtual void ChangeStreamRate(HQVSoundStream stream, std::int32_t rate) = 0;   // 137
    virtual void Reserved138() {}                                                  // 138
    virtual void Reserved139() {}                                                  // 139
    // 140, 141: a new RIFF/WAVE PCM image in driver memory (free it with
    // MemFree). 141 takes a whole file image (RIFF/WAVE with MPEG layer 3
    // data, or bare MPEG frames) and the hint ".mp3".
    virtual bool DecodeImaAdpcm(const QVSoundSampleDesc* desc, void** image, std::uint32_t* size) = 0;  // 140
    virtual bool DecodeFile(const void* data, std::uint32_t dataSize, const char* hint, void** image,
                            std::uint32_t* size, void* reserved) = 0;                // 141
    virtual void Reserved142() {}                                                  // 142
    virtual bool HasVoiceCaching() = 0;                                            // 143
    // 144 to 148: driver buffers made once from PCM and bound to any number
    // of voices. 144 and 147 make one and bind it to the voice.
    virtual bool Make2DBuffer(HQVSound2D voice, HQVSoundBuffer* buffer, const void* samples, std::uint32_t size,
                              const QVWaveFormat* format, std::int32_t rate, std::int32_t reserved) = 0;  // 144
    virtual void Bind2DBuffer(HQVSound2D voice, HQVSoundBuffer buffer, std::int32_t rate) = 0;  // 145
    virtual void FreeBuffer(HQVSoundBuffer buffer) = 0;                            // 146
    virtual bool Make3DBuffer(HQVSound3D voice, HQVSoundBuffer* buffer, const void* samples, std::uint32_t size,
                              const QVWaveFormat* format, std::int32_t rate, std::int32_t reserved) = 0;  // 147
    virtual void Bind3DBuffer(HQVSound3D voice, HQVSoundBuffer buffer, std::int32_t rate) = 0;  // 148

protected:
    ~IQVSoundSys() = default;
};

// The driver module's exports: its description (may be null) and a new
// driver object (null when none can be made).
using SoundSysDescFn = const char* (*)();
using SoundSysMakeFn = IQVSoundSys* (*)();
inline constexpr const char* kQVSoundSysDescExport = "SoundSysDesc";
inline constexpr const char* kQVSoundSysMakeExport = "SoundSysMake";
inline constexpr const char* kQVSoundSysModuleName = "SndDrv.dll";
// An optional export: the engine hands a module it loads its own clock (in
// ms), which the module's drivers then tell as their time, so that sound
// keeps pace with the engine on a stepped clock too.
using SoundSysClockFn = std::uint32_t (*)();
using SoundSysSetClockFn = void (*)(SoundSysClockFn clock);
inline constexpr const char* kQVSoundSysSetClockExport = "SoundSysSetClock";
