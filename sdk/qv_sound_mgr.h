// The sound-manager interfaces the game modules play sounds through.
// IQVSoundMgr holds the twelve slots both sides offer: the server's
// "IQVSoundMgr.Server" turns them into sound trackers and one-shot records
// for its clients, the client's "IQVSoundMgr.Client" plays them. The client
// derives IQVClientSoundMgr with everything else (registered under that
// name too, as "IQVClientSoundMgr.Default").
//
// A handle is the sound itself (a client's sound instance, a server's sound
// tracker), pointer-sized and opaque. The engine checks every handle against
// the sounds it knows before it uses one: a handle that names nothing, or a
// sound that ended and was removed, is refused. Records keep the documented
// field order in their natural 64-bit layout.
#pragma once

#include <cstdint>

#include "qv_math_rotation.h"
#include "qv_math_vector.h"
#include "qv_registry.h"
#include "qv_result.h"
#include "qv_sound_info.h"
#include "qv_sound_sys.h"

class CQVObject;

struct QVSoundHandle_;
using HQVSoundHandle = QVSoundHandle_*;

inline constexpr const char* kSoundMgrClientName = "IQVSoundMgr.Client";
inline constexpr const char* kSoundMgrServerName = "IQVSoundMgr.Server";
inline constexpr const char* kClientSoundMgrName = "IQVClientSoundMgr.Default";
inline constexpr std::uint32_t kSoundMgrVersion = 0;

// Volume classes index the class volumes, sound classes the mixer and the
// class limits.
inline constexpr std::uint32_t kSoundVolumeClasses = 16;
inline constexpr std::uint32_t kSoundClasses = 19;
// Rows of a mixer table: volume, factor 1, factor 2, pitch, occlusion.
inline constexpr std::uint32_t kSoundMixerRows = 5;
inline constexpr std::uint32_t kSoundProviderNameChars = 260;

// What GetSoundCaps answers, one byte each.
struct QVSoundCaps {
    std::uint8_t has3DVoices = 0;
    std::uint8_t eax = 0;
    std::uint8_t secondaryReverbs = 0;
};
static_assert(sizeof(QVSoundCaps) == 3);

// The sound system's start-up record, copied by InitSound.
struct QVSoundInitInfo {
    // The 3D provider to open; "DirectSound Default" comes back in it when
    // that one cannot be opened.
    char providerName[kSoundProviderNameChars] = {};
    std::uint8_t reserved260[2] = {};
    std::uint16_t maxVoices = 0;         // more than 254 counts as 255
    std::uint16_t enumArgument = 0;      // handed to the driver's provider enumeration
    std::uint16_t sampleRate = 0;        // of the output
    std::uint16_t bitsPerSample = 0;     // of the output
    std::uint32_t initFlags = 0;         // kSoundInit*
    std::uint32_t reserved276 = 0;       // cleared by InitSound
    std::uint16_t masterVolume = 0;      // 0..100; more is written back as 100
    float distanceFactor = 0.0f;         // used when above 0 (default 1)
    std::uint32_t listenerValue = 0;     // handed to the driver's listener
};
static_assert(sizeof(QVSoundInitInfo) == 292);

enum : std::uint32_t {
    // 16-bit PCM files are reduced to 8 bits as they load.
    kSoundInit8Bit = 0x1,
    // Loaded sounds and playing sounds stay across a second InitSound.
    kSoundInitKeepSounds = 0x2,
};

// One node of a provider list; a caller's copy is freed with
// ReleaseProviderList.
struct QVSoundProvider {
    QVSoundProviderId id = 0;
    char name[kSoundProviderNameChars] = {};
    std::uint32_t flag = 0;
    QVSoundProvider* next = nullptr;
};

// A mixer preset: a factor table faded in, held and faded out again.
struct QVSoundMixerPreset {
    float target[kSoundMixerRows][kSoundClasses] = {};
    std::uint32_t fadeInMs = 0;
    std::uint32_t unused = 0;
    std::uint8_t hasIndex = 0;
    std::uint32_t index = 0;  // 0..4
    std::uint32_t holdMs = 0;
    std::uint32_t fadeOutMs = 0;
};
static_assert(sizeof(QVSoundMixerPreset) == 404);

// One world polygon between the listener and a sound, offered to
// IClientShell::OnSoundOcclusionHit: where the segment met it, the world
// model it belongs to, its surface flags and its occlusion index.
struct QVSoundOcclusionHit {
    QVVector point;
    CQVObject* object = nullptr;
    std::uint32_t surfaceFlags = 0;
    std::uint32_t occlusionIndex = 0;
};

// An environment filter the game sets parameters of by name ("Room",
// "DecayTime", ...); an unknown name changes nothing.
class IQVSoundFilter {
public:
    virtual void SetParam(const char* name, float value) = 0;  // 0

protected:
    ~IQVSoundFilter() = default;
};

class IQVSoundMgr : public IQVInterface {
public:
    // 1: starts the sound; with PLAYSOUND_GETHANDLE the handle comes back
    // (null when none was made).
    virtual QVResult PlaySound(PlaySoundInfo* info, HQVSoundHandle* handle) = 0;
    virtual QVResult GetSoundDuration(HQVSoundHandle sound, float* seconds) = 0;                 // 2
    virtual QVResult IsSoundDone(HQVSoundHandle sound, bool* done) = 0;                          // 3
    virtual QVResult KillSound(HQVSoundHandle sound) = 0;                                        // 4
    virtual QVResult KillSoundLoop(HQVSoundHandle sound) = 0;                                    // 5
    // 6: volume 0..100, reached over the fade (0: at once).
    virtual QVResult SetSoundVolume(HQVSoundHandle sound, std::uint8_t volume, float fadeSeconds) = 0;
    // 7: the volume last applied and the seconds of the fade so far.
    virtual QVResult GetSoundVolumeState(HQVSoundHandle sound, std::uint8_t* volume, float* fadeSeconds) = 0;
    virtual QVResult SetSoundVoiceValue(HQVSoundHandle sound, std::int32_t value) = 0;           // 8
    virtual QVResult GetSoundCaps(QVSoundCaps* caps) = 0;                                        // 9
    // 10: byte 0 "SoundUseHWChannels", byte 1 "SoundEnableEAXReverb",
    // byte 2 "SoundUseSecondaryReverbs".
    virtual QVResult SetSoundSwitches(std::uint32_t switches) = 0;
    virtual QVResult SetLowPerformance(bool on) = 0;                                             // 11

protected:
    ~IQVSoundMgr() = default;
};

class IQVClientSoundMgr : public IQVSoundMgr {
public:
    // 12: a copy of the providers for the caller, freed with slot 13. With
    // checkOpen only the providers that can be opened are listed.
    virtual QVResult GetProviderList(QVSoundProvider** list, bool checkOpen, std::uint32_t enumArgument) = 0;
    virtual QVResult ReleaseProviderList(QVSoundProvider* list) = 0;                             // 13
    // 14: starts (or restarts) the sound system; 35 when the driver or its
    // output cannot start, 85 when the provider's listener cannot be opened.
    virtual QVResult InitSound(QVSoundInitInfo* info) = 0;
    virtual QVResult SetListenerValue(std::uint32_t value) = 0;                                  // 15
    virtual QVResult GetVolume(std::uint16_t* volume) = 0;                                       // 16
    virtual QVResult SetVolume(std::uint16_t volume) = 0;                                        // 17
    virtual QVResult ReapplyVolumes() = 0;                                                       // 18
    virtual QVResult Reserved19() = 0;                                                           // 19
    virtual QVResult Reserved20() = 0;                                                           // 20
    virtual QVResult SetSoundOcclusion(HQVSoundHandle sound, float occlusion) = 0;               // 21
    virtual QVResult GetSoundOcclusion(HQVSoundHandle sound, float* occlusion) = 0;              // 22
    virtual QVResult SetSoundObstruction(HQVSoundHandle sound, float obstruction) = 0;           // 23
    virtual QVResult GetSoundObstruction(HQVSoundHandle sound, float* obstruction) = 0;          // 24
    // 25 to 28: the listener's environment filter ("Reverb Filter").
    virtual QVResult SetSoundFilter(const char* name) = 0;
    virtual QVResult SetSoundFilterParam(const char* name, float value) = 0;                     // 26
    // 27: the filter of places that need no secondary reverb.
    virtual QVResult SetMainFilterName(const char* name) = 0;
    virtual QVResult CommitSoundFilter(std::uint8_t value) = 0;                                  // 28
    virtual QVResult SetSoundPosition(HQVSoundHandle sound, const QVVector* position, bool teleport) = 0;  // 29
    virtual QVResult SetSoundOrientation(HQVSoundHandle sound, const QVVector* orientation) = 0;  // 30
    virtual QVResult GetSoundPosition(HQVSoundHandle sound, QVVector* position) = 0;             // 31
    virtual QVResult PauseAll() = 0;                                                             // 32
    virtual QVResult ResumeAll() = 0;                                                            // 33
    // 34: with keepFlagged the sounds played with PLAYSOUND_KEEP_ON_STOP go on.
    virtual QVResult StopAllSounds(bool keepFlagged) = 0;
    // 35: every sound but the client's own with PLAYSOUND_GETHANDLE.
    virtual QVResult KillUnownedSounds() = 0;
    // 36: volume class 0..15, volume 0..1; on: the master volume applies.
    virtual QVResult SetClassVolume(std::uint8_t volumeClass, float volume, bool on) = 0;
    virtual QVResult GetClassVolume(std::uint8_t volumeClass, float* volume) = 0;                // 37
    // 38: any of position and rotation may be null.
    virtual QVResult SetListener(bool followCamera, const QVVector* position, const QVRotation* rotation,
                                 bool teleport) = 0;
    virtual QVResult SetMixerPreset(const QVSoundMixerPreset* preset, std::int32_t value,
                                    std::int32_t index) = 0;                                     // 39
    // 40: kSoundMixerRows x kSoundClasses factors.
    virtual QVResult SetMixerBase(const float* table) = 0;
    // 41: the most instances per sound class (0: no limit).
    virtual QVResult SetClassLimits(const std::int32_t* limits, std::uint32_t count) = 0;
    virtual QVResult ResetMixer() = 0;                                                           // 42
    virtual QVResult Reserved43() = 0;                                                           // 43
    virtual QVResult Reserved44() = 0;                                                           // 44
    virtual QVResult Reserved45() = 0;                                                           // 45
    virtual QVResult GetVolumeScale(float* scale) = 0;                                           // 46
    virtual QVResult GetSelectedFilter(IQVSoundFilter** filter) = 0;                             // 47
    // 48: the secondary reverb a filter of that name plays through, or -1.
    virtual QVResult GetFilterSlot(const char* name, std::int32_t* index) = 0;
    // 49: one console line per playing sound.
    virtual QVResult PrintPlayingSounds() = 0;

protected:
    ~IQVClientSoundMgr() = default;
};

// InitSound's answer when the provider's listener cannot be opened.
inline constexpr QVResult QV_UNABLETOINITLISTENER = 85;
