/*
 * Plays a file by keeping a source's queue of four buffers topped up. Data goes from the reader
 * through scratch_ into a free buffer and on to the source; Pump takes played buffers back into
 * free_ and fills them again. Starting, seeking while playing and the first unpause all go through
 * Restart, which drops the queue and builds a new one. The public calls take lock_, which is not
 * recursive, so the private helpers rely on it being held already. Close releases the reader,
 * source and buffers, which is why closed_ is tested before they are used.
 */
#include "modules/sound_driver/stream.h"

#include <algorithm>
#include <cmath>

#include "modules/sound_driver/voice.h"

namespace snddrv {
namespace {

constexpr std::uint32_t kBuffers = 4;
// Each buffer holds a tenth of a second.
constexpr std::uint32_t kBuffersPerSecond = 10;
constexpr float kHalfPi = 1.57079632679f;

}  // namespace

// The half-built stream is still private to this call, so ApplyPan runs without the lock. On an
// early return the destructor calls Close, which copes with a missing source.
std::unique_ptr<Stream> Stream::Open(const char* path, std::uint32_t offset, const snd::SoundDevice& device) {
    std::unique_ptr<Stream> stream(new Stream());
    stream->reader_ = StreamReader::Open(path, offset);
    if (!stream->reader_) return nullptr;
    stream->source_ = snd::SoundSource::Make(device);
    stream->buffers_ = snd::StreamBuffers::Make(kBuffers);
    if (!stream->source_ || !stream->buffers_) return nullptr;
    // Makes the position count from the listener, so the pan set by ApplyPan holds wherever the
    // listener goes.
    stream->source_->SetRelative(true);
    // At 44100 Hz a buffer takes 4410 frames. The minimum of 1 keeps a rate below 10 from giving
    // empty buffers.
    stream->bufferFrames_ = std::max<std::uint32_t>(1, stream->reader_->Format().rate / kBuffersPerSecond);
    for (std::uint32_t i = 0; i < kBuffers; ++i) stream->free_.push_back(stream->buffers_->Name(i));
    stream->ApplyPan(64);
    return stream;
}

Stream::~Stream() { Close(); }

void Stream::Close() {
    std::lock_guard<std::mutex> hold(lock_);
    if (closed_) return;
    closed_ = true;
    // The queue is emptied first so the source no longer holds the buffers when they are released.
    if (source_) source_->ClearQueue();
    source_.reset();
    buffers_.reset();
    reader_.reset();
}

void Stream::FillAndQueue() {
    while (!free_.empty() && !ended_) {
        scratch_.clear();
        std::uint32_t frames = 0;
        // Guards against an endless loop: when the read right after a rewind also gives nothing,
        // the file has no frames to repeat and the stream ends.
        bool rewound = false;
        while (frames < bufferFrames_) {
            // With 1000 frames left before the loop point and 4410 wanted, this reads 1000, then
            // 0, and after the rewind asks for the other 3410.
            const std::uint32_t got = reader_->Read(bufferFrames_ - frames, &scratch_);
            if (got > 0) {
                frames += got;
                rewound = false;
                continue;
            }
            // A looping stream goes on with its first frame, in the same buffer.
            if (!looping_ || rewound) {
                ended_ = true;
                break;
            }
            reader_->Rewind();
            rewound = true;
        }
        if (frames == 0) break;
        const std::uint32_t name = free_.back();
        if (!buffers_->Fill(name, reader_->Format(), scratch_.data(), static_cast<std::uint32_t>(scratch_.size()))) {
            ended_ = true;
            break;
        }
        // Taken off the free list only once it is filled, so a failed fill does not lose the name.
        free_.pop_back();
        source_->Queue(name);
    }
}

void Stream::Restart() {
    // Everything queued is dropped and the queue filled from where the reader stands.
    source_->ClearQueue();
    // All names are free again after the clearing; the list is rebuilt, as appending would enter
    // some twice.
    free_.clear();
    for (std::uint32_t i = 0; i < buffers_->Count(); ++i) free_.push_back(buffers_->Name(i));
    ended_ = false;
    FillAndQueue();
    started_ = true;
    paused_ = false;
    if (source_->Queued() > 0) source_->Play();
}

void Stream::Pump() {
    std::lock_guard<std::mutex> hold(lock_);
    if (closed_ || !started_ || paused_) return;
    while (const std::uint32_t played = source_->UnqueuePlayed()) free_.push_back(played);
    FillAndQueue();
    // A source that ran dry stops; it plays on once there is more.
    if (source_->Queued() > 0 && source_->State() != snd::SourceState::Playing) source_->Play();
}

// Read when the reader next runs out. Once ended_ is set, only Restart clears it, so switching the
// loop on after that adds nothing to the queue.
void Stream::SetLoop(bool on) {
    std::lock_guard<std::mutex> hold(lock_);
    looping_ = on;
}

void Stream::SetRate(std::int32_t rate) {
    std::lock_guard<std::mutex> hold(lock_);
    if (closed_ || rate <= 0) return;
    // The pitch is relative to the file's own rate: 22050 for a 44100 Hz file gives 0.5, half
    // speed.
    source_->SetPitch(static_cast<float>(rate) / static_cast<float>(reader_->Format().rate));
}

void Stream::SetOffsetMs(std::int32_t ms) {
    std::lock_guard<std::mutex> hold(lock_);
    if (closed_) return;
    // Negative times count as 0, and the product is formed in 64 bits so long offsets do not
    // overflow. 1500 ms at 22050 Hz is frame 33075.
    reader_->Seek(std::uint64_t(std::max(ms, 0)) * reader_->Format().rate / 1000);
    if (started_ && !paused_) Restart();
}

void Stream::Start() {
    std::lock_guard<std::mutex> hold(lock_);
    if (closed_) return;
    // Drops an offset set before the start; playing from such an offset is what Pause(false) on a
    // fresh stream does.
    reader_->Rewind();
    Restart();
}

void Stream::Pause(bool pause) {
    std::lock_guard<std::mutex> hold(lock_);
    if (closed_) return;
    if (pause) {
        if (started_ && !paused_) {
            source_->Pause();
            paused_ = true;
        }
        return;
    }
    if (paused_) {
        paused_ = false;
        source_->Play();
    } else if (!started_) {
        // Never started: plays from the position set so far.
        Restart();
    }
}

void Stream::SetVolume(std::int32_t volume) {
    std::lock_guard<std::mutex> hold(lock_);
    if (closed_) return;
    snd::PathGains gains;
    // Linear over 0 to 127, with values outside clamped: 127 gives full gain, 64 about 0.5.
    gains.direct = static_cast<float>(std::clamp(volume, 0, 127)) / 127.0f;
    source_->SetPaths(gains);
}

void Stream::SetPan(std::int32_t pan) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!closed_) ApplyPan(pan);
}

// Places the source on a half circle of radius 1, so panning never changes its distance. Pan 0
// gives x = -1, 64 gives x = 0 and z = 1, 96 gives about 0.71 for both, and 128 gives x = 1.
void Stream::ApplyPan(std::int32_t pan) {
    const float angle = static_cast<float>(std::clamp(pan, 0, 128) - 64) / 64.0f * kHalfPi;
    source_->SetPosition(std::sin(angle), 0.0f, std::cos(angle));
}

// The order matters: closed_ comes first because source_ is null by then, and a paused stream must
// be told apart before the source's state is asked.
std::uint32_t Stream::Status() {
    std::lock_guard<std::mutex> hold(lock_);
    if (closed_) return kQVSoundStatusNone;
    if (!started_) return kQVSoundStatusDone;
    if (paused_) return kQVSoundStatusStopped;
    // Playing until the reader has ended and the queue has played out.
    if (ended_ && source_->State() != snd::SourceState::Playing) return kQVSoundStatusDone;
    return kQVSoundStatusPlaying;
}

void Stream::SetUserData(std::uint32_t index, std::uintptr_t value) {
    std::lock_guard<std::mutex> hold(lock_);
    if (index < kQVSoundUserDataCount) userData_[index] = value;
}

}  // namespace snddrv
