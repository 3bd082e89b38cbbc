// One loaded sound file, shared by every instance that plays it: its wave
// format, its image in memory (none for a streamed file), its duration and
// loop region, and the instances attached to it. Buffers live in the sound
// manager's buffer pool; the "wav" resource type makes and frees them, so
// each file loads once. This one reads PCM files whole, on the main thread.
#pragma once

#include <cstdint>

#include "core/base/ring_link.h"
#include "qv_sound_sys.h"
#include "qv_stream.h"
#include "sound/buffers/wave_image.h"

class CResource;
class CSoundInstance;
struct ClientFileRecord;

class CSoundBuffer {
public:
    CSoundBuffer();
    ~CSoundBuffer();
    CSoundBuffer(const CSoundBuffer&) = delete;
    CSoundBuffer& operator=(const CSoundBuffer&) = delete;

    // 0 or 1. Loads the file the record names and binds the record (it
    // points back at the buffer and lets go of it when it goes).
    std::uint32_t InitFromFileRecord(ClientFileRecord* record);
    // The same without a record, from the stream.
    std::uint32_t InitFromStream(IInStream* stream);
    // From the stream, or (null) the file the record names.
    std::uint32_t LoadFile(IInStream* stream);
    // The image again after FreeSampleData; 1 without a record.
    std::uint32_t Reload();
    // Unbinds the record, terminates every attached instance, frees
    // everything.
    void FreeData();
    // Forgets the attached instances (they are not told) and frees the
    // image; the format and the record stay.
    void FreeSampleData();
    // Frees the driver buffers of "SoundUseLocDeferBuffers", before the
    // driver that made them goes.
    void FreeDriverBuffers();

    // 0 or 1: reloads a freed image first.
    std::uint32_t AttachInstance(CSoundInstance* instance);
    void DetachInstance(CSoundInstance* instance);
    // The voice allocator's duplicate test: false for a paused instance, or
    // when another attached instance with a voice plays within 5 ms of it
    // and stands later in the playing list (that refusal is counted).
    bool CanTakeVoice(CSoundInstance& instance);

    // The resource whose data this buffer is. No reference is held: the
    // resource outlives its data.
    void SetResource(CResource* resource);
    CResource* GetResourceRef() const;
    CResource* PeekResource() const { return resource_; }

    void BindFileRecord(ClientFileRecord* record);
    ClientFileRecord* GetFileRecord() const { return fileRecord_; }
    const char* GetFileName() const;

    const WaveFileInfo& GetInfo() const { return info_; }
    const QVWaveFormat& GetFormat() const { return info_.format; }
    bool IsStreamed() const { return (info_.soundFlags & kSoundFlagStreamed) != 0; }
    bool HasData() const { return data_ != nullptr; }
    const void* GetSamples() const { return samples_; }
    std::uint32_t GetSampleBytes() const { return info_.dataSize; }
    std::uint32_t GetImageBytes() const { return dataSize_; }
    std::uint32_t GetDuration() const { return duration_; }
    std::uint32_t GetLoopStart() const { return loopStart_; }
    std::uint32_t GetLoopEnd() const { return loopEnd_; }
    bool HasLoopRegion() const { return hasLoopRegion_; }
    float GetPitchVariation() const { return info_.pitchVariation; }
    bool IsInUse() const { return inUse_ != 0; }
    void MarkInUse() { inUse_ = 1; }
    CSoundBuffer* GetCompanion() const { return companion_; }
    CountedRing<CSoundInstance>& Players() { return players_; }
    RingLink<CSoundBuffer>& ListLink() { return listLink_; }

    HQVSoundBuffer& DeferredBuffer2D() { return deferred2D_; }
    HQVSoundBuffer& DeferredBuffer3D() { return deferred3D_; }

    // For tests that make buffers without files.
    void SetForTest(const WaveFileInfo& info, unsigned char* image, std::uint32_t imageBytes);

private:
    void FreeImage();
    void TakeImage(unsigned char* image, std::uint32_t bytes);

    ClientFileRecord* fileRecord_ = nullptr;
    WaveFileInfo info_;
    std::uint32_t inUse_ = 0;
    unsigned char* data_ = nullptr;
    std::uint32_t dataSize_ = 0;
    const unsigned char* samples_ = nullptr;
    CSoundBuffer* companion_ = nullptr;
    std::uint32_t duration_ = 0;
    std::uint32_t loopStart_ = 0;
    std::uint32_t loopEnd_ = 0;
    bool hasLoopRegion_ = false;
    CountedRing<CSoundInstance> players_;
    RingLink<CSoundBuffer> listLink_{this};
    CResource* resource_ = nullptr;
    HQVSoundBuffer deferred2D_ = nullptr;
    HQVSoundBuffer deferred3D_ = nullptr;
};

// The largest sound file read whole.
inline constexpr std::uint64_t kMaxSoundImageBytes = 0x40000000;
