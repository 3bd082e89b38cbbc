// The three kinds of sound instance. Local sounds sound the same wherever
// the listener is (on a 3D voice they ride ahead of the listener, for
// reverb); ambient sounds fall off linearly between their radii without
// direction; 3D sounds are placed, move with their own velocity, carry
// Doppler, and are occluded by the world between them and the listener.
#pragma once

#include "sound/instances/sound_instance.h"

class CLocalSoundInstance final : public CSoundInstance {
public:
    CLocalSoundInstance() : CSoundInstance(kSoundKindLocal) {}
    QVResult Init(CSoundBuffer* buffer, PlaySoundInfo& info, std::uint32_t startOffsetMs) override;
    QVResult Update(std::uint32_t frameMs) override;
    void UpdateAudibility(const QVVector& listener) override;
    QVVector GetRelativePosition() const override;
};

class CAmbientSoundInstance final : public CSoundInstance {
public:
    CAmbientSoundInstance() : CSoundInstance(kSoundKindAmbient) {}
    QVResult Init(CSoundBuffer* buffer, PlaySoundInfo& info, std::uint32_t startOffsetMs) override;
    QVResult Update(std::uint32_t frameMs) override;
    QVVector GetRelativePosition() const override;
};

class C3DSoundInstance final : public CSoundInstance {
public:
    C3DSoundInstance() : CSoundInstance(kSoundKind3D) {}
    QVResult Init(CSoundBuffer* buffer, PlaySoundInfo& info, std::uint32_t startOffsetMs) override;
    QVResult Update(std::uint32_t frameMs) override;
    QVResult SetObstruction(float obstruction) override;
    QVResult GetObstruction(float* obstruction) override;
    QVResult TestOcclusion(float* occlusion, float* obstruction) override;
    void SetPosition(const QVVector& position, bool teleport) override;
    QVVector GetRelativePosition() const override;
    // 27, 28: the two pair operations of the 3D voice.
    virtual void SetOcclusionPair(float occlusion, float obstruction);
    virtual void SetExclusionPair(float first, float second);

    const QVVector& GetVelocity() const { return velocity_; }
    float GetDopplerFactor() const { return dopplerFactor_; }
    float GetOcclusionLevel() const { return occlusion_; }

private:
    void Update2D(float falloff, const QVVector& toListener);
    void Update3D(float falloff, float distance);
    // The occlusion the last test found, and routing to a secondary reverb.
    void ApplyOcclusion3D(std::uint32_t volume);

    QVVector previousPosition_;
    QVVector velocity_;
    float dopplerFactor_ = 0.0f;
    float occlusion_ = 0.0f;
    float obstruction_ = 0.0f;
};
