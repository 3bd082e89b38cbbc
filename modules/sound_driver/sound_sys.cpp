/*
 * Opens and closes the output, keeps the driver's time, holds the listener and the reverbs, and
 * decodes compressed sounds into images for the engine. Startup has to come before OpenOutput,
 * which makes the device, then the reverbs, then starts the feeder; CloseOutput takes down what
 * lives on the device before the device itself. Filter settings are kept in members apart from the
 * device, so they can be set before an output opens and outlast it. The listener and output
 * handles are addresses of members, and calls check a handle by comparing it with them.
 */
#include "modules/sound_driver/sound_sys.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "modules/sound_driver/driver_clock.h"
#include "modules/sound_driver/driver_memory.h"
#include "modules/sound_driver/ima_adpcm.h"
#include "modules/sound_driver/pcm_image.h"
#include "modules/sound_driver/reverb_mapping.h"
#include "modules/sound_driver/test_hooks.h"
#include "modules/sound_driver/wave_layout.h"

namespace snddrv {
namespace {

constexpr std::uint32_t kMinRate = 8000;
constexpr std::uint32_t kMaxRate = 192000;
constexpr const char* kFilePrefix = "file:";

// Copies the parameters into the caller's own storage and points the copy there, so the engine's
// block need not outlive the call. A null state leaves a default one behind.
void CopyFilter(const QVSoundFilterState* from, QVSoundFilterState* to, QVSoundReverbParams* params) {
    *to = QVSoundFilterState{};
    if (!from) return;
    to->active = from->active;
    to->index = from->index;
    if (from->filter) {
        *params = *from->filter;
        to->filter = params;
    }
}

// A true result also promises a non-null filter pointer, which CommitListener and Set3DVoiceFilter
// rely on when they read through it.
bool IsOn(const QVSoundFilterState& state) { return state.active && state.index == 0 && state.filter; }

// Fills the outputs the caller gave.
void Answer(const QVVector& vector, float* x, float* y, float* z) {
    if (x) *x = vector.x;
    if (y) *y = vector.y;
    if (z) *z = vector.z;
}

// Looks at the text from the last dot on, so "a.MP3" and ".mp3" match, while "mp3" without a dot
// and "a.mp3.bak" do not.
bool HintIsMp3(const char* hint) {
    if (!hint) return false;
    const char* const dot = std::strrchr(hint, '.');
    const char* const extension = dot ? dot : hint;
    return std::strlen(extension) == 4 && extension[0] == '.' && (extension[1] | 0x20) == 'm' &&
           (extension[2] | 0x20) == 'p' && extension[3] == '3';
}

}  // namespace

// A setting that is null, empty, unknown or a bare "file:" falls back to the default device.
// "file:out.wav" gives file mode with the path "out.wav".
OutputChoice ChooseOutput(const char* setting) {
    OutputChoice choice;
    if (!setting || !*setting) return choice;
    if (std::strcmp(setting, "loopback") == 0) {
        choice.mode = snd::OutputMode::Loopback;
    } else if (std::strncmp(setting, kFilePrefix, std::strlen(kFilePrefix)) == 0 &&
               setting[std::strlen(kFilePrefix)] != '\0') {
        choice.mode = snd::OutputMode::File;
        choice.filePath = setting + std::strlen(kFilePrefix);
    }
    return choice;
}

CSoundSys::CSoundSys() = default;

CSoundSys::~CSoundSys() { CloseEverything(); }

bool CSoundSys::Init() { return true; }

// The object deletes itself, so it must have come from new, as in SoundSysMake, and the pointer is
// dead after the call.
void CSoundSys::Release() { delete this; }

std::int32_t CSoundSys::Startup() {
    started_ = true;
    return 0;
}

void CSoundSys::Shutdown() {
    CloseEverything();
    started_ = false;
}

// Both Shutdown and the destructor come through here, so it has to stand being run twice: the
// second time the tables are empty and there is no device. Unlike CloseOutput it also resets the
// listener and closes the provider.
void CSoundSys::CloseEverything() {
    {
        std::lock_guard<std::mutex> hold(streamsLock_);
        for (auto& [handle, stream] : streams_) stream->Close();
        streams_.clear();
    }
    voices2D_.clear();
    voices3D_.clear();
    buffers_.clear();
    listener_ = Listener{};
    providerOpen_ = false;
    if (device_) CloseOutput(outputHandle_);
}

std::uint32_t CSoundSys::GetTime() {
    // CloseOutput leaves this flag set, so after a loopback output closes, time stands at
    // loopbackBaseMs_ and does not jump to the other clock.
    if (!loopbackClock_) {
        const std::uint32_t now = ClockMs();
        // What the engine did before it read the time is in the file before
        // what it does next.
        if (device_ && device_->Mode() == snd::OutputMode::File) device_->CatchUpFile(now);
        return now;
    }
    std::uint64_t ms = loopbackBaseMs_;
    if (device_ && device_->Mode() == snd::OutputMode::Loopback) {
        // Multiplying first keeps the milliseconds: 480 frames at 48000 Hz give 10, where dividing
        // first would give 0.
        ms += device_->FramesRendered() * 1000 / device_->Rate();
    }
    return static_cast<std::uint32_t>(ms);
}

void CSoundSys::MemFree(void* block) { snddrv::MemFree(block); }

void* CSoundSys::MemAlloc(std::uint32_t size) { return snddrv::MemAlloc(size); }

void CSoundSys::SetListenerFilter(std::uint8_t value, const QVSoundFilterState* state) {
    listenerFilterValue_ = value;
    CopyFilter(state, &listenerFilter_, &listenerReverb_);
    listenerReverbDirty_ = true;
}

void CSoundSys::CommitListener(HQVSound3D) {
    // Without a device the dirty flag stays set, so that a commit after the output opens still
    // loads the filter.
    if (!listenerReverbDirty_ || !device_) return;
    listenerReverbDirty_ = false;
    const std::uint32_t slot = device_->AuxSlot(0);
    if (!listenerEffect_ || !IsOn(listenerFilter_)) {
        snd::LoadEffectSlot(slot, nullptr);
        return;
    }
    listenerEffect_->Set(ReverbOfFilter(*listenerFilter_.filter));
    snd::LoadEffectSlot(slot, listenerEffect_.get());
}

void CSoundSys::MakeReverbs() {
    // Without effect support the effects stay null, which CommitListener and LoadSecondary check
    // for.
    if (!device_ || !device_->Caps().efx) return;
    listenerEffect_ = snd::ReverbEffect::Make();
    for (std::int32_t i = 0; i < 2; ++i) {
        secondary_[i].effect = snd::ReverbEffect::Make();
        // Applies a filter, direction and on state that were set before this output opened.
        LoadSecondary(i);
    }
}

// Has to run while the device still exists, so CloseOutput calls it before it resets device_.
void CSoundSys::FreeReverbs() {
    if (device_) {
        for (std::uint32_t slot = 0; slot < 3; ++slot) snd::LoadEffectSlot(device_->AuxSlot(slot), nullptr);
    }
    listenerEffect_.reset();
    for (SecondaryReverb& reverb : secondary_) reverb.effect.reset();
    // The filter outlasts the output; the flag makes the next commit load it into the new output's
    // slot.
    listenerReverbDirty_ = true;
}

void CSoundSys::LoadSecondary(std::int32_t index) {
    SecondaryReverb& reverb = secondary_[index];
    if (!device_ || !reverb.effect) return;
    // Slot 0 is the listener's, so secondary reverbs 0 and 1 use slots 1 and 2.
    const std::uint32_t slot = device_->AuxSlot(static_cast<std::uint32_t>(index) + 1);
    if (!IsOn(reverb.state)) {
        snd::LoadEffectSlot(slot, nullptr);
        return;
    }
    reverb.properties = ReverbOfFilter(reverb.params);
    const float pan[3] = {reverb.direction.x, reverb.direction.y, reverb.direction.z};
    // The pan is set after the mapping, which builds the properties anew from a preset each time.
    for (int i = 0; i < 3; ++i) reverb.properties.reflectionsPan[i] = reverb.properties.lateReverbPan[i] = pan[i];
    reverb.effect->Set(reverb.properties);
    snd::LoadEffectSlot(slot, reverb.effect.get());
    // A filter can be loaded while its reverb is switched off; the slot then stays silent until
    // EnableSecondaryReverb raises the gain.
    snd::SetEffectSlotGain(slot, reverb.on ? 1.0f : 0.0f);
}

// Returns 0 on success and 1 on failure, with the handle nulled on the failures past the first
// check. One output can be open at a time, and of the format the tag and the rate are what count
// here.
std::int32_t CSoundSys::OpenOutput(HQVSoundOutput* output, void*, std::int32_t, const QVWaveFormat* format) {
    if (!output) return 1;
    *output = nullptr;
    if (!started_ || device_ || !format || format->formatTag != kQVWaveFormatPcm) return 1;
    if (format->samplesPerSec < kMinRate || format->samplesPerSec > kMaxRate) return 1;
    const OutputChoice choice = ChooseOutput(std::getenv(kOutputEnvVar));
    std::string why;
    device_ = snd::SoundDevice::Open(choice.mode, format->samplesPerSec, choice.filePath, &why, &ClockMs);
    if (!device_) return 1;
    // The handle is the address of an empty member: a non-null token to compare with, holding no
    // data.
    outputHandle_ = reinterpret_cast<HQVSoundOutput>(&output_);
    if (choice.mode == snd::OutputMode::Loopback) {
        loopbackClock_ = true;
        // The count belongs to the current output and is compared with its rendered frames, so it
        // starts again with each one.
        renderAskedMs_ = 0;
        SetRenderingDriver(this);
    }
    if (choice.mode == snd::OutputMode::File) CountThread(+1);
    device_->SetBeforeRender([this] { PumpStreams(); });
    MakeReverbs();
    // The feeder starts last, when the render callback and the reverbs are in place.
    StartFeeder();
    *output = outputHandle_;
    return 0;
}

void CSoundSys::CloseOutput(HQVSoundOutput output) {
    if (!IsOutput(output)) return;
    // Streams and voices live on the output's context.
    {
        std::lock_guard<std::mutex> hold(streamsLock_);
        for (auto& [handle, stream] : streams_) stream->Close();
        streams_.clear();
    }
    StopFeeder();
    voices2D_.clear();
    voices3D_.clear();
    buffers_.clear();
    ClearRenderingDriver(this);
    FreeReverbs();
    // Read now because the thread count below still needs the mode after the device is gone.
    const snd::OutputMode mode = device_->Mode();
    // The frame count goes away with the device, so its time is banked first. With 3000 ms banked
    // and 96000 frames rendered at 48000 Hz, the base becomes 5000 and GetTime does not step back.
    if (mode == snd::OutputMode::Loopback) loopbackBaseMs_ += device_->FramesRendered() * 1000 / device_->Rate();
    device_.reset();
    if (mode == snd::OutputMode::File) CountThread(-1);
    outputHandle_ = nullptr;
}

bool CSoundSys::PauseOutput(HQVSoundOutput output) { return IsOutput(output) && device_->Pause(); }

bool CSoundSys::ResumeOutput(HQVSoundOutput output) { return IsOutput(output) && device_->Resume(); }

bool CSoundSys::HasEAX() { return device_ && device_->Caps().efx; }

// Three sends are needed because a voice uses send 0 for the listener's reverb and sends 1 and 2
// for the secondary ones.
bool CSoundSys::HasSecondaryReverbs() { return device_ && device_->Caps().efx && device_->Caps().sends >= 3; }

void CSoundSys::Set3DVoiceFilter(HQVSound3D voice, const QVSoundFilterState* state) {
    Voice* const found = Find3D(voice);
    if (!found) return;
    // Only the pointer is the engine's; what it points at is read now.
    found->filter = state ? *state : QVSoundFilterState{};
    found->filter.filter = nullptr;
    const bool on = state && IsOn(*state);
    found->RouteSend(0, on && device_ ? device_->AuxSlot(0) : 0);
    // Turning the filter off puts the dry path back to full gain, undoing an earlier "Direct"
    // level.
    found->SetDirectGain(on ? DirectGainOfFilter(*state->filter) : 1.0f);
}

void CSoundSys::SetSecondaryReverbFilter(std::int32_t index, std::int32_t, const QVSoundFilterState* state) {
    if (index < 0 || index > 1) return;
    CopyFilter(state, &secondary_[index].state, &secondary_[index].params);
    LoadSecondary(index);
}

void CSoundSys::SetSecondaryReverbDirection(std::int32_t index, const QVVector* direction) {
    if (index < 0 || index > 1 || !direction) return;
    // An infinite or NaN direction is refused as a whole and the previous one stays in force.
    if (!std::isfinite(direction->x) || !std::isfinite(direction->y) || !std::isfinite(direction->z)) return;
    secondary_[index].direction = *direction;
    LoadSecondary(index);
}

void CSoundSys::EnableSecondaryReverb(std::int32_t index, bool on) {
    if (index < 0 || index > 1) return;
    // The flag is kept as well as the gain, because LoadSecondary sets the gain again from it
    // whenever a filter or direction changes.
    secondary_[index].on = on;
    if (device_) snd::SetEffectSlotGain(device_->AuxSlot(static_cast<std::uint32_t>(index) + 1), on ? 1.0f : 0.0f);
}

void CSoundSys::RouteToSecondaryReverb(HQVSound3D voice, std::int32_t index, std::int32_t) {
    Voice* const found = Find3D(voice);
    if (!found) return;
    found->secondaryReverb = index;
    // Both sends are set each time, so a voice feeds at most one secondary reverb. Index 1 cuts
    // send 1 and connects send 2; an index outside 0 and 1, such as -1, cuts both.
    for (std::int32_t i = 0; i < 2; ++i) {
        const std::uint32_t send = static_cast<std::uint32_t>(i) + 1;
        found->RouteSend(send, i == index && device_ ? device_->AuxSlot(send) : 0);
    }
}

bool CSoundSys::OpenProvider(QVSoundProviderId provider) {
    if (provider != kProviderId) return false;
    providerOpen_ = true;
    return true;
}

void CSoundSys::CloseProvider(QVSoundProviderId provider) {
    if (provider != kProviderId) return;
    providerOpen_ = false;
    voices3D_.clear();
    // The listener's position and orientation survive this, whereas CloseListener puts them back
    // to their defaults.
    listener_.open = false;
}

void CSoundSys::GetProviderVoiceCount(QVSoundProviderId provider, void*, std::int32_t* count) {
    if (!count) return;
    *count = 0;
    if (provider != kProviderId) return;
    std::uint32_t voices = kMax3DVoices;
    if (device_) {
        const std::uint32_t sources = device_->Caps().sources;
        // Each voice is counted as two sources, after the streams' share is set aside: 64 sources
        // give (64 - 8) / 2 = 28 voices, and 256 give 124, cut to 64. The comparison keeps the
        // unsigned subtraction from wrapping when there are 8 sources or fewer.
        voices = std::min(voices, sources > kStreamSources ? (sources - kStreamSources) / 2 : 0);
    }
    *count = static_cast<std::int32_t>(voices);
}

bool CSoundSys::EnumerateProviders(QVSoundEnumState* state, QVSoundProviderId* provider, const char** name) {
    // The cursor must start at 0; the first call moves it to 1, so the second call ends the
    // enumeration.
    if (!state || state->cursor != 0) return false;
    state->cursor = 1;
    if (provider) *provider = kProviderId;
    if (name) *name = kProviderName;
    return true;
}

// There is a single listener, so opening it again gives the same handle and keeps its settings.
HQVSound3D CSoundSys::OpenListener(QVSoundProviderId provider) {
    if (provider != kProviderId || !providerOpen_) return nullptr;
    listener_.open = true;
    return ListenerHandle();
}

void CSoundSys::CloseListener(HQVSound3D listener) {
    if (listener == ListenerHandle()) listener_ = Listener{};
}

void CSoundSys::SetListenerValue(HQVSound3D listener, std::uint32_t value) {
    if (listener == ListenerHandle()) listener_.value = value;
}

void CSoundSys::SetPosition(HQVSound3D object, float x, float y, float z) {
    // The mixer's listener stays at the origin: voices come relative to it.
    if (object == ListenerHandle()) {
        listener_.position = {x, y, z};
    } else if (Voice* voice = Find3D(object)) {
        voice->SetPosition({x, y, z});
    }
}

void CSoundSys::SetVelocity(HQVSound3D object, float x, float y, float z) {
    if (object == ListenerHandle()) {
        listener_.velocity = {x, y, z};
        // Unlike the position, the listener's velocity does go to the mixer, which needs it for
        // Doppler.
        if (device_) snd::SetListenerVelocity(x, y, z);
    } else if (Voice* voice = Find3D(object)) {
        voice->SetVelocity({x, y, z});
    }
}

void CSoundSys::SetOrientation(HQVSound3D listener, float forwardX, float forwardY, float forwardZ, float upX,
                               float upY, float upZ) {
    if (listener != ListenerHandle()) return;
    listener_.forward = {forwardX, forwardY, forwardZ};
    listener_.up = {upX, upY, upZ};
    if (device_) snd::SetListenerOrientation(forwardX, forwardY, forwardZ, upX, upY, upZ);
}

void CSoundSys::GetPosition(HQVSound3D object, float* x, float* y, float* z) {
    const Voice* const voice = Find3D(object);
    const bool listener = object == ListenerHandle();
    Answer(listener ? listener_.position : voice ? voice->Position() : QVVector{}, x, y, z);
}

void CSoundSys::GetVelocity(HQVSound3D object, float* x, float* y, float* z) {
    const Voice* const voice = Find3D(object);
    const bool listener = object == ListenerHandle();
    Answer(listener ? listener_.velocity : voice ? voice->Velocity() : QVVector{}, x, y, z);
}

void CSoundSys::GetOrientation(HQVSound3D listener, float* forwardX, float* forwardY, float* forwardZ, float* upX,
                               float* upY, float* upZ) {
    // A handle that is not the listener's gets the default orientation: forward along +z, up along
    // +y.
    const Listener answer = listener == ListenerHandle() ? listener_ : Listener{};
    Answer(answer.forward, forwardX, forwardY, forwardZ);
    Answer(answer.up, upX, upY, upZ);
}

// On success the image is a new block of driver memory that passes to the caller. Past the first
// check, each failure leaves a null image and a size of 0.
bool CSoundSys::DecodeImaAdpcm(const QVSoundSampleDesc* desc, void** image, std::uint32_t* size) {
    if (!image || !size) return false;
    *image = nullptr;
    *size = 0;
    if (!desc || desc->formatTag != kQVWaveFormatImaAdpcm || desc->bitsPerSample != 4 || !desc->samples) return false;
    if (desc->samplesPerSec == 0 || desc->samplesPerSec > kMaxRate) return false;
    const std::uint64_t frames = desc->sampleFrames
                                     ? desc->sampleFrames
                                     : ImaFramesInData(desc->dataSize, desc->blockAlign, desc->channels);
    std::vector<std::int16_t> samples;
    if (!ImaDecode(static_cast<const std::uint8_t*>(desc->samples), desc->dataSize, desc->channels, desc->blockAlign,
                   static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, 0xFFFFFFFFu)), &samples)) {
        return false;
    }
    const std::vector<std::uint8_t> bytes = SampleBytes(samples);
    const snd::PcmFormat format{desc->channels, 16, desc->samplesPerSec};
    *image = MakePcmImage(format, bytes.data(), bytes.size(), size);
    return *image != nullptr;
}

bool CSoundSys::DecodeFile(const void* data, std::uint32_t dataSize, const char* hint, void** image,
                           std::uint32_t* size, void*) {
    if (!image || !size) return false;
    *image = nullptr;
    *size = 0;
    std::size_t bytes = dataSize;
    // A size of 0 means the caller does not know it; the length is then looked up from the
    // driver's own record of the block, and the call fails if there is none.
    if (!data || !HintIsMp3(hint) || (bytes == 0 && !MemBlockSize(data, &bytes))) return false;
    const auto* first = static_cast<const std::uint8_t*>(data);
    // A RIFF/WAVE file brings its frames in its data chunk; bare frames come as they are.
    if (bytes >= 4 && std::memcmp(first, "RIFF", 4) == 0) {
        const MemorySource source(data, bytes);
        WaveLayout layout;
        // The hint alone is not enough: a RIFF file whose data is not MPEG layer 3 is refused,
        // even when it is named ".mp3".
        if (ReadWaveLayout(source, &layout) != WaveError::None ||
            layout.format.formatTag != kQVWaveFormatMpegLayer3) {
            return false;
        }
        first += layout.dataOffset;
        bytes = layout.dataSize;
    }
    DecodedPcm pcm;
    if (!DecodeMp3(first, bytes, &pcm)) return false;
    *image = MakePcmImage(pcm.format, pcm.bytes.data(), pcm.bytes.size(), size);
    return *image != nullptr;
}

std::uint32_t CSoundSys::RenderLoopback(std::uint32_t ms, std::int16_t* out, std::uint32_t capacityFrames) {
    if (!device_ || device_->Mode() != snd::OutputMode::Loopback || !out) return 0;
    // Whole milliseconds asked for, so that the rendered time never drifts
    // from what the tests add up.
    renderAskedMs_ += ms;
    // Working from the running total keeps the fractions: at 44100 Hz ten calls of 1 ms add up to
    // 441 frames, where rounding each call down would give 440.
    const std::uint64_t due = renderAskedMs_ * device_->Rate() / 1000;
    const std::uint64_t have = device_->FramesRendered();
    // Frames that do not fit the buffer stay due. At 48000 Hz, 10 ms with room for 300 frames
    // renders 300 of 480, and the next 10 ms then asks for 660.
    const auto frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(due > have ? due - have : 0, capacityFrames));
    return device_->Render(out, frames);
}

}  // namespace snddrv
