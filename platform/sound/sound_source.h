// Buffers, sources and the listener of the current sound context.
//
// Positions, velocities and orientations are given in the engine's axes (x
// right, y up, z forward) and turned into the library's (z towards the
// listener) here, so the engine's left and right stay where they are.
#pragma once

#include <cstdint>
#include <memory>

namespace snd {

class SoundDevice;

// The PCM layouts the mixer takes: 1 or 2 channels of unsigned 8-bit or
// signed 16-bit samples.
struct PcmFormat {
    std::uint32_t channels = 0;
    std::uint32_t bits = 0;
    std::uint32_t rate = 0;

    std::uint32_t FrameBytes() const { return channels * bits / 8; }
    bool Valid() const { return (channels == 1 || channels == 2) && (bits == 8 || bits == 16) && rate > 0; }
};

class SoundBuffer {
public:
    // Copies the whole frames of the data; null for an invalid format, no
    // whole frame, or when the library refuses.
    static std::unique_ptr<SoundBuffer> Make(const PcmFormat& format, const void* data, std::uint32_t bytes);
    ~SoundBuffer();
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    std::uint32_t Name() const { return name_; }
    std::uint32_t Frames() const { return frames_; }
    const PcmFormat& Format() const { return format_; }
    std::uint32_t LoopStart() const { return loopStart_; }
    std::uint32_t LoopEnd() const { return loopEnd_; }
    // The region a looping source repeats, in frames (start < end <= frames).
    // Only while no source holds the buffer.
    bool SetLoopPoints(std::uint32_t start, std::uint32_t end);

private:
    SoundBuffer() = default;
    std::uint32_t name_ = 0;
    std::uint32_t frames_ = 0;
    std::uint32_t loopStart_ = 0;
    std::uint32_t loopEnd_ = 0;
    PcmFormat format_;
};

enum class SourceState : std::uint8_t { Initial, Playing, Paused, Stopped };

// The gains of a source's two paths: the direct one and the sends to the
// auxiliary slots it is routed to, each a broadband gain and a
// high-frequency gain.
struct PathGains {
    float direct = 1.0f;
    float directHF = 1.0f;
    float send = 0.0f;
    float sendHF = 1.0f;
};

class SoundSource {
public:
    // Null when the context has no source left.
    static std::unique_ptr<SoundSource> Make(const SoundDevice& device);
    ~SoundSource();
    SoundSource(const SoundSource&) = delete;
    SoundSource& operator=(const SoundSource&) = delete;

    // Relative sources are placed around the listener, whatever it does.
    void SetRelative(bool relative);
    void SetPosition(float x, float y, float z);
    void SetVelocity(float x, float y, float z);
    void SetPitch(float pitch);
    void SetLooping(bool looping);
    // Only the path whose gains changed reaches the library.
    void SetPaths(const PathGains& gains);
    // Routes one of the source's sends to an auxiliary slot (0: none).
    void SetSend(std::uint32_t send, std::uint32_t slot);
    // Stops the source and gives it the buffer (null: none).
    void Attach(const SoundBuffer* buffer);

    void Play();
    void Pause();
    void Rewind();
    // Taken at once while playing or paused, else at the next Play.
    void SetFrameOffset(std::uint32_t frame);
    std::uint32_t FrameOffset() const;
    SourceState State() const;

    // Streaming: buffer names queued in turn.
    void Queue(std::uint32_t buffer);
    // A played buffer taken off the queue, 0 when none has been played.
    std::uint32_t UnqueuePlayed();
    std::uint32_t Queued() const;
    // Stops and takes every buffer off the queue.
    void ClearQueue();

private:
    SoundSource() = default;
    std::uint32_t name_ = 0;
    std::uint32_t directFilter_ = 0;
    std::uint32_t sendFilter_ = 0;
    static constexpr std::uint32_t kMaxSends = 3;
    std::uint32_t auxSlots_[kMaxSends] = {};
    std::uint32_t sends_ = 0;
    bool efx_ = false;
    PathGains paths_;
    bool pathsSet_ = false;
};

// Buffer names for a stream's queue, filled again and again.
class StreamBuffers {
public:
    // Null when the library has no buffers to give.
    static std::unique_ptr<StreamBuffers> Make(std::uint32_t count);
    ~StreamBuffers();
    StreamBuffers(const StreamBuffers&) = delete;
    StreamBuffers& operator=(const StreamBuffers&) = delete;

    std::uint32_t Count() const { return count_; }
    std::uint32_t Name(std::uint32_t index) const { return index < count_ ? names_[index] : 0; }
    // Fills the buffer with whole frames of the data.
    bool Fill(std::uint32_t name, const PcmFormat& format, const void* data, std::uint32_t bytes);

private:
    StreamBuffers() = default;
    static constexpr std::uint32_t kMax = 8;
    std::uint32_t names_[kMax] = {};
    std::uint32_t count_ = 0;
};

void SetListenerOrientation(float forwardX, float forwardY, float forwardZ, float upX, float upY, float upZ);
void SetListenerVelocity(float x, float y, float z);

}  // namespace snd
