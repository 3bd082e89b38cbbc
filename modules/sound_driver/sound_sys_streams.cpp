// The driver's streams and the thread that feeds them.
#include <chrono>

#include "modules/sound_driver/sound_sys.h"
#include "modules/sound_driver/test_hooks.h"

namespace snddrv {
namespace {

// Four buffers of a tenth of a second each (stream.cpp) give a full queue about 400 ms, so a pass
// every 10 ms has ample time to refill it.
constexpr auto kFeedInterval = std::chrono::milliseconds(10);

}  // namespace

// Hands out shared ownership, so a stream that CloseStream erases meanwhile lives until the caller
// is done. The lock covers the lookup only; the call on the stream then runs under the stream's
// own lock.
std::shared_ptr<Stream> CSoundSys::FindStream(HQVSoundStream stream) const {
    std::lock_guard<std::mutex> hold(streamsLock_);
    const auto found = streams_.find(stream);
    return found == streams_.end() ? nullptr : found->second;
}

HQVSoundStream CSoundSys::OpenStream(const char* path, std::uint32_t offset, HQVSoundOutput output, std::int32_t,
                                     std::int32_t) {
    if (!IsOutput(output)) return nullptr;
    // Opened before streamsLock_ is taken, so reading the file header holds up neither the feeder
    // nor other lookups.
    std::shared_ptr<Stream> stream = Stream::Open(path, offset, *device_);
    if (!stream) return nullptr;
    // The object's address serves as the handle. It must be read before the move below, which
    // leaves the pointer empty.
    const auto handle = reinterpret_cast<HQVSoundStream>(stream.get());
    std::lock_guard<std::mutex> hold(streamsLock_);
    streams_.emplace(handle, std::move(stream));
    return handle;
}

void CSoundSys::CloseStream(HQVSoundStream stream) {
    // Declared outside the block so that Close, and perhaps the destructor, run after streamsLock_
    // is released.
    std::shared_ptr<Stream> closing;
    {
        std::lock_guard<std::mutex> hold(streamsLock_);
        const auto found = streams_.find(stream);
        if (found == streams_.end()) return;
        closing = std::move(found->second);
        streams_.erase(found);
    }
    // The feeder may hold it a moment longer; closed, it does nothing.
    closing->Close();
}

void CSoundSys::SetStreamLoop(HQVSoundStream stream, bool on) {
    if (const auto found = FindStream(stream)) found->SetLoop(on);
}

void CSoundSys::SetStreamRate(HQVSoundStream stream, std::int32_t rate) {
    if (const auto found = FindStream(stream)) found->SetRate(rate);
}

// Has the same effect as SetStreamRate; a rate of zero or less is ignored by the stream.
void CSoundSys::ChangeStreamRate(HQVSoundStream stream, std::int32_t rate) {
    if (const auto found = FindStream(stream)) found->SetRate(rate);
}

void CSoundSys::SetStreamOffset(HQVSoundStream stream, std::int32_t ms) {
    if (const auto found = FindStream(stream)) found->SetOffsetMs(ms);
}

void CSoundSys::SetStreamUserData(HQVSoundStream stream, std::uint32_t index, std::uintptr_t value) {
    if (const auto found = FindStream(stream)) found->SetUserData(index, value);
}

void CSoundSys::StartStream(HQVSoundStream stream) {
    if (const auto found = FindStream(stream)) found->Start();
}

void CSoundSys::PauseStream(HQVSoundStream stream, bool pause) {
    if (const auto found = FindStream(stream)) found->Pause(pause);
}

void CSoundSys::SetStreamVolume(HQVSoundStream stream, std::int32_t volume) {
    if (const auto found = FindStream(stream)) found->SetVolume(volume);
}

void CSoundSys::SetStreamPan(HQVSoundStream stream, std::int32_t pan) {
    if (const auto found = FindStream(stream)) found->SetPan(pan);
}

std::uint32_t CSoundSys::GetStreamStatus(HQVSoundStream stream) {
    const auto found = FindStream(stream);
    return found ? found->Status() : kQVSoundStatusNone;
}

// Copies the pointers under the lock and pumps without it, so slow reading and decoding does not
// block opening or closing.
void CSoundSys::PumpStreams() {
    std::vector<std::shared_ptr<Stream>> streams;
    {
        std::lock_guard<std::mutex> hold(streamsLock_);
        streams.reserve(streams_.size());
        for (const auto& [handle, stream] : streams_) streams.push_back(stream);
    }
    for (const auto& stream : streams) stream->Pump();
}

// Call only while no feeder runs: assigning to a joinable std::thread terminates the program. The
// stop flag is cleared first, or one left by StopFeeder would end the new thread at once.
void CSoundSys::StartFeeder() {
    {
        std::lock_guard<std::mutex> hold(feederLock_);
        feederStop_ = false;
    }
    CountThread(+1);
    feeder_ = std::thread([this] {
        std::unique_lock<std::mutex> hold(feederLock_);
        // wait_for gives the predicate's value: false after a quiet interval, which pumps, and
        // true once a stop is asked for, which ends the loop. The lock is dropped while pumping so
        // StopFeeder can set the flag meanwhile.
        while (!feederWake_.wait_for(hold, kFeedInterval, [this] { return feederStop_; })) {
            hold.unlock();
            PumpStreams();
            hold.lock();
        }
    });
}

// A second call finds nothing to join and returns. The flag is set under the lock so the feeder
// cannot miss it between its test and its sleep; join then waits out a pass already under way.
void CSoundSys::StopFeeder() {
    if (!feeder_.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(feederLock_);
        feederStop_ = true;
    }
    feederWake_.notify_all();
    feeder_.join();
    CountThread(-1);
}

bool CSoundSys::FeederRunning() const { return feeder_.joinable(); }

}  // namespace snddrv
