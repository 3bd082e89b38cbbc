/*
 * Plays one buffer of samples through a mixer source and keeps the engine's settings, so that they
 * carry over to the next buffer. LoadPcm, LoadImage and Bind first detach the source, then pass
 * the new buffer to Take, which attaches it and applies pitch, loop region and looping again. The
 * volume and filter settings meet in ApplyPaths, which hands the source one complete set of gains.
 * The loop region belongs to the buffer and not to the source, so ApplyLoopRegion may swap a
 * shared buffer for a private copy.
 */
#include "modules/sound_driver/voice.h"

#include <algorithm>
#include <cmath>

#include "modules/sound_driver/driver_memory.h"
#include "modules/sound_driver/pcm_image.h"

namespace snddrv {
namespace {

constexpr float kFullVolume = 127.0f;
constexpr std::int32_t kCentrePan = 64;
constexpr float kHalfPi = 1.57079632679f;

float VolumeGain(std::int32_t volume) { return static_cast<float>(std::clamp(volume, 0, 127)) / kFullVolume; }

}  // namespace

std::shared_ptr<VoiceBuffer> VoiceBuffer::Make(const snd::PcmFormat& format, const void* data, std::uint32_t bytes,
                                               std::uint32_t dataBytes, bool shared) {
    auto buffer = std::make_shared<VoiceBuffer>();
    buffer->mixer = snd::SoundBuffer::Make(format, data, bytes);
    if (!buffer->mixer) return nullptr;
    buffer->dataBytes = dataBytes;
    buffer->shared = shared;
    // The bytes are kept up to the frames the mixer buffer holds; ApplyLoopRegion builds a voice's
    // private copy from them.
    if (shared) {
        const auto* const first = static_cast<const std::uint8_t*>(data);
        buffer->bytes.assign(first, first + buffer->mixer->Frames() * format.FrameBytes());
    }
    return buffer;
}

snd::PcmFormat PcmFormatOf(const QVWaveFormat* format) {
    if (!format || format->formatTag != kQVWaveFormatPcm) return {};
    return {format->channels, format->bitsPerSample, format->samplesPerSec};
}

// 2000 millibels are 20 dB, a factor of ten in amplitude: 600 gives 10^-0.3, about 0.5. NaN counts
// as no attenuation, infinity as silence.
float MillibelGain(float millibels) {
    if (std::isnan(millibels)) return 1.0f;
    if (std::isinf(millibels)) return 0.0f;
    return std::pow(10.0f, -std::fabs(millibels) / 2000.0f);
}

Voice::Voice(std::unique_ptr<snd::SoundSource> source, bool is3D) : source_(std::move(source)), is3D_(is3D) {
    // A 2D voice is placed relative to the listener, so the position SetPan gives it holds
    // wherever the listener goes.
    source_->SetRelative(!is3D);
    if (!is3D) SetPan(kCentrePan);
    ApplyPaths();
}

// buffer_ is declared after source_ and so destroyed before it; without this the source would
// still be attached to a buffer already released.
Voice::~Voice() { source_->Attach(nullptr); }

bool Voice::LoadPcm(const void* samples, std::uint32_t size, const QVWaveFormat* format, std::int32_t rate) {
    // The source holds a plain pointer to the mixer buffer, so it is detached before the buffer is
    // released. Doing both before any check is what leaves the voice empty on failure.
    source_->Attach(nullptr);
    buffer_.reset();
    const snd::PcmFormat pcm = PcmFormatOf(format);
    // With 0 as the data size, FrameOfByte takes byte positions as positions in the PCM itself.
    auto buffer = VoiceBuffer::Make(pcm, samples, size, 0, false);
    if (!buffer) return false;
    Take(std::move(buffer), rate);
    return true;
}

bool Voice::LoadImage(const void* image, std::uint32_t size, std::int32_t rate) {
    source_->Attach(nullptr);
    buffer_.reset();
    std::size_t bytes = size;
    // Without a size the image must be a block of the driver's, which bounds it.
    if (!image || (bytes == 0 && !MemBlockSize(image, &bytes))) return false;
    DecodedPcm pcm;
    std::uint32_t dataBytes = 0;
    if (!DecodeWaveImage(image, bytes, &pcm, &dataBytes)) return false;
    // Capped because Make takes a 32-bit size; a plain cast of a larger one would wrap to a small
    // number.
    const auto pcmBytes = static_cast<std::uint32_t>(std::min<std::size_t>(pcm.bytes.size(), 0xFFFFFFFFu));
    auto buffer = VoiceBuffer::Make(pcm.format, pcm.bytes.data(), pcmBytes, dataBytes, false);
    if (!buffer) return false;
    Take(std::move(buffer), rate);
    return true;
}

void Voice::Bind(const std::shared_ptr<VoiceBuffer>& buffer, std::int32_t rate) {
    source_->Attach(nullptr);
    buffer_.reset();
    if (buffer) Take(buffer, rate);
}

void Voice::Unbind(const VoiceBuffer* buffer) {
    // A voice that took a private copy in ApplyLoopRegion no longer matches the shared buffer and
    // keeps its copy.
    if (buffer_.get() != buffer) return;
    source_->Attach(nullptr);
    buffer_.reset();
}

// Needs a buffer with a mixer part, and the old one already detached. buffer_ and rate_ are set
// first because ApplyPitch and ApplyLoopRegion read them; the latter may replace buffer_ and
// attach again.
void Voice::Take(std::shared_ptr<VoiceBuffer> buffer, std::int32_t rate) {
    buffer_ = std::move(buffer);
    rate_ = rate;
    source_->Attach(buffer_->mixer.get());
    ApplyPitch();
    ApplyLoopRegion();
    source_->SetLooping(looping_);
}

void Voice::Stop() { source_->Pause(); }

void Voice::StartFromBeginning() {
    if (!buffer_) return;
    source_->Rewind();
    source_->Play();
}

void Voice::Resume() {
    if (buffer_ && source_->State() != snd::SourceState::Playing) source_->Play();
}

void Voice::SetOffsetMs(std::int32_t ms) {
    if (!buffer_) return;
    const snd::SoundBuffer& mixer = *buffer_->mixer;
    // Computed in 64 bits, as milliseconds times rate soon passes 32. 1500 ms at 22050 Hz is frame
    // 33075.
    std::uint64_t frame = std::uint64_t(std::max(ms, 0)) * mixer.Format().rate / 1000;
    // Past the end a looping voice wraps around the whole buffer (frame 50000 of 44100 becomes
    // 5900), any other goes to its last frame.
    if (frame >= mixer.Frames()) frame = looping_ ? frame % mixer.Frames() : mixer.Frames() - 1;
    source_->SetFrameOffset(static_cast<std::uint32_t>(frame));
}

std::uint32_t Voice::Status() const {
    if (!buffer_) return kQVSoundStatusNone;
    switch (source_->State()) {
    case snd::SourceState::Playing: return kQVSoundStatusPlaying;
    // Stop pauses the source, so paused is what the engine knows as stopped. Whatever is neither
    // playing nor paused counts as done.
    case snd::SourceState::Paused: return kQVSoundStatusStopped;
    default: return kQVSoundStatusDone;
    }
}

void Voice::SetLoopBlock(std::int32_t startByte, std::int32_t endByte) {
    loopStartByte_ = startByte;
    loopEndByte_ = endByte;
    ApplyLoopRegion();
}

void Voice::SetLoop(bool on) {
    // Set before ApplyLoopRegion, which does nothing while looping_ is false. Turning looping off
    // therefore leaves the buffer's region as it was.
    looping_ = on;
    ApplyLoopRegion();
    source_->SetLooping(on);
}

void Voice::SetRate(std::int32_t rate) {
    rate_ = rate;
    ApplyPitch();
}

void Voice::SetVolumes(std::int32_t volume, std::int32_t sendVolume) {
    volume_ = volume;
    sendVolume_ = sendVolume;
    ApplyPaths();
}

void Voice::SetPan(std::int32_t pan) {
    // The frontal half circle, 0 at the left, 128 at the right.
    const float angle = static_cast<float>(std::clamp(pan, 0, 128) - kCentrePan) / kCentrePan * kHalfPi;
    // The point lies on a circle of radius 1, so panning changes the direction but not the
    // distance. Pan 64 is straight ahead at (0, 0, 1); pan 96 is 45 degrees to the right, with x
    // and z both about 0.707.
    source_->SetPosition(std::sin(angle), 0.0f, std::cos(angle));
}

void Voice::SetEffectsLevel(std::int32_t level) {
    effectsLevel_ = level;
    ApplyPaths();
}

void Voice::SetPosition(const QVVector& position) {
    position_ = position;
    // For a 2D voice the position is only stored, because the source's own position carries the
    // pan.
    if (is3D_) source_->SetPosition(position.x, position.y, position.z);
}

void Voice::SetVelocity(const QVVector& velocity) {
    velocity_ = velocity;
    if (is3D_) source_->SetVelocity(velocity.x, velocity.y, velocity.z);
}

void Voice::SetUserData(std::uint32_t index, std::uintptr_t value) {
    if (index < kQVSoundUserDataCount) userData_[index] = value;
}

std::uintptr_t Voice::UserData(std::uint32_t index) const {
    return index < kQVSoundUserDataCount ? userData_[index] : 0;
}

void Voice::ApplyPaths() {
    const float occlusion = MillibelGain(occlusion_);
    const float air = MillibelGain(airAbsorption_);
    snd::PathGains gains;
    gains.direct = VolumeGain(volume_) * occlusion * directGain_;
    // Obstruction dulls the direct path only; the room still answers.
    gains.directHF = MillibelGain(obstruction_) * air;
    // Occlusion weakens the direct path and the send alike. The effects level counts for 3D voices
    // only.
    gains.send = VolumeGain(sendVolume_) * occlusion * (is3D_ ? VolumeGain(effectsLevel_) : 1.0f);
    gains.sendHF = air;
    source_->SetPaths(gains);
}

void Voice::ApplyPitch() {
    if (!buffer_) return;
    const std::uint32_t own = buffer_->mixer->Format().rate;
    // The pitch is the wanted rate over the buffer's own: 44100 for 22050 Hz samples gives 2.0. A
    // rate of 0 or less plays at the data's own speed.
    source_->SetPitch(rate_ > 0 ? static_cast<float>(rate_) / static_cast<float>(own) : 1.0f);
}

// Turns a byte position into a frame, at most the frame count; the caller makes sure there is a
// buffer. With dataBytes it scales in proportion: byte 250 of 1000 in a sound of 4000 frames is
// frame 1000. Otherwise it divides by the frame size: byte 250 of 16-bit stereo is frame 62.
std::uint32_t Voice::FrameOfByte(std::int64_t byte) const {
    const snd::SoundBuffer& mixer = *buffer_->mixer;
    const std::uint64_t at = static_cast<std::uint64_t>(std::max<std::int64_t>(byte, 0));
    const std::uint64_t frame = buffer_->dataBytes ? at * mixer.Frames() / buffer_->dataBytes
                                                   : at / mixer.Format().FrameBytes();
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(frame, mixer.Frames()));
}

void Voice::ApplyLoopRegion() {
    // Without looping the region plays no part; it is set when looping starts.
    if (!buffer_ || !looping_) return;
    const std::uint32_t frames = buffer_->mixer->Frames();
    std::uint32_t start = FrameOfByte(loopStartByte_);
    std::uint32_t end = loopEndByte_ < 0 ? frames : FrameOfByte(loopEndByte_);
    // An empty or reversed block loops the whole sound.
    if (start >= end) {
        start = 0;
        end = frames;
    }
    // Leaving here spares a playing source the interruption below, and a shared buffer whose
    // region already fits is not copied.
    if (buffer_->mixer->LoopStart() == start && buffer_->mixer->LoopEnd() == end) return;
    // State and position are read before the source is detached, to be put back at the end.
    const snd::SourceState state = source_->State();
    const std::uint32_t offset = source_->FrameOffset();
    source_->Attach(nullptr);
    if (buffer_->shared) {
        const snd::PcmFormat format = buffer_->mixer->Format();
        auto own = VoiceBuffer::Make(format, buffer_->bytes.data(), static_cast<std::uint32_t>(buffer_->bytes.size()),
                                     buffer_->dataBytes, false);
        if (own) buffer_ = std::move(own);
    }
    // When the copy could not be made the buffer is still shared; its region stays as it is, since
    // other voices may be playing it.
    if (!buffer_->shared) buffer_->mixer->SetLoopPoints(start, end);
    source_->Attach(buffer_->mixer.get());
    if (state == snd::SourceState::Playing || state == snd::SourceState::Paused) {
        source_->SetFrameOffset(offset);
        source_->Play();
        // The paused state is reached by way of Play, so that Status still answers stopped and
        // Resume goes on from the offset.
        if (state == snd::SourceState::Paused) source_->Pause();
    }
}

}  // namespace snddrv
