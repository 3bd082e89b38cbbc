// One voice of the driver, 2D or 3D: a source of the mixer, the samples it
// plays, and what the engine set on it.
//
// The engine's verbs map onto the source like this: "stop" pauses where it
// is, "resume" plays on from there (or from a position set meanwhile),
// "start" plays from the beginning. The loop block is the buffer's loop
// region; a buffer that other voices share is copied for this voice before
// its region changes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sound/sound_source.h"
#include "qv_sound_sys.h"

namespace snddrv {

// Samples a voice plays. Made from PCM for one voice, or as a driver buffer
// bound to several; a shared one keeps its bytes so that a voice can take a
// copy of its own.
struct VoiceBuffer {
    std::unique_ptr<snd::SoundBuffer> mixer;
    std::vector<std::uint8_t> bytes;  // only for shared buffers
    std::uint32_t dataBytes = 0;      // the size byte positions refer to
    bool shared = false;

    static std::shared_ptr<VoiceBuffer> Make(const snd::PcmFormat& format, const void* data, std::uint32_t bytes,
                                             std::uint32_t dataBytes, bool shared);
};

// The PCM layout of a wave format of the engine's; invalid when it is no
// 8- or 16-bit PCM of 1 or 2 channels.
snd::PcmFormat PcmFormatOf(const QVWaveFormat* format);

// Gain of millibels of attenuation (the sign is ignored).
float MillibelGain(float millibels);

class Voice {
public:
    Voice(std::unique_ptr<snd::SoundSource> source, bool is3D);
    ~Voice();
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    bool Is3D() const { return is3D_; }

    // Loading stops the voice and puts its position at the beginning; the
    // rate (0: the data's own) sets the pitch. False leaves the voice empty.
    bool LoadPcm(const void* samples, std::uint32_t size, const QVWaveFormat* format, std::int32_t rate);
    bool LoadImage(const void* image, std::uint32_t size, std::int32_t rate);
    void Bind(const std::shared_ptr<VoiceBuffer>& buffer, std::int32_t rate);
    // Lets go of the buffer when it is this one.
    void Unbind(const VoiceBuffer* buffer);

    void Stop();
    void StartFromBeginning();
    void Resume();
    void SetOffsetMs(std::int32_t ms);
    std::uint32_t Status() const;

    void SetLoopBlock(std::int32_t startByte, std::int32_t endByte);
    void SetLoop(bool on);
    void SetRate(std::int32_t rate);

    void SetVolumes(std::int32_t volume, std::int32_t sendVolume);
    void SetPan(std::int32_t pan);
    void SetOcclusion(float occlusion, float obstruction) {
        occlusion_ = occlusion;
        obstruction_ = obstruction;
        ApplyPaths();
    }
    void SetObstruction(float obstruction) { SetOcclusion(occlusion_, obstruction); }
    float Obstruction() const { return obstruction_; }
    void SetAirAbsorption(float level) { airAbsorption_ = level; ApplyPaths(); }
    void SetEffectsLevel(std::int32_t level);
    // Routes a send to an auxiliary effect slot (0: none).
    void RouteSend(std::uint32_t send, std::uint32_t slot) { source_->SetSend(send, slot); }
    // The dry path's share the listener's filter leaves it.
    void SetDirectGain(float gain) { directGain_ = gain; ApplyPaths(); }

    void SetPosition(const QVVector& position);
    void SetVelocity(const QVVector& velocity);
    const QVVector& Position() const { return position_; }
    const QVVector& Velocity() const { return velocity_; }

    void SetUserData(std::uint32_t index, std::uintptr_t value);
    std::uintptr_t UserData(std::uint32_t index) const;

    // What is stored and answered only.
    std::int32_t value = 0;
    float outerRadius = 0.0f;
    float innerRadius = 0.0f;
    float exclusion[2] = {};
    float reverb[3] = {};
    QVSoundFilterState filter;
    std::int32_t secondaryReverb = -1;

private:
    void Take(std::shared_ptr<VoiceBuffer> buffer, std::int32_t rate);
    void ApplyPaths();
    void ApplyPitch();
    // Gives the buffer the loop region the voice wants; keeps the position
    // and whether it plays.
    void ApplyLoopRegion();
    std::uint32_t FrameOfByte(std::int64_t byte) const;

    std::unique_ptr<snd::SoundSource> source_;
    std::shared_ptr<VoiceBuffer> buffer_;
    bool is3D_;
    std::int32_t rate_ = 0;
    std::int32_t loopStartByte_ = 0;
    std::int32_t loopEndByte_ = -1;
    bool looping_ = false;
    std::int32_t volume_ = 127;
    std::int32_t sendVolume_ = 0;
    std::int32_t effectsLevel_ = 127;
    float occlusion_ = 0.0f;
    float obstruction_ = 0.0f;
    float airAbsorption_ = 0.0f;
    float directGain_ = 1.0f;
    QVVector position_;
    QVVector velocity_;
    std::uintptr_t userData_[kQVSoundUserDataCount] = {};
};

}  // namespace snddrv
