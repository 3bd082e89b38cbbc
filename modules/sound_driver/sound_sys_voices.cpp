// The 2D and 3D voices of the driver and the buffers they can share.
#include "modules/sound_driver/sound_sys.h"

namespace snddrv {

// The map owns the voice, so the pointer is borrowed and dies with the release of the voice. A
// null result is what turns calls with an unknown handle into no-ops below. Neither this nor the
// other voice and buffer methods here take a lock, so their callers have to stay on one thread.
Voice* CSoundSys::Find2D(HQVSound2D voice) const {
    const auto found = voices2D_.find(voice);
    return found == voices2D_.end() ? nullptr : found->second.get();
}

Voice* CSoundSys::Find3D(HQVSound3D voice) const {
    const auto found = voices3D_.find(voice);
    return found == voices3D_.end() ? nullptr : found->second.get();
}

// 2D and 3D voices share one budget, and kStreamSources of the device's sources stay out of their
// reach. With 64 sources and 8 kept back, a 56th voice passes (55 + 8 < 64) and a 57th does not.
// Without a device there is no room.
bool CSoundSys::HasRoomForVoice() const {
    if (!device_) return false;
    const std::uint32_t sources = device_->Caps().sources;
    return voices2D_.size() + voices3D_.size() + kStreamSources < sources;
}

HQVSound3D CSoundSys::Allocate3DVoice(QVSoundProviderId provider) {
    // HasRoomForVoice also vouches for device_ being set, which the dereference below depends on.
    // 3D voices have a limit of their own on top of the shared budget.
    if (provider != kProviderId || !providerOpen_ || !HasRoomForVoice() || voices3D_.size() >= kMax3DVoices) {
        return nullptr;
    }
    auto source = snd::SoundSource::Make(*device_);
    // Making a source can fail even when the count leaves room; nothing has been registered by
    // then.
    if (!source) return nullptr;
    auto voice = std::make_unique<Voice>(std::move(source), true);
    // As with streams, the handle is the address, taken before the move empties the pointer.
    const auto handle = reinterpret_cast<HQVSound3D>(voice.get());
    voices3D_.emplace(handle, std::move(voice));
    return handle;
}

// Erasing destroys the voice, and an unknown handle erases nothing. Buffers made through the voice
// stay in buffers_ until FreeBuffer, since other voices may be bound to them.
void CSoundSys::Release3DVoice(HQVSound3D voice) { voices3D_.erase(voice); }

// Needs a valid output where the 3D call needs the open provider. Only the shared budget limits
// the number of 2D voices.
HQVSound2D CSoundSys::Allocate2DVoice(HQVSoundOutput output) {
    if (!IsOutput(output) || !HasRoomForVoice()) return nullptr;
    auto source = snd::SoundSource::Make(*device_);
    if (!source) return nullptr;
    auto voice = std::make_unique<Voice>(std::move(source), false);
    const auto handle = reinterpret_cast<HQVSound2D>(voice.get());
    voices2D_.emplace(handle, std::move(voice));
    return handle;
}

void CSoundSys::Release2DVoice(HQVSound2D voice) { voices2D_.erase(voice); }

void CSoundSys::Set3DUserData(HQVSound3D voice, std::uint32_t index, std::uintptr_t value) {
    if (Voice* found = Find3D(voice)) found->SetUserData(index, value);
}

// Zero stands for an unknown voice too, so a caller cannot tell it from a stored zero.
std::uintptr_t CSoundSys::Get3DUserData(HQVSound3D voice, std::uint32_t index) {
    const Voice* found = Find3D(voice);
    return found ? found->UserData(index) : 0;
}

void CSoundSys::Set2DUserData(HQVSound2D voice, std::uint32_t index, std::uintptr_t value) {
    if (Voice* found = Find2D(voice)) found->SetUserData(index, value);
}

std::uintptr_t CSoundSys::Get2DUserData(HQVSound2D voice, std::uint32_t index) {
    const Voice* found = Find2D(voice);
    return found ? found->UserData(index) : 0;
}

void CSoundSys::Stop3DVoice(HQVSound3D voice) {
    if (Voice* found = Find3D(voice)) found->Stop();
}

void CSoundSys::Start3DVoice(HQVSound3D voice) {
    if (Voice* found = Find3D(voice)) found->StartFromBeginning();
}

void CSoundSys::Resume3DVoice(HQVSound3D voice) {
    if (Voice* found = Find3D(voice)) found->Resume();
}

void CSoundSys::Stop2DVoice(HQVSound2D voice) {
    if (Voice* found = Find2D(voice)) found->Stop();
}

// Goes through Voice::Resume, the call behind Resume3DVoice, and not through StartFromBeginning as
// Start3DVoice does.
void CSoundSys::Start2DVoice(HQVSound2D voice) {
    if (Voice* found = Find2D(voice)) found->Resume();
}

// False means either an unknown voice or samples the voice refused. The last argument is ignored,
// as it is in the other load and make calls.
bool CSoundSys::Load3DVoicePcm(HQVSound3D voice, const void* samples, std::uint32_t size, const QVWaveFormat* format,
                               std::int32_t rate, std::int32_t) {
    Voice* found = Find3D(voice);
    return found && found->LoadPcm(samples, size, format, rate);
}

// Takes no format, unlike the PCM call: the voice gets just the image, its size and the rate.
bool CSoundSys::Load3DVoiceFile(HQVSound3D voice, const void* image, std::uint32_t size, std::int32_t rate,
                                std::int32_t) {
    Voice* found = Find3D(voice);
    return found && found->LoadImage(image, size, rate);
}

bool CSoundSys::Load2DVoicePcm(HQVSound2D voice, const void* samples, std::uint32_t size, const QVWaveFormat* format,
                               std::int32_t rate, std::int32_t) {
    Voice* found = Find2D(voice);
    return found && found->LoadPcm(samples, size, format, rate);
}

bool CSoundSys::Load2DVoiceFile(HQVSound2D voice, const void* image, std::uint32_t size, std::int32_t rate,
                                std::int32_t) {
    Voice* found = Find2D(voice);
    return found && found->LoadImage(image, size, rate);
}

void CSoundSys::Set3DVoiceVolume(HQVSound3D voice, std::int32_t volume, std::int32_t sendVolume) {
    if (Voice* found = Find3D(voice)) found->SetVolumes(volume, sendVolume);
}

void CSoundSys::Set2DVoiceVolume(HQVSound2D voice, std::int32_t volume, std::int32_t sendVolume) {
    if (Voice* found = Find2D(voice)) found->SetVolumes(volume, sendVolume);
}

void CSoundSys::Set2DVoicePan(HQVSound2D voice, std::int32_t pan) {
    if (Voice* found = Find2D(voice)) found->SetPan(pan);
}

// Only stores the three values in the voice, in the order send, time, mix; nothing is sent to the
// source from here.
void CSoundSys::Set2DVoiceReverb(HQVSound2D voice, float send, float time, float mix) {
    if (Voice* found = Find2D(voice)) {
        found->reverb[0] = send;
        found->reverb[1] = time;
        found->reverb[2] = mix;
    }
}

// An unknown or released voice reports the same status as an unknown stream, so polling a stale
// handle is harmless.
std::uint32_t CSoundSys::Get3DVoiceStatus(HQVSound3D voice) {
    const Voice* found = Find3D(voice);
    return found ? found->Status() : kQVSoundStatusNone;
}

std::uint32_t CSoundSys::Get2DVoiceStatus(HQVSound2D voice) {
    const Voice* found = Find2D(voice);
    return found ? found->Status() : kQVSoundStatusNone;
}

void CSoundSys::Set3DVoiceOffset(HQVSound3D voice, std::int32_t ms) {
    if (Voice* found = Find3D(voice)) found->SetOffsetMs(ms);
}

void CSoundSys::Set2DVoiceOffset(HQVSound2D voice, std::int32_t ms) {
    if (Voice* found = Find2D(voice)) found->SetOffsetMs(ms);
}

void CSoundSys::Set3DVoiceDistances(HQVSound3D voice, float outer, float inner) {
    // The engine does the falloff; the distances are kept only.
    if (Voice* found = Find3D(voice)) {
        found->outerRadius = outer;
        found->innerRadius = inner;
    }
}

// The bounds are byte positions and go to the voice as they come; the trailing bool has no effect.
void CSoundSys::Set3DVoiceLoopBlock(HQVSound3D voice, std::int32_t startByte, std::int32_t endByte, bool) {
    if (Voice* found = Find3D(voice)) found->SetLoopBlock(startByte, endByte);
}

void CSoundSys::Set2DVoiceLoopBlock(HQVSound2D voice, std::int32_t startByte, std::int32_t endByte, bool) {
    if (Voice* found = Find2D(voice)) found->SetLoopBlock(startByte, endByte);
}

void CSoundSys::Set3DVoiceLoop(HQVSound3D voice, bool on) {
    if (Voice* found = Find3D(voice)) found->SetLoop(on);
}

void CSoundSys::Set2DVoiceLoop(HQVSound2D voice, bool on) {
    if (Voice* found = Find2D(voice)) found->SetLoop(on);
}

void CSoundSys::Set3DVoiceObstruction(HQVSound3D voice, float obstruction) {
    if (Voice* found = Find3D(voice)) found->SetObstruction(obstruction);
}

// An unknown voice reads as not obstructed at all.
float CSoundSys::Get3DVoiceObstruction(HQVSound3D voice) {
    const Voice* found = Find3D(voice);
    return found ? found->Obstruction() : 0.0f;
}

void CSoundSys::Set3DVoiceOcclusion(HQVSound3D voice, float occlusion, float obstruction) {
    if (Voice* found = Find3D(voice)) {
        found->SetOcclusion(occlusion, obstruction);
    }
}

// Both values are only kept in the voice, in the order given.
void CSoundSys::Set3DVoiceExclusion(HQVSound3D voice, float first, float second) {
    if (Voice* found = Find3D(voice)) {
        found->exclusion[0] = first;
        found->exclusion[1] = second;
    }
}

void CSoundSys::Set3DVoiceAirAbsorption(HQVSound3D voice, float level) {
    if (Voice* found = Find3D(voice)) found->SetAirAbsorption(level);
}

void CSoundSys::Set3DVoiceRate(HQVSound3D voice, std::int32_t rate) {
    if (Voice* found = Find3D(voice)) found->SetRate(rate);
}

void CSoundSys::Set2DVoiceRate(HQVSound2D voice, std::int32_t rate) {
    if (Voice* found = Find2D(voice)) found->SetRate(rate);
}

// Stored in the voice and not acted on here.
void CSoundSys::Set3DVoiceValue(HQVSound3D voice, std::int32_t value) {
    if (Voice* found = Find3D(voice)) found->value = value;
}

void CSoundSys::Set2DVoiceValue(HQVSound2D voice, std::int32_t value) {
    if (Voice* found = Find2D(voice)) found->value = value;
}

void CSoundSys::Set3DVoiceEffectsLevel(HQVSound3D voice, std::int32_t level) {
    if (Voice* found = Find3D(voice)) found->SetEffectsLevel(level);
}

// Makes a buffer, binds it to the voice at once and registers it so that Bind can share it with
// further voices. The caller's handle is cleared before the other checks, so after a failure it
// reads null and not a leftover value.
bool CSoundSys::MakeBuffer(Voice* voice, HQVSoundBuffer* buffer, const void* samples, std::uint32_t size,
                           const QVWaveFormat* format, std::int32_t rate) {
    if (!buffer) return false;
    *buffer = nullptr;
    // An unknown voice fails before the samples are looked at, so no buffer is left without a
    // first user.
    if (!voice) return false;
    auto made = VoiceBuffer::Make(PcmFormatOf(format), samples, size, 0, true);
    if (!made) return false;
    const auto handle = reinterpret_cast<HQVSoundBuffer>(made.get());
    // Binding has to come before the move into the map, which leaves made empty.
    voice->Bind(made, rate);
    buffers_.emplace(handle, std::move(made));
    *buffer = handle;
    return true;
}

// Both handles must be known; otherwise the voice keeps what it was bound to. The map keeps its
// own reference, so one buffer can serve several voices, each at its own rate.
void CSoundSys::Bind(Voice* voice, HQVSoundBuffer buffer, std::int32_t rate) {
    const auto found = buffers_.find(buffer);
    if (voice && found != buffers_.end()) voice->Bind(found->second, rate);
}

bool CSoundSys::Make2DBuffer(HQVSound2D voice, HQVSoundBuffer* buffer, const void* samples, std::uint32_t size,
                             const QVWaveFormat* format, std::int32_t rate, std::int32_t) {
    // An unknown voice arrives as null and is turned down by MakeBuffer, after it has cleared the
    // caller's handle.
    return MakeBuffer(Find2D(voice), buffer, samples, size, format, rate);
}

bool CSoundSys::Make3DBuffer(HQVSound3D voice, HQVSoundBuffer* buffer, const void* samples, std::uint32_t size,
                             const QVWaveFormat* format, std::int32_t rate, std::int32_t) {
    return MakeBuffer(Find3D(voice), buffer, samples, size, format, rate);
}

void CSoundSys::Bind2DBuffer(HQVSound2D voice, HQVSoundBuffer buffer, std::int32_t rate) {
    Bind(Find2D(voice), buffer, rate);
}

void CSoundSys::Bind3DBuffer(HQVSound3D voice, HQVSoundBuffer buffer, std::int32_t rate) {
    Bind(Find3D(voice), buffer, rate);
}

// Several voices can share the buffer, so both maps are walked in full and each voice is offered
// the buffer to let go of. Freeing an unknown or already freed handle does nothing.
void CSoundSys::FreeBuffer(HQVSoundBuffer buffer) {
    const auto found = buffers_.find(buffer);
    if (found == buffers_.end()) return;
    // A voice still playing it goes quiet: the buffer goes now.
    for (auto& [handle, voice] : voices2D_) voice->Unbind(found->second.get());
    for (auto& [handle, voice] : voices3D_) voice->Unbind(found->second.get());
    // Comes last because the loops above still read the buffer's address through this entry.
    buffers_.erase(found);
}

}  // namespace snddrv
