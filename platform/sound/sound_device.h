// The output device of the sound driver: an OpenAL Soft device and its
// context, made current for the process.
//
// Three modes: the system's default output device; a loopback device that
// renders only when asked (tests measure what comes out); and a loopback
// device rendered into a WAVE file as far as a clock has gone forward since
// it opened (a thread of its own keeps up with the clock; the owner may make
// it catch up at once). The loopback modes hand out stereo 16-bit frames, mixed
// without dither or output limiter, so what is measured is what the sources
// make.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace snd {

enum class OutputMode : std::uint8_t { Device, Loopback, File };

struct DeviceCaps {
    bool efx = false;            // filters and auxiliary sends
    std::uint32_t sends = 0;     // auxiliary sends per source
    std::uint32_t sources = 0;   // sources the context offers
};

// The monotonic clock in ms (any origin, wrapping at 32 bits): the file
// mode's clock when none is given.
std::uint32_t MonotonicMs();

class SoundDevice {
public:
    // Opens the output at the rate and makes its context current. Null, with
    // the reason, on failure; nothing is left open then.
    // The file mode follows fileClock (ms, any origin, wrapping at 32 bits;
    // read from more than one thread), the monotonic clock when empty.
    static std::unique_ptr<SoundDevice> Open(OutputMode mode, std::uint32_t rate, const std::string& filePath,
                                             std::string* why, std::function<std::uint32_t()> fileClock = {});
    ~SoundDevice();
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    OutputMode Mode() const;
    std::uint32_t Rate() const;
    const DeviceCaps& Caps() const;
    // The auxiliary effect slot of a send (0 while there is no EFX).
    std::uint32_t AuxSlot(std::uint32_t send) const;

    // Pauses and resumes the whole output; paused loopback output renders
    // silence while the sources stand still.
    bool Pause();
    bool Resume();
    bool Paused() const;

    // Runs before every rendered chunk (loopback modes), on the rendering
    // thread: the driver tops up its streams there. Set before rendering.
    void SetBeforeRender(std::function<void()> hook);
    // Loopback only: renders the frames (stereo, interleaved) into out;
    // returns the frames rendered, 0 in the other modes.
    std::uint32_t Render(std::int16_t* out, std::uint32_t frames);
    // Frames rendered so far (loopback modes).
    std::uint64_t FramesRendered() const;
    // The file mode: renders and writes what is due up to the clock reading
    // nowMs. Only forward steps of the clock count, so the file never loses
    // what it has nor jumps when the clock is set back.
    void CatchUpFile(std::uint32_t nowMs);
    // The file mode: false once writing the file failed.
    bool FileOk() const;

    struct State;

private:
    explicit SoundDevice(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace snd
