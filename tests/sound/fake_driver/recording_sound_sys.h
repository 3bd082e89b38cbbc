// A sound driver that plays nothing and answers consistently: every call is
// recorded with its arguments ("Set2DVoicePan(v1, 128)"; handles print as
// their kind and number), and a test scripts what it answers: the clock,
// the providers and their voice counts, statuses, capabilities, and failures
// (Init at its n-th call, start-up, output, listener, the n-th voice).
// Used in-process and built into the fake driver modules.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "qv_sound_sys.h"

// One provider the fake driver can offer. The script's default list holds a single one, {1, "Fake
// Provider", 16, true}: id 1, sixteen voices, and it opens. A test that needs a refused provider
// or a different voice count replaces or edits that list.
struct FakeProvider {
    QVSoundProviderId id = 0;
    std::string name;
    std::int32_t voices = 0;
    bool opens = true;
};

// Plain data with defaults that let things succeed: result codes are 0, failure flags are false
// and failure counters are 0. A test therefore sets just the answer it cares about. It can change
// a field between two calls, as the buffer tests do when they turn decodes off after a first
// successful load.
struct FakeSoundScript {
    std::uint32_t time = 0;
    std::uint32_t failInitAtCall = 0;  // 0: Init never fails
    std::int32_t startupResult = 0;
    std::int32_t outputResult = 0;
    bool listenerFails = false;
    bool resumeOutputFails = false;
    std::uint32_t fail2DVoiceAt = 0;  // the n-th allocation (from 1) fails, 0: none
    std::uint32_t fail3DVoiceAt = 0;
    std::uint32_t max2DVoices = 1000;
    bool eax = true;
    bool secondaryReverbs = true;
    bool voiceCaching = true;
    std::vector<FakeProvider> providers = {{1, "Fake Provider", 16, true}};
    std::uint32_t defaultStatus = kQVSoundStatusDone;
    // The decoders answer with a mono 16-bit PCM image of kDecodedSample:
    // as many frames as an IMA ADPCM descriptor names (decodedFrames when it
    // names none, and for MPEG layer 3), at its rate (44100 for layer 3).
    bool decodes = false;
    // At two bytes a frame the default makes a 2000-byte decoded sample block, which is the size
    // the layer 3 test expects.
    std::uint32_t decodedFrames = 1000;
};

// The two bytes differ (0x34 and 0x12), so a reader that swaps them or starts one byte off gets
// another value.
inline constexpr std::int16_t kDecodedSample = 0x1234;

// Handles given out by this driver are addresses of Object records that it owns itself, cast to
// the handle type wanted. They mean nothing to another driver and must not be used after this one
// is destroyed. The call log, the scripted statuses and the per-kind numbering are all held per
// driver, so two instances don't share any of them.
class CRecordingSoundSys : public IQVSoundSys {
public:
    CRecordingSoundSys() = default;
    virtual ~CRecordingSoundSys() = default;

    // Public so that a test can write to it at any moment.
    FakeSoundScript script;
    // Returns the live log, not a copy: a later recorded call can reallocate it and ClearCalls
    // empties it, so don't keep references to its strings across driver calls. CallsOf returns
    // copies, which stay valid.
    const std::vector<std::string>& Calls() const { return calls_; }
    // Calls whose text starts with the prefix.
    std::vector<std::string> CallsOf(const std::string& prefix) const;
    // Matches by prefix, so the name alone can count too much: "Set2DVoiceLoop" also matches
    // "Set2DVoiceLoopBlock(...)". Include the opening parenthesis to count one method. Arguments
    // can follow it, as in "DecodeImaAdpcm(2020)".
    std::uint32_t CountOf(const std::string& prefix) const { return static_cast<std::uint32_t>(CallsOf(prefix).size()); }
    // Empties the log and nothing else: object numbers go on from where they were, and scripted
    // statuses stay. A voice allocated after a clear is not called v1 again if one was made
    // before.
    void ClearCalls() { calls_.clear(); }
    // The status a voice or stream answers (by its handle).
    void SetStatus(const void* handle, std::uint32_t status) { statuses_[handle] = status; }
    // True while the driver object exists; Release clears it through the pointer given.
    void WatchRelease(bool* released) { released_ = released; }

    bool Init() override;
    void Release() override;
    std::int32_t Startup() override;
    void Shutdown() override;
    std::uint32_t GetTime() override;
    void MemFree(void* block) override;
    void* MemAlloc(std::uint32_t size) override;
    void OnDecodeFailed() override;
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
    void BeginProviderEnumeration(std::uint32_t argument) override;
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
    void MarkLastFree3DVoice(HQVSound3D voice) override;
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
    bool HasVoiceCaching() override;
    bool Make2DBuffer(HQVSound2D voice, HQVSoundBuffer* buffer, const void* samples, std::uint32_t size,
                      const QVWaveFormat* format, std::int32_t rate, std::int32_t reserved) override;
    void Bind2DBuffer(HQVSound2D voice, HQVSoundBuffer buffer, std::int32_t rate) override;
    void FreeBuffer(HQVSoundBuffer buffer) override;
    bool Make3DBuffer(HQVSound3D voice, HQVSoundBuffer* buffer, const void* samples, std::uint32_t size,
                      const QVWaveFormat* format, std::int32_t rate, std::int32_t reserved) override;
    void Bind3DBuffer(HQVSound3D voice, HQVSoundBuffer buffer, std::int32_t rate) override;

private:
    // The record behind a handle of any kind; voices, listeners, outputs, streams and buffers
    // share this one layout, and kind tells them apart. Kind and number together form the printed
    // name, such as v1.
    struct Object {
        // A placeholder that Make overwrites before the handle leaves it.
        char kind = '?';
        std::uint32_t number = 0;
        QVVector position;
        QVVector velocity;
        // Together with up, this gives a new object a valid orientation, facing +Z with +Y up,
        // before any call sets one.
        QVVector forward{0.0f, 0.0f, 1.0f};
        QVVector up{0.0f, 1.0f, 0.0f};
        // Zeroed at creation, so a slot that was not written yet holds 0. An index has to be below
        // kQVSoundUserDataCount.
        std::uintptr_t userData[kQVSoundUserDataCount] = {};
        float obstruction = 0.0f;
    };

    // Builds the text of one call and appends it to the log. The static type of each argument
    // picks the Show overload, so what a caller passes decides how it prints:
    // Record("Set2DVoicePan", voice, 128) with the first voice gives "Set2DVoicePan(v1, 128)".
    template <typename... Args>
    void Record(const char* name, const Args&... args) {
        std::ostringstream text;
        text << name << '(';
        // Empty before the first argument; the fold below sets it to ", " after each one, so no
        // comma leads or trails.
        const char* separator = "";
        ((text << separator << Show(args), separator = ", "), ...);
        // With no arguments the fold expands to nothing and separator is never read; the cast
        // keeps compilers from warning about that.
        static_cast<void>(separator);
        text << ')';
        calls_.push_back(text.str());
    }
    // Takes the types that have no overload of their own, such as 32-bit integers, and prints them
    // as a stream does. It also wins over the const void* overload for a pointer to non-const,
    // because it needs no conversion: a void* passed as it is prints its address. Pass such
    // pointers as const void* to get "data" or "null".
    template <typename T>
    std::string Show(const T& value) const {
        std::ostringstream text;
        text << value;
        return text.str();
    }
    // The quotes keep the text "null" distinct from a null pointer, which prints without them.
    // Tests that search the log for a string argument have to include the quotes.
    std::string Show(const char* text) const { return text ? std::string("\"") + text + "\"" : "null"; }
    // A stream would print 1 or 0, which could not be told from an integer argument in the log.
    std::string Show(bool value) const { return value ? "true" : "false"; }
    // A stream would print this type as a character; to_string promotes it to int, so 65 prints as
    // 65 and not as A.
    std::string Show(std::uint8_t value) const { return std::to_string(value); }
    std::string Show(float value) const;
    // Addresses change from run to run, so the log keeps just whether there was a pointer, and
    // expected texts stay the same.
    std::string Show(const void* pointer) const { return pointer ? "data" : "null"; }
    std::string Show(const QVVector* vector) const;
    std::string Show(const QVWaveFormat* format) const;
    std::string Show(const QVSoundFilterState* state) const;
    // Each handle type needs its own overload. Without one the template above would match it
    // exactly and print an address instead of the name.
    std::string Show(HQVSoundOutput handle) const { return Name(handle); }
    std::string Show(HQVSound2D handle) const { return Name(handle); }
    std::string Show(HQVSound3D handle) const { return Name(handle); }
    std::string Show(HQVSoundStream handle) const { return Name(handle); }
    std::string Show(HQVSoundBuffer handle) const { return Name(handle); }
    std::string Name(const void* handle) const;

    // Creates the record for a new handle and numbers it within its kind. Handle must be a pointer
    // type that the record's address can be cast to.
    template <typename Handle>
    Handle Make(char kind) {
        // The vector owns the records through unique_ptr, so when it grows it moves the pointers
        // and not the records. Handles given out earlier stay valid.
        objects_.push_back(std::make_unique<Object>());
        Object* const object = objects_.back().get();
        object->kind = kind;
        // A kind seen for the first time starts at 0 in the map and is raised before use, so
        // numbers begin at 1: two objects of kind v are v1 and v2, and the first object of another
        // kind is 1 again.
        object->number = ++made_[kind];
        return reinterpret_cast<Handle>(object);
    }
    Object* Find(const void* handle) const;
    std::uint32_t StatusOf(const void* handle) const;

    std::vector<std::string> calls_;
    std::vector<std::unique_ptr<Object>> objects_;
    std::map<char, std::uint32_t> made_;
    // Keyed by the handle's address, which is unique among the records of this driver. A second
    // SetStatus for the same handle replaces the first.
    std::map<const void*, std::uint32_t> statuses_;
    std::uint32_t initCalls_ = 0;
    std::uint32_t allocated2D_ = 0;
    std::uint32_t allocated3D_ = 0;
    std::uint32_t live2D_ = 0;
    // Borrowed from the test, which must keep the flag alive for as long as the driver can still
    // be released. Null means that nobody watches.
    bool* released_ = nullptr;
};
