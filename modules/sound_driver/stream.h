// A stream: a source fed from a file through a queue of buffers. The
// driver's feeder thread (and, on the loopback output, the renderer before
// every chunk) tops the queue up; the engine's calls come from its main
// thread. Everything of a stream is behind its own lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "modules/sound_driver/stream_reader.h"
#include "platform/sound/sound_device.h"
#include "platform/sound/sound_source.h"

namespace snddrv {

class Stream {
public:
    // Null when the file cannot be streamed or the mixer has no source or
    // buffers left; nothing stays open then.
    static std::unique_ptr<Stream> Open(const char* path, std::uint32_t offset, const snd::SoundDevice& device);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    void SetLoop(bool on);
    void SetRate(std::int32_t rate);
    void SetOffsetMs(std::int32_t ms);
    void Start();
    void Pause(bool pause);
    void SetVolume(std::int32_t volume);
    void SetPan(std::int32_t pan);
    std::uint32_t Status();
    void SetUserData(std::uint32_t index, std::uintptr_t value);

    // Refills the buffers that have played; restarts a source that ran dry.
    void Pump();
    // Stops and lets go of the mixer's objects; the stream does nothing after.
    void Close();

private:
    Stream() = default;
    // With the lock held.
    void FillAndQueue();
    void Restart();
    void ApplyPan(std::int32_t pan);

    std::mutex lock_;
    std::unique_ptr<StreamReader> reader_;
    std::unique_ptr<snd::SoundSource> source_;
    std::unique_ptr<snd::StreamBuffers> buffers_;
    std::vector<std::uint32_t> free_;
    std::vector<std::uint8_t> scratch_;
    std::uint32_t bufferFrames_ = 0;
    bool looping_ = false;
    bool started_ = false;
    bool paused_ = false;
    bool ended_ = false;   // the reader has nothing more
    bool closed_ = false;
    std::uintptr_t userData_[kQVSoundUserDataCount] = {};
};

}  // namespace snddrv
