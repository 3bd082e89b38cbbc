/*
 * Wraps the library's buffers, sources, filters and listener in objects that own their library
 * names and release them when destroyed. Samples go either into a SoundBuffer given to a source by
 * Attach, or into StreamBuffers that are filled, queued, taken off once played and filled again. A
 * source carries its levels in a direct and a send filter when the device offers effects, else in
 * its plain gain. The library calls act on the current context, so it must stay current while
 * these objects are used.
 */
#include "platform/sound/sound_source.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <algorithm>

#include "platform/sound/sound_device.h"

namespace snd {
namespace {

// Needs a format that passed Valid(): a channel count other than 1 comes out as stereo, and a
// width other than 8 as 16-bit.
ALenum FormatOf(const PcmFormat& format) {
    if (format.channels == 1) return format.bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    return format.bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

// The engine's z runs forward, the library's towards the listener.
constexpr float kZ = -1.0f;

// The library's filter gains run from 0 to 1 and it refuses values outside, so 1.26 goes in as 1.
float Unit(float gain) { return std::clamp(gain, 0.0f, 1.0f); }

// Changes the filter object alone. A source copies a filter's values when it is attached, so the
// caller must attach it again before new gains are heard.
void SetLowPass(ALuint filter, float gain, float gainHF) {
    alFilterf(filter, AL_LOWPASS_GAIN, Unit(gain));
    alFilterf(filter, AL_LOWPASS_GAINHF, Unit(gainHF));
}

}  // namespace

std::unique_ptr<SoundBuffer> SoundBuffer::Make(const PcmFormat& format, const void* data, std::uint32_t bytes) {
    if (!format.Valid() || !data) return nullptr;
    // A trailing partial frame is dropped: 10 bytes of 16-bit stereo, at 4 bytes a frame, give 2
    // frames and 8 bytes copied.
    const std::uint32_t frames = bytes / format.FrameBytes();
    if (frames == 0) return nullptr;
    // Clears an error left by earlier calls, so the checks below see only their own.
    alGetError();
    std::unique_ptr<SoundBuffer> buffer(new SoundBuffer());
    alGenBuffers(1, &buffer->name_);
    if (alGetError() != AL_NO_ERROR) return nullptr;
    alBufferData(buffer->name_, FormatOf(format), data, static_cast<ALsizei>(frames * format.FrameBytes()),
                 static_cast<ALsizei>(format.rate));
    if (alGetError() != AL_NO_ERROR) return nullptr;
    buffer->frames_ = frames;
    // The loop region starts as the whole buffer, as the library assumes for new data.
    buffer->loopEnd_ = frames;
    buffer->format_ = format;
    return buffer;
}

SoundBuffer::~SoundBuffer() {
    if (name_) alDeleteBuffers(1, &name_);
}

bool SoundBuffer::SetLoopPoints(std::uint32_t start, std::uint32_t end) {
    if (start >= end || end > frames_) return false;
    if (start == loopStart_ && end == loopEnd_) return true;
    alGetError();
    const ALint points[2] = {static_cast<ALint>(start), static_cast<ALint>(end)};
    // The library refuses loop points on a buffer attached to a source. The stored region then
    // stays unchanged, in step with what the library still uses.
    alBufferiv(name_, AL_LOOP_POINTS_SOFT, points);
    if (alGetError() != AL_NO_ERROR) return false;
    loopStart_ = start;
    loopEnd_ = end;
    return true;
}

std::unique_ptr<SoundSource> SoundSource::Make(const SoundDevice& device) {
    alGetError();
    std::unique_ptr<SoundSource> source(new SoundSource());
    alGenSources(1, &source->name_);
    if (alGetError() != AL_NO_ERROR) {
        source->name_ = 0;
        return nullptr;
    }
    source->efx_ = device.Caps().efx;
    if (source->efx_) {
        alGenFilters(1, &source->directFilter_);
        alGenFilters(1, &source->sendFilter_);
        alFilteri(source->directFilter_, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
        alFilteri(source->sendFilter_, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
        // Bounds the later indexes into auxSlots_, so it may not pass the array's size whatever
        // the device reports. Without effects it stays 0.
        source->sends_ = std::min(device.Caps().sends, kMaxSends);
        // One check covers both filters; on failure the destructor releases what was created.
        if (alGetError() != AL_NO_ERROR) return nullptr;
    }
    source->SetPaths(PathGains{});
    return source;
}

SoundSource::~SoundSource() {
    if (name_) {
        alSourceStop(name_);
        alSourcei(name_, AL_BUFFER, 0);
        alDeleteSources(1, &name_);
    }
    if (directFilter_) alDeleteFilters(1, &directFilter_);
    if (sendFilter_) alDeleteFilters(1, &sendFilter_);
}

void SoundSource::SetRelative(bool relative) { alSourcei(name_, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE); }

void SoundSource::SetPosition(float x, float y, float z) { alSource3f(name_, AL_POSITION, x, y, z * kZ); }

void SoundSource::SetVelocity(float x, float y, float z) { alSource3f(name_, AL_VELOCITY, x, y, z * kZ); }

void SoundSource::SetPitch(float pitch) {
    // Zero, negative and NaN pitches are ignored and the last one set stays.
    if (pitch > 0.0f) alSourcef(name_, AL_PITCH, pitch);
}

void SoundSource::SetLooping(bool looping) { alSourcei(name_, AL_LOOPING, looping ? AL_TRUE : AL_FALSE); }

// Compares the gains with the last ones and passes on just the path that differs; the first call,
// made by Make, treats both as changed. Without effects only the direct gain is heard, and the
// others are merely stored.
void SoundSource::SetPaths(const PathGains& gains) {
    const bool first = !pathsSet_;
    const bool direct = first || gains.direct != paths_.direct || gains.directHF != paths_.directHF;
    const bool send = first || gains.send != paths_.send || gains.sendHF != paths_.sendHF;
    paths_ = gains;
    pathsSet_ = true;
    if (!efx_) {
        if (direct) alSourcef(name_, AL_GAIN, Unit(gains.direct));
        return;
    }
    // The source gain stays 1: both paths carry their own level.
    if (first) alSourcef(name_, AL_GAIN, 1.0f);
    if (direct) {
        SetLowPass(directFilter_, gains.direct, gains.directHF);
        alSourcei(name_, AL_DIRECT_FILTER, static_cast<ALint>(directFilter_));
    }
    if (!send) return;
    SetLowPass(sendFilter_, gains.send, gains.sendHF);
    // Every routed send takes the filter as it is now; they share its gains.
    // A send routed later takes it then.
    for (std::uint32_t i = 0; i < sends_; ++i) {
        // The first pass also sets up the sends that have no slot yet.
        if (!first && auxSlots_[i] == 0) continue;
        alSource3i(name_, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(auxSlots_[i]), static_cast<ALint>(i),
                   static_cast<ALint>(sendFilter_));
    }
}

void SoundSource::SetSend(std::uint32_t send, std::uint32_t slot) {
    // Without effects sends_ is 0 and nothing is routed; repeating the same slot costs no library
    // call.
    if (!efx_ || send >= sends_ || auxSlots_[send] == slot) return;
    auxSlots_[send] = slot;
    alSource3i(name_, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(slot), static_cast<ALint>(send),
               static_cast<ALint>(sendFilter_));
}

// The buffer of a playing or paused source cannot be changed, hence the stop first. The rewind
// then turns Stopped into Initial, so State() does not report a sound as ended before it has
// begun.
void SoundSource::Attach(const SoundBuffer* buffer) {
    alSourceStop(name_);
    alSourcei(name_, AL_BUFFER, buffer ? static_cast<ALint>(buffer->Name()) : 0);
    alSourceRewind(name_);
}

void SoundSource::Play() { alSourcePlay(name_); }
void SoundSource::Pause() { alSourcePause(name_); }
void SoundSource::Rewind() { alSourceRewind(name_); }

void SoundSource::SetFrameOffset(std::uint32_t frame) {
    // Clamped to the largest ALint, since 0x80000000 would turn negative in the cast.
    alSourcei(name_, AL_SAMPLE_OFFSET, static_cast<ALint>(std::min<std::uint32_t>(frame, 0x7FFFFFFF)));
}

std::uint32_t SoundSource::FrameOffset() const {
    ALint offset = 0;
    alGetSourcei(name_, AL_SAMPLE_OFFSET, &offset);
    return static_cast<std::uint32_t>(std::max(0, offset));
}

SourceState SoundSource::State() const {
    ALint state = AL_INITIAL;
    alGetSourcei(name_, AL_SOURCE_STATE, &state);
    switch (state) {
    case AL_PLAYING: return SourceState::Playing;
    case AL_PAUSED: return SourceState::Paused;
    case AL_STOPPED: return SourceState::Stopped;
    default: return SourceState::Initial;
    }
}

// The library does not queue onto a source holding a buffer from Attach; Attach(nullptr) or
// ClearQueue makes it ready for streaming.
void SoundSource::Queue(std::uint32_t buffer) {
    const ALuint name = buffer;
    alSourceQueueBuffers(name_, 1, &name);
}

// Takes off one buffer a call, the oldest; repeat until 0 to recover several.
std::uint32_t SoundSource::UnqueuePlayed() {
    ALint played = 0;
    alGetSourcei(name_, AL_BUFFERS_PROCESSED, &played);
    if (played <= 0) return 0;
    ALuint name = 0;
    alSourceUnqueueBuffers(name_, 1, &name);
    return name;
}

// Counts played buffers that have not been taken off yet as well as those waiting.
std::uint32_t SoundSource::Queued() const {
    ALint queued = 0;
    alGetSourcei(name_, AL_BUFFERS_QUEUED, &queued);
    return static_cast<std::uint32_t>(std::max(0, queued));
}

void SoundSource::ClearQueue() {
    alSourceStop(name_);
    // Buffer 0 empties the whole queue, played or not, which the library allows only once the
    // source is stopped. The names remain valid for refilling.
    alSourcei(name_, AL_BUFFER, 0);
    alSourceRewind(name_);
}

std::unique_ptr<StreamBuffers> StreamBuffers::Make(std::uint32_t count) {
    if (count == 0 || count > kMax) return nullptr;
    alGetError();
    std::unique_ptr<StreamBuffers> buffers(new StreamBuffers());
    alGenBuffers(static_cast<ALsizei>(count), buffers->names_);
    if (alGetError() != AL_NO_ERROR) return nullptr;
    // Set last, so that after a failed alGenBuffers the destructor sees 0 and deletes nothing.
    buffers->count_ = count;
    return buffers;
}

StreamBuffers::~StreamBuffers() {
    if (count_) alDeleteBuffers(static_cast<ALsizei>(count_), names_);
}

// The buffer must be off any queue, for instance just returned by UnqueuePlayed, because the
// library refuses new data for one in use.
bool StreamBuffers::Fill(std::uint32_t name, const PcmFormat& format, const void* data, std::uint32_t bytes) {
    if (!format.Valid() || !data) return false;
    const std::uint32_t whole = bytes / format.FrameBytes() * format.FrameBytes();
    if (whole == 0) return false;
    alGetError();
    alBufferData(name, FormatOf(format), data, static_cast<ALsizei>(whole), static_cast<ALsizei>(format.rate));
    return alGetError() == AL_NO_ERROR;
}

void SetListenerOrientation(float forwardX, float forwardY, float forwardZ, float upX, float upY, float upZ) {
    // Both vectors flip z, so the engine's forward (0, 0, 1) becomes the library's (0, 0, -1).
    const ALfloat orientation[6] = {forwardX, forwardY, forwardZ * kZ, upX, upY, upZ * kZ};
    alListenerfv(AL_ORIENTATION, orientation);
}

void SetListenerVelocity(float x, float y, float z) { alListener3f(AL_VELOCITY, x, y, z * kZ); }

}  // namespace snd
