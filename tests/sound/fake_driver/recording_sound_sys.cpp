/*
 * Answers the driver interface without playing a sound: calls are noted as text, results come from
 * script, and a test reads the notes back with CallsOf. Handles are addresses of Objects that Make
 * creates, and Find leads from a handle to its Object, so a setter given an unknown handle leaves
 * a note and changes nothing else. Position, obstruction, voice user data and the like are kept in
 * the Object for the matching getters; many other settings leave just the note. Queries such as
 * GetTime and the status calls leave none, and status comes from statuses_, not from starting or
 * stopping.
 */
#include "fake_driver/recording_sound_sys.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Keeps the order of the calls. The match is on the start of the text, so a name that begins
// another one finds both: "Set3DVoiceLoop" also gives the Set3DVoiceLoopBlock calls. An empty
// prefix gives the whole list.
std::vector<std::string> CRecordingSoundSys::CallsOf(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& call : calls_) {
        if (call.compare(0, prefix.size(), prefix) == 0) found.push_back(call);
    }
    return found;
}

std::string CRecordingSoundSys::Show(float value) const {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

std::string CRecordingSoundSys::Show(const QVVector* vector) const {
    if (!vector) return "null";
    return "(" + Show(vector->x) + " " + Show(vector->y) + " " + Show(vector->z) + ")";
}

// Tag, channels, rate and bits in this order: 16-bit mono PCM at 44100 Hz reads fmt(1 1 44100 16).
std::string CRecordingSoundSys::Show(const QVWaveFormat* format) const {
    if (!format) return "null";
    return "fmt(" + std::to_string(format->formatTag) + " " + std::to_string(format->channels) + " " +
           std::to_string(format->samplesPerSec) + " " + std::to_string(format->bitsPerSample) + ")";
}

// The parameters themselves are not written, just whether a filter is set: filter(1 0 params).
std::string CRecordingSoundSys::Show(const QVSoundFilterState* state) const {
    if (!state) return "null";
    return "filter(" + std::to_string(state->active) + " " + std::to_string(state->index) +
           (state->filter ? " params)" : " none)");
}

// Writes a handle as a letter and a number in place of its address, which can differ from run to
// run. The letter is the one given to Make, such as v for a 3D voice; a non-null handle without an
// Object reads stale.
std::string CRecordingSoundSys::Name(const void* handle) const {
    const Object* const object = Find(handle);
    if (!object) return handle ? "stale" : "null";
    return std::string(1, object->kind) + std::to_string(object->number);
}

// Compares addresses and does not read through the handle, so a pointer that was never an Object
// may be passed. The Object comes back writable from a const method, since objects_ holds pointers
// and constness stops at them. The search is linear.
CRecordingSoundSys::Object* CRecordingSoundSys::Find(const void* handle) const {
    for (const auto& object : objects_) {
        if (object.get() == handle) return object.get();
    }
    return nullptr;
}

// A status set for the handle wins over the default. objects_ is not asked, so an unknown handle
// gets the default too.
std::uint32_t CRecordingSoundSys::StatusOf(const void* handle) const {
    const auto found = statuses_.find(handle);
    return found == statuses_.end() ? script.defaultStatus : found->second;
}

bool CRecordingSoundSys::Init() {
    ++initCalls_;
    Record("Init");
    // The count is 1 at the first call: with failInitAtCall at 2 the second call fails and the
    // third succeeds, and 0 lets all succeed.
    return script.failInitAtCall == 0 || initCalls_ != script.failInitAtCall;
}

// The flag is written before delete, as released_ goes with the object. The driver must have been
// made with new and must not be touched after this call.
void CRecordingSoundSys::Release() {
    if (released_) *released_ = true;
    delete this;
}

std::int32_t CRecordingSoundSys::Startup() {
    Record("Startup");
    return script.startupResult;
}

void CRecordingSoundSys::Shutdown() { Record("Shutdown"); }

// Not recorded; the time stands still until the test changes script.time.
std::uint32_t CRecordingSoundSys::GetTime() { return script.time; }

void CRecordingSoundSys::MemFree(void* block) { std::free(block); }

// A size of 0 asks for one byte, because malloc(0) may return null and would look like a failure.
// MemFree takes these blocks and the decoded images alike, as both come from malloc.
void* CRecordingSoundSys::MemAlloc(std::uint32_t size) { return std::malloc(size ? size : 1); }

void CRecordingSoundSys::OnDecodeFailed() { Record("OnDecodeFailed"); }

void CRecordingSoundSys::SetListenerFilter(std::uint8_t value, const QVSoundFilterState* state) {
    Record("SetListenerFilter", value, state);
}

std::int32_t CRecordingSoundSys::OpenOutput(HQVSoundOutput* output, void*, std::int32_t device,
                                            const QVWaveFormat* format) {
    Record("OpenOutput", device, format);
    // A result of 0 is success. Any other result clears the caller's handle, so no old value is
    // left in it.
    if (output) *output = script.outputResult == 0 ? Make<HQVSoundOutput>('o') : nullptr;
    return script.outputResult;
}

void CRecordingSoundSys::CloseOutput(HQVSoundOutput output) { Record("CloseOutput", output); }

bool CRecordingSoundSys::PauseOutput(HQVSoundOutput output) {
    Record("PauseOutput", output);
    return Find(output) != nullptr;
}

bool CRecordingSoundSys::ResumeOutput(HQVSoundOutput output) {
    Record("ResumeOutput", output);
    return !script.resumeOutputFails && Find(output) != nullptr;
}

bool CRecordingSoundSys::HasEAX() { return script.eax; }

void CRecordingSoundSys::Set3DVoiceFilter(HQVSound3D voice, const QVSoundFilterState* state) {
    Record("Set3DVoiceFilter", voice, state);
}

void CRecordingSoundSys::CommitListener(HQVSound3D listener) { Record("CommitListener", listener); }

bool CRecordingSoundSys::HasSecondaryReverbs() { return script.secondaryReverbs; }

void CRecordingSoundSys::SetSecondaryReverbFilter(std::int32_t index, std::int32_t value,
                                                  const QVSoundFilterState* state) {
    Record("SetSecondaryReverbFilter", index, value, state);
}

void CRecordingSoundSys::SetSecondaryReverbDirection(std::int32_t index, const QVVector* direction) {
    Record("SetSecondaryReverbDirection", index, direction);
}

void CRecordingSoundSys::EnableSecondaryReverb(std::int32_t index, bool on) {
    Record("EnableSecondaryReverb", index, on);
}

void CRecordingSoundSys::RouteToSecondaryReverb(HQVSound3D voice, std::int32_t index, std::int32_t reserved) {
    Record("RouteToSecondaryReverb", voice, index, reserved);
}

void CRecordingSoundSys::BeginProviderEnumeration(std::uint32_t argument) {
    Record("BeginProviderEnumeration", argument);
}

bool CRecordingSoundSys::OpenProvider(QVSoundProviderId provider) {
    Record("OpenProvider", provider);
    for (const FakeProvider& known : script.providers) {
        // Id 0 does not open even if the script lists it. The first entry with the id decides.
        if (known.id == provider && provider != 0) return known.opens;
    }
    return false;
}

void CRecordingSoundSys::CloseProvider(QVSoundProviderId provider) { Record("CloseProvider", provider); }

void CRecordingSoundSys::GetProviderVoiceCount(QVSoundProviderId provider, void*, std::int32_t* count) {
    Record("GetProviderVoiceCount", provider);
    if (!count) return;
    *count = 0;
    // An unknown provider leaves the count at 0. The loop does not stop at a match, so of two
    // entries with one id the last gives the count.
    for (const FakeProvider& known : script.providers) {
        if (known.id == provider) *count = known.voices;
    }
}

// The walk's position lives in the caller's state: with two providers, cursors 0 and 1 give an
// entry and 2 returns false, leaving provider and name as they were.
bool CRecordingSoundSys::EnumerateProviders(QVSoundEnumState* state, QVSoundProviderId* provider, const char** name) {
    if (!state || state->cursor >= script.providers.size()) return false;
    const FakeProvider& next = script.providers[state->cursor++];
    if (provider) *provider = next.id;
    // Points into the script's own string, so the name is good until the provider list changes.
    if (name) *name = next.name.c_str();
    return true;
}

HQVSound3D CRecordingSoundSys::OpenListener(QVSoundProviderId provider) {
    Record("OpenListener", provider);
    return script.listenerFails ? nullptr : Make<HQVSound3D>('l');
}

void CRecordingSoundSys::CloseListener(HQVSound3D listener) { Record("CloseListener", listener); }

void CRecordingSoundSys::SetListenerValue(HQVSound3D listener, std::uint32_t value) {
    Record("SetListenerValue", listener, value);
}

void CRecordingSoundSys::SetPosition(HQVSound3D object, float x, float y, float z) {
    Record("SetPosition", object, x, y, z);
    if (Object* found = Find(object)) found->position = {x, y, z};
}

void CRecordingSoundSys::SetVelocity(HQVSound3D object, float x, float y, float z) {
    Record("SetVelocity", object, x, y, z);
    if (Object* found = Find(object)) found->velocity = {x, y, z};
}

void CRecordingSoundSys::SetOrientation(HQVSound3D listener, float forwardX, float forwardY, float forwardZ,
                                        float upX, float upY, float upZ) {
    Record("SetOrientation", listener, forwardX, forwardY, forwardZ, upX, upY, upZ);
    if (Object* found = Find(listener)) {
        found->forward = {forwardX, forwardY, forwardZ};
        found->up = {upX, upY, upZ};
    }
}

void CRecordingSoundSys::Set3DUserData(HQVSound3D voice, std::uint32_t index, std::uintptr_t value) {
    // The value is left out of the note; a test reads it back through Get3DUserData.
    Record("Set3DUserData", voice, index);
    Object* found = Find(voice);
    if (found && index < kQVSoundUserDataCount) found->userData[index] = value;
}

void CRecordingSoundSys::GetPosition(HQVSound3D object, float* x, float* y, float* z) {
    const Object* found = Find(object);
    const QVVector at = found ? found->position : QVVector{};
    if (x) *x = at.x;
    if (y) *y = at.y;
    if (z) *z = at.z;
}

void CRecordingSoundSys::GetVelocity(HQVSound3D object, float* x, float* y, float* z) {
    const Object* found = Find(object);
    const QVVector velocity = found ? found->velocity : QVVector{};
    if (x) *x = velocity.x;
    if (y) *y = velocity.y;
    if (z) *z = velocity.z;
}

void CRecordingSoundSys::GetOrientation(HQVSound3D listener, float* forwardX, float* forwardY, float* forwardZ,
                                        float* upX, float* upY, float* upZ) {
    const Object* found = Find(listener);
    // Copies the Object so that an unknown handle can answer with the defaults of a new one.
    const Object answer = found ? *found : Object{};
    if (forwardX) *forwardX = answer.forward.x;
    if (forwardY) *forwardY = answer.forward.y;
    if (forwardZ) *forwardZ = answer.forward.z;
    if (upX) *upX = answer.up.x;
    if (upY) *upY = answer.up.y;
    if (upZ) *upZ = answer.up.z;
}

std::uintptr_t CRecordingSoundSys::Get3DUserData(HQVSound3D voice, std::uint32_t index) {
    const Object* found = Find(voice);
    return found && index < kQVSoundUserDataCount ? found->userData[index] : 0;
}

HQVSound3D CRecordingSoundSys::Allocate3DVoice(QVSoundProviderId provider) {
    Record("Allocate3DVoice", provider);
    // Counts attempts, the failed one included, so fail3DVoiceAt = 3 refuses the third call and
    // the fourth succeeds.
    ++allocated3D_;
    if (script.fail3DVoiceAt != 0 && allocated3D_ == script.fail3DVoiceAt) return nullptr;
    return Make<HQVSound3D>('v');
}

// These five do nothing but leave a note. Get3DVoiceStatus does not follow them, so a test that
// needs a voice to end must change the status itself.
void CRecordingSoundSys::Release3DVoice(HQVSound3D voice) { Record("Release3DVoice", voice); }
void CRecordingSoundSys::Stop3DVoice(HQVSound3D voice) { Record("Stop3DVoice", voice); }
void CRecordingSoundSys::Start3DVoice(HQVSound3D voice) { Record("Start3DVoice", voice); }
void CRecordingSoundSys::Resume3DVoice(HQVSound3D voice) { Record("Resume3DVoice", voice); }
void CRecordingSoundSys::MarkLastFree3DVoice(HQVSound3D voice) { Record("MarkLastFree3DVoice", voice); }

bool CRecordingSoundSys::Load3DVoicePcm(HQVSound3D voice, const void* samples, std::uint32_t size,
                                        const QVWaveFormat* format, std::int32_t rate, std::int32_t reserved) {
    Record("Load3DVoicePcm", voice, samples, size, format, rate, reserved);
    // Checks that the pointers are there, not what they point to; a size of 0 is accepted too.
    return Find(voice) && samples && format;
}

bool CRecordingSoundSys::Load3DVoiceFile(HQVSound3D voice, const void* image, std::uint32_t size, std::int32_t rate,
                                         std::int32_t reserved) {
    Record("Load3DVoiceFile", voice, image, size, rate, reserved);
    return Find(voice) && image;
}

void CRecordingSoundSys::Set3DVoiceVolume(HQVSound3D voice, std::int32_t volume, std::int32_t sendVolume) {
    Record("Set3DVoiceVolume", voice, volume, sendVolume);
}

std::uint32_t CRecordingSoundSys::Get3DVoiceStatus(HQVSound3D voice) { return StatusOf(voice); }

void CRecordingSoundSys::Set3DVoiceOffset(HQVSound3D voice, std::int32_t ms) { Record("Set3DVoiceOffset", voice, ms); }

void CRecordingSoundSys::Set3DVoiceDistances(HQVSound3D voice, float outer, float inner) {
    Record("Set3DVoiceDistances", voice, outer, inner);
}

void CRecordingSoundSys::Set3DVoiceLoopBlock(HQVSound3D voice, std::int32_t startByte, std::int32_t endByte,
                                             bool region) {
    Record("Set3DVoiceLoopBlock", voice, startByte, endByte, region);
}

void CRecordingSoundSys::Set3DVoiceLoop(HQVSound3D voice, bool on) { Record("Set3DVoiceLoop", voice, on); }

void CRecordingSoundSys::Set3DVoiceObstruction(HQVSound3D voice, float obstruction) {
    Record("Set3DVoiceObstruction", voice, obstruction);
    if (Object* found = Find(voice)) found->obstruction = obstruction;
}

float CRecordingSoundSys::Get3DVoiceObstruction(HQVSound3D voice) {
    const Object* found = Find(voice);
    return found ? found->obstruction : 0.0f;
}

void CRecordingSoundSys::Set3DVoiceOcclusion(HQVSound3D voice, float occlusion, float obstruction) {
    // This obstruction stays in the note: Get3DVoiceObstruction returns what Set3DVoiceObstruction
    // stored.
    Record("Set3DVoiceOcclusion", voice, occlusion, obstruction);
}

void CRecordingSoundSys::Set3DVoiceExclusion(HQVSound3D voice, float first, float second) {
    Record("Set3DVoiceExclusion", voice, first, second);
}

void CRecordingSoundSys::Set3DVoiceAirAbsorption(HQVSound3D voice, float level) {
    Record("Set3DVoiceAirAbsorption", voice, level);
}

void CRecordingSoundSys::Set3DVoiceRate(HQVSound3D voice, std::int32_t rate) { Record("Set3DVoiceRate", voice, rate); }

void CRecordingSoundSys::Set3DVoiceValue(HQVSound3D voice, std::int32_t value) {
    Record("Set3DVoiceValue", voice, value);
}

void CRecordingSoundSys::Set3DVoiceEffectsLevel(HQVSound3D voice, std::int32_t level) {
    Record("Set3DVoiceEffectsLevel", voice, level);
}

HQVSound2D CRecordingSoundSys::Allocate2DVoice(HQVSoundOutput output) {
    Record("Allocate2DVoice", output);
    ++allocated2D_;
    // Two ways to be refused: the scripted attempt number, counted from 1, or the limit on live
    // voices. With max2DVoices at 2 and two voices live, a third call fails until one is released.
    // 3D voices have no such limit.
    if ((script.fail2DVoiceAt != 0 && allocated2D_ == script.fail2DVoiceAt) || live2D_ >= script.max2DVoices) {
        return nullptr;
    }
    ++live2D_;
    return Make<HQVSound2D>('s');
}

void CRecordingSoundSys::Release2DVoice(HQVSound2D voice) {
    Record("Release2DVoice", voice);
    // A handle without an Object does not lower the count, and the count stops at zero.
    if (Find(voice) && live2D_ > 0) --live2D_;
}

void CRecordingSoundSys::Stop2DVoice(HQVSound2D voice) { Record("Stop2DVoice", voice); }
void CRecordingSoundSys::Start2DVoice(HQVSound2D voice) { Record("Start2DVoice", voice); }

void CRecordingSoundSys::Set2DVoiceVolume(HQVSound2D voice, std::int32_t volume, std::int32_t sendVolume) {
    Record("Set2DVoiceVolume", voice, volume, sendVolume);
}

void CRecordingSoundSys::Set2DVoicePan(HQVSound2D voice, std::int32_t pan) { Record("Set2DVoicePan", voice, pan); }

void CRecordingSoundSys::Set2DUserData(HQVSound2D voice, std::uint32_t index, std::uintptr_t value) {
    Record("Set2DUserData", voice, index);
    Object* found = Find(voice);
    if (found && index < kQVSoundUserDataCount) found->userData[index] = value;
}

void CRecordingSoundSys::Set2DVoiceReverb(HQVSound2D voice, float send, float time, float mix) {
    Record("Set2DVoiceReverb", voice, send, time, mix);
}

bool CRecordingSoundSys::Load2DVoicePcm(HQVSound2D voice, const void* samples, std::uint32_t size,
                                        const QVWaveFormat* format, std::int32_t rate, std::int32_t reserved) {
    Record("Load2DVoicePcm", voice, samples, size, format, rate, reserved);
    return Find(voice) && samples && format;
}

bool CRecordingSoundSys::Load2DVoiceFile(HQVSound2D voice, const void* image, std::uint32_t size, std::int32_t rate,
                                         std::int32_t reserved) {
    Record("Load2DVoiceFile", voice, image, size, rate, reserved);
    return Find(voice) && image;
}

void CRecordingSoundSys::Set2DVoiceLoopBlock(HQVSound2D voice, std::int32_t startByte, std::int32_t endByte,
                                             bool region) {
    Record("Set2DVoiceLoopBlock", voice, startByte, endByte, region);
}

void CRecordingSoundSys::Set2DVoiceLoop(HQVSound2D voice, bool on) { Record("Set2DVoiceLoop", voice, on); }

void CRecordingSoundSys::Set2DVoiceOffset(HQVSound2D voice, std::int32_t ms) { Record("Set2DVoiceOffset", voice, ms); }

std::uintptr_t CRecordingSoundSys::Get2DUserData(HQVSound2D voice, std::uint32_t index) {
    const Object* found = Find(voice);
    return found && index < kQVSoundUserDataCount ? found->userData[index] : 0;
}

std::uint32_t CRecordingSoundSys::Get2DVoiceStatus(HQVSound2D voice) { return StatusOf(voice); }

void CRecordingSoundSys::Set2DVoiceRate(HQVSound2D voice, std::int32_t rate) { Record("Set2DVoiceRate", voice, rate); }

void CRecordingSoundSys::Set2DVoiceValue(HQVSound2D voice, std::int32_t value) {
    Record("Set2DVoiceValue", voice, value);
}

HQVSoundStream CRecordingSoundSys::OpenStream(const char* path, std::uint32_t offset, HQVSoundOutput output,
                                              std::int32_t reserved1, std::int32_t reserved2) {
    Record("OpenStream", path, offset, output, reserved1, reserved2);
    // The file is not opened, so a path that does not exist also gives a stream; a null path or an
    // unknown output does not.
    return path && Find(output) ? Make<HQVSoundStream>('t') : nullptr;
}

void CRecordingSoundSys::SetStreamLoop(HQVSoundStream stream, bool on) { Record("SetStreamLoop", stream, on); }
void CRecordingSoundSys::SetStreamRate(HQVSoundStream stream, std::int32_t rate) { Record("SetStreamRate", stream, rate); }
void CRecordingSoundSys::SetStreamOffset(HQVSoundStream stream, std::int32_t ms) { Record("SetStreamOffset", stream, ms); }

void CRecordingSoundSys::SetStreamUserData(HQVSoundStream stream, std::uint32_t index, std::uintptr_t) {
    // Here the value is dropped, unlike the user data of voices.
    Record("SetStreamUserData", stream, index);
}

void CRecordingSoundSys::CloseStream(HQVSoundStream stream) { Record("CloseStream", stream); }
void CRecordingSoundSys::StartStream(HQVSoundStream stream) { Record("StartStream", stream); }
void CRecordingSoundSys::PauseStream(HQVSoundStream stream, bool pause) { Record("PauseStream", stream, pause); }

void CRecordingSoundSys::SetStreamVolume(HQVSoundStream stream, std::int32_t volume) {
    Record("SetStreamVolume", stream, volume);
}

void CRecordingSoundSys::SetStreamPan(HQVSoundStream stream, std::int32_t pan) { Record("SetStreamPan", stream, pan); }

std::uint32_t CRecordingSoundSys::GetStreamStatus(HQVSoundStream stream) { return StatusOf(stream); }

void CRecordingSoundSys::ChangeStreamRate(HQVSoundStream stream, std::int32_t rate) {
    Record("ChangeStreamRate", stream, rate);
}

namespace {

// Low byte first on a host of either byte order: 44100 in four bytes is 44 AC 00 00. bytes must be
// at most 4, as a shift by 32 is undefined.
void PutLE(std::uint8_t* at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

constexpr std::uint32_t kMaxDecodedFrames = 1u << 20;

// A RIFF/WAVE image of mono 16-bit PCM in the driver's memory.
void* DecodedImage(std::uint32_t frames, std::uint32_t rate, std::uint32_t* size) {
    // Two bytes to a mono 16-bit frame: 3 frames give 6 data bytes and, with the 44-byte header, a
    // 50-byte image.
    const std::uint32_t data = frames * 2;
    *size = 44 + data;
    auto* const image = static_cast<std::uint8_t*>(std::malloc(*size));
    std::memcpy(image, "RIFF", 4);
    // The RIFF size leaves out its own 8 header bytes: 42 for the 50-byte image.
    PutLE(image + 4, *size - 8, 4);
    std::memcpy(image + 8, "WAVEfmt ", 8);
    // The fmt body has 16 bytes: tag 1 for PCM, one channel, the rate, bytes per second, 2 bytes
    // per frame and 16 bits.
    PutLE(image + 16, 16, 4);
    PutLE(image + 20, 1, 2);
    PutLE(image + 22, 1, 2);
    PutLE(image + 24, rate, 4);
    PutLE(image + 28, rate * 2, 4);
    PutLE(image + 32, 2, 2);
    PutLE(image + 34, 16, 2);
    std::memcpy(image + 36, "data", 4);
    PutLE(image + 40, data, 4);
    // One fixed sample value lets a test recognise decoded data. The cast to 16 bits would keep
    // the bit pattern of a negative value.
    for (std::uint32_t i = 0; i < frames; ++i) PutLE(image + 44 + 2 * i, static_cast<std::uint16_t>(kDecodedSample), 2);
    return image;
}

}  // namespace

bool CRecordingSoundSys::DecodeImaAdpcm(const QVSoundSampleDesc* desc, void** image, std::uint32_t* size) {
    Record("DecodeImaAdpcm", desc ? desc->sampleFrames : 0u);
    // The outputs are cleared before the checks, so a failed decode leaves null and 0 and no value
    // from an earlier call.
    if (image) *image = nullptr;
    if (size) *size = 0;
    // Refused when script.decodes is off or a pointer is missing. Otherwise sampleFrames of the
    // descriptor sets the length, and 0 falls back to script.decodedFrames.
    if (!script.decodes || !desc || !image || !size) return false;
    // Bounded, as a real decoder bounds it by the data.
    const std::uint32_t frames = desc->sampleFrames ? desc->sampleFrames : script.decodedFrames;
    *image = DecodedImage(frames < kMaxDecodedFrames ? frames : kMaxDecodedFrames, desc->samplesPerSec, size);
    return true;
}

bool CRecordingSoundSys::DecodeFile(const void* data, std::uint32_t dataSize, const char* hint, void** image,
                                    std::uint32_t* size, void*) {
    Record("DecodeFile", data, dataSize, hint);
    if (image) *image = nullptr;
    if (size) *size = 0;
    // The data must be there but is not read: any file gives script.decodedFrames frames at 44100
    // Hz, and the hint has no effect on them.
    if (!script.decodes || !data || !image || !size) return false;
    *image = DecodedImage(script.decodedFrames, 44100, size);
    return true;
}

bool CRecordingSoundSys::HasVoiceCaching() { return script.voiceCaching; }

bool CRecordingSoundSys::Make2DBuffer(HQVSound2D voice, HQVSoundBuffer* buffer, const void* samples,
                                      std::uint32_t size, const QVWaveFormat* format, std::int32_t rate,
                                      std::int32_t reserved) {
    Record("Make2DBuffer", voice, samples, size, format, rate, reserved);
    // Without a place for the handle, no buffer is made. Otherwise the handle is written on
    // failure too, as null.
    if (!buffer) return false;
    *buffer = Find(voice) && samples ? Make<HQVSoundBuffer>('b') : nullptr;
    return *buffer != nullptr;
}

void CRecordingSoundSys::Bind2DBuffer(HQVSound2D voice, HQVSoundBuffer buffer, std::int32_t rate) {
    Record("Bind2DBuffer", voice, buffer, rate);
}

void CRecordingSoundSys::FreeBuffer(HQVSoundBuffer buffer) { Record("FreeBuffer", buffer); }

bool CRecordingSoundSys::Make3DBuffer(HQVSound3D voice, HQVSoundBuffer* buffer, const void* samples,
                                      std::uint32_t size, const QVWaveFormat* format, std::int32_t rate,
                                      std::int32_t reserved) {
    Record("Make3DBuffer", voice, samples, size, format, rate, reserved);
    // Same rule as in Make2DBuffer: a known voice and samples are enough, and a missing format is
    // accepted. Both kinds carry the letter b, so the letter does not tell which call made a
    // buffer.
    if (!buffer) return false;
    *buffer = Find(voice) && samples ? Make<HQVSoundBuffer>('b') : nullptr;
    return *buffer != nullptr;
}

void CRecordingSoundSys::Bind3DBuffer(HQVSound3D voice, HQVSoundBuffer buffer, std::int32_t rate) {
    Record("Bind3DBuffer", voice, buffer, rate);
}
