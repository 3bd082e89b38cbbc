/*
 * Opens an OpenAL Soft device and, for the loopback kinds, pulls mixed audio from it on demand.
 * Render and the file mode both end in RenderChunks, which calls the hook, mixes float samples,
 * converts them to 16 bits and counts the frames. In file mode CatchUpFile turns forward clock
 * steps into frames due and writes the shortfall, called by the file thread or by the owner.
 * fileLock is taken before renderLock, and the hook runs under renderLock, so the hook must not
 * call Render, CatchUpFile or SetBeforeRender.
 */
#include "platform/sound/sound_device.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sound/wav_file_writer.h"

namespace snd {
namespace {

constexpr std::uint32_t kSends = 3;
constexpr std::uint32_t kOutputChannels = 2;
// Rendering happens in chunks no longer than a stream buffer, so the streams
// are topped up before they could run dry.
constexpr std::uint32_t kChunkFrames = 1024;
constexpr auto kFileTick = std::chrono::milliseconds(10);

}  // namespace

// The cast keeps the low 32 bits, so the value wraps after about 49.7 days; only differences
// between readings mean anything.
std::uint32_t MonotonicMs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// Has no destructor of its own: Close must run before it is freed, or a file thread not yet joined
// would end the process.
struct SoundDevice::State {
    OutputMode mode = OutputMode::Device;
    std::uint32_t rate = 0;
    DeviceCaps caps;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    ALuint auxSlots[kSends] = {};
    std::atomic<bool> paused{false};
    // Counts paused frames too, so a paused file still grows with its clock.
    std::atomic<std::uint64_t> rendered{0};
    std::function<void()> beforeRender;
    std::mutex renderLock;
    std::vector<float> mixed;

    // The file mode's writer, clock and thread. The clock's forward steps
    // since the file opened add up to the time the file must hold.
    WavFileWriter file;
    std::function<std::uint32_t()> fileClock;
    std::mutex fileLock;
    std::uint32_t lastClockMs = 0;
    std::uint64_t fileMs = 0;
    std::vector<std::int16_t> fileChunk;
    std::atomic<bool> fileOk{true};
    std::thread fileThread;
    std::mutex stopLock;
    std::condition_variable stopWake;
    bool stop = false;

    // Asking for 2500 frames gives chunks of 1024, 1024 and 452, with the hook run before each.
    // The lock keeps two callers from mixing at once and guards mixed and beforeRender.
    std::uint32_t RenderChunks(std::int16_t* out, std::uint32_t frames) {
        std::lock_guard<std::mutex> hold(renderLock);
        std::uint32_t done = 0;
        while (done < frames) {
            const std::uint32_t n = std::min(kChunkFrames, frames - done);
            if (beforeRender) beforeRender();
            std::int16_t* const at = out + std::size_t{done} * kOutputChannels;
            // Skipping the mixer while paused is what holds the sources still; the hook above runs
            // all the same.
            if (paused.load()) {
                std::fill(at, at + std::size_t{n} * kOutputChannels, std::int16_t{0});
            } else {
                // Float output is never dithered, so silence stays silent
                // and every sample is what the sources made.
                mixed.resize(std::size_t{n} * kOutputChannels);
                alcRenderSamplesSOFT(device, mixed.data(), static_cast<ALCsizei>(n));
                for (std::size_t i = 0; i < mixed.size(); ++i) {
                    at[i] = static_cast<std::int16_t>(std::lrint(std::clamp(mixed[i], -1.0f, 1.0f) * 32767.0f));
                }
            }
            done += n;
            rendered.fetch_add(n);
        }
        return done;
    }

    void CatchUpFile(std::uint32_t nowMs) {
        std::lock_guard<std::mutex> hold(fileLock);
        // Unsigned subtraction read as signed survives the wrap: from 4294967290 to 6 is a step of
        // 12. A clock set back gives a negative step, which adds nothing, and counting goes on
        // from the new reading.
        const auto step = static_cast<std::int32_t>(nowMs - lastClockMs);
        lastClockMs = nowMs;
        if (step <= 0) return;
        fileMs += static_cast<std::uint32_t>(step);
        // Worked out from the total time, not from the step, so fractions are not lost: at 22050
        // Hz, 10 ms gives 220 frames and 20 ms gives 441.
        const std::uint64_t due = fileMs * rate / 1000;
        // In pieces of at most a second, so a long step needs no large buffer.
        for (std::uint64_t have = rendered.load(); have < due; have = rendered.load()) {
            const auto frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(due - have, rate));
            fileChunk.resize(std::size_t{frames} * kOutputChannels);
            RenderChunks(fileChunk.data(), frames);
            if (!file.Write(fileChunk.data(), frames)) fileOk = false;
        }
    }

    // Keeps the file up with its clock until stopped, then catches up once more.
    void RunFile() {
        // The lock is let go for the rendering, so Close need not wait for that to set stop. When
        // stop is seen, one last catch-up runs before the thread ends.
        std::unique_lock<std::mutex> hold(stopLock);
        for (;;) {
            const bool stopping = stopWake.wait_for(hold, kFileTick, [this] { return stop; });
            hold.unlock();
            CatchUpFile(fileClock());
            if (stopping) return;
            hold.lock();
        }
    }

    // The thread is joined first because it uses the file and the device; then the slots go while
    // their context exists, then the context, then the device. Open calls this on half-made
    // states, and a second call finds nothing left to do.
    void Close() {
        if (fileThread.joinable()) {
            {
                std::lock_guard<std::mutex> hold(stopLock);
                stop = true;
            }
            stopWake.notify_all();
            fileThread.join();
            if (!file.Close()) fileOk = false;
        }
        if (context) {
            if (caps.efx) alDeleteAuxiliaryEffectSlots(static_cast<ALsizei>(caps.sends), auxSlots);
            if (alcGetCurrentContext() == context) alcMakeContextCurrent(nullptr);
            alcDestroyContext(context);
            context = nullptr;
        }
        if (device) {
            alcCloseDevice(device);
            device = nullptr;
        }
    }
};

std::unique_ptr<SoundDevice> SoundDevice::Open(OutputMode mode, std::uint32_t rate, const std::string& filePath,
                                               std::string* why, std::function<std::uint32_t()> fileClock) {
    auto state = std::make_unique<State>();
    state->mode = mode;
    state->rate = rate;
    const bool loopback = mode != OutputMode::Device;
    if (loopback) {
        state->device = alcLoopbackOpenDeviceSOFT(nullptr);
    } else {
        state->device = alcOpenDevice(nullptr);
    }
    if (!state->device) {
        if (why) *why = loopback ? "no loopback device" : "no output device";
        return nullptr;
    }
    if (loopback &&
        !alcIsRenderFormatSupportedSOFT(state->device, static_cast<ALCsizei>(rate), ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
        if (why) *why = "the rate cannot be rendered";
        state->Close();
        return nullptr;
    }
    const bool efx = alcIsExtensionPresent(state->device, "ALC_EXT_EFX") == ALC_TRUE;
    // Pairs of key and value, closed by the 0 pushed below. The source counts are requests; the
    // numbers granted are read back once the context exists.
    std::vector<ALCint> attributes = {ALC_FREQUENCY, static_cast<ALCint>(rate), ALC_MONO_SOURCES, 255,
                                      ALC_STEREO_SOURCES, 1};
    if (efx) attributes.insert(attributes.end(), {ALC_MAX_AUXILIARY_SENDS, static_cast<ALCint>(kSends)});
    if (loopback) {
        attributes.insert(attributes.end(), {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                             ALC_FLOAT_SOFT, ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT,
                                             ALC_FALSE});
    }
    attributes.push_back(0);
    state->context = alcCreateContext(state->device, attributes.data());
    // The al calls below act on the current context, so this comes before them.
    if (!state->context || !alcMakeContextCurrent(state->context)) {
        if (why) *why = "no context at that rate";
        state->Close();
        return nullptr;
    }
    ALCint mono = 0;
    ALCint stereo = 0;
    ALCint sends = 0;
    alcGetIntegerv(state->device, ALC_MONO_SOURCES, 1, &mono);
    alcGetIntegerv(state->device, ALC_STEREO_SOURCES, 1, &stereo);
    if (efx) alcGetIntegerv(state->device, ALC_MAX_AUXILIARY_SENDS, 1, &sends);
    state->caps.sources = static_cast<std::uint32_t>(std::max(0, mono) + std::max(0, stereo));
    state->caps.sends = static_cast<std::uint32_t>(std::clamp<ALCint>(sends, 0, kSends));
    // Drops any earlier error, so the check below speaks only of the slots.
    alGetError();
    if (efx && state->caps.sends > 0) {
        alGenAuxiliaryEffectSlots(static_cast<ALsizei>(state->caps.sends), state->auxSlots);
        // EFX is reported only when the slots were made; otherwise sends falls to 0 and AuxSlot
        // gives 0.
        state->caps.efx = alGetError() == AL_NO_ERROR;
        if (!state->caps.efx) state->caps.sends = 0;
    }
    // The engine does its own distance falloff.
    alDistanceModel(AL_NONE);
    alDopplerFactor(1.0f);
    if (mode == OutputMode::File) {
        if (!state->file.Open(filePath, kOutputChannels, rate)) {
            if (why) *why = "the output file cannot be written";
            state->Close();
            return nullptr;
        }
        state->fileClock = fileClock ? std::move(fileClock) : std::function<std::uint32_t()>(&MonotonicMs);
        state->lastClockMs = state->fileClock();
    }
    std::unique_ptr<SoundDevice> device(new SoundDevice(std::move(state)));
    if (mode == OutputMode::File) {
        // Started last, when the state is complete. The plain pointer stays valid because the
        // destructor joins the thread before the State is freed.
        State* const running = device->state_.get();
        running->fileThread = std::thread([running] { running->RunFile(); });
    }
    return device;
}

SoundDevice::SoundDevice(std::unique_ptr<State> state) : state_(std::move(state)) {}

SoundDevice::~SoundDevice() { state_->Close(); }

OutputMode SoundDevice::Mode() const { return state_->mode; }
std::uint32_t SoundDevice::Rate() const { return state_->rate; }
const DeviceCaps& SoundDevice::Caps() const { return state_->caps; }

// With two sends granted, send 2 gives 0, the name of no slot.
std::uint32_t SoundDevice::AuxSlot(std::uint32_t send) const {
    return send < state_->caps.sends ? state_->auxSlots[send] : 0;
}

// The loopback modes need only the flag, which RenderChunks reads before each chunk. If the device
// reports an error, the flag stays as it was.
bool SoundDevice::Pause() {
    if (state_->mode == OutputMode::Device) {
        alcDevicePauseSOFT(state_->device);
        if (alcGetError(state_->device) != ALC_NO_ERROR) return false;
    }
    state_->paused = true;
    return true;
}

bool SoundDevice::Resume() {
    if (state_->mode == OutputMode::Device) {
        alcDeviceResumeSOFT(state_->device);
        if (alcGetError(state_->device) != ALC_NO_ERROR) return false;
    }
    state_->paused = false;
    return true;
}

bool SoundDevice::Paused() const { return state_->paused.load(); }

// Waits for a render in progress, so the old hook is not running once this returns.
void SoundDevice::SetBeforeRender(std::function<void()> hook) {
    std::lock_guard<std::mutex> hold(state_->renderLock);
    state_->beforeRender = std::move(hook);
}

std::uint32_t SoundDevice::Render(std::int16_t* out, std::uint32_t frames) {
    if (state_->mode != OutputMode::Loopback || !out) return 0;
    return state_->RenderChunks(out, frames);
}

std::uint64_t SoundDevice::FramesRendered() const { return state_->rendered.load(); }

void SoundDevice::CatchUpFile(std::uint32_t nowMs) {
    if (state_->mode == OutputMode::File) state_->CatchUpFile(nowMs);
}

bool SoundDevice::FileOk() const { return state_->fileOk.load(); }

}  // namespace snd
