// One loaded sound file, shared by every instance that plays it: its wave
// format, its image in driver memory (none for a streamed file), its
// duration and loop region, and the instances attached to it. Compressed
// files (IMA ADPCM, MPEG layer 3) are decoded by the driver: at load (sound
// flag 0x2), into a companion buffer while anything plays (0x4), or not at
// all, when the voices take the whole file image. Buffers live in the sound
// manager's buffer pool; the "wav" resource type makes and frees them, so
// each file loads once. Main thread only, except ReadWaveImage.
#pragma once

#include <cstdint>

#include "core/base/ring_link.h"
#include "qv_sound_sys.h"
#include "qv_stream.h"
#include "sound/buffers/wave_file.h"

class CResource;
class CSoundInstance;
struct ClientFileRecord;

// The largest sound file read whole.
inline constexpr std::uint64_t kMaxSoundImageBytes = 0x40000000;

// A sound file parsed and read into the driver's memory, not yet a buffer:
// what the loader thread hands the main thread.
struct StagedWave {
    IQVSoundSys* driver = nullptr;  // whose memory holds the image
    WaveFileInfo info;
    unsigned char* image = nullptr;  // null for a streamed file
    std::uint32_t imageBytes = 0;
    bool corrupt = true;  // refused or unreadable
};

// Parses the stream and, unless the file is streamed, reads it whole into
// the driver's memory. Any thread; the driver's memory operations are safe
// on each. A refused file leaves no image.
void snd_ReadWaveImage(IInStream* stream, IQVSoundSys* driver, StagedWave* out);
void snd_FreeStagedWave(StagedWave* staged);

class CSoundBuffer {
public:
    CSoundBuffer();
    virtual ~CSoundBuffer();                                        // 0
    CSoundBuffer(const CSoundBuffer&) = delete;
    CSoundBuffer& operator=(const CSoundBuffer&) = delete;

    // 0 or 1. Loads the file the record names and binds the record (it
    // points back at the buffer and lets go of it when it goes).
    virtual std::uint32_t InitFromFileRecord(ClientFileRecord* record);  // 1
    virtual std::uint32_t Reserved2() { return 1; }                      // 2
    // The same without a record, from the stream.
    virtual std::uint32_t InitFromStream(IInStream* stream);             // 3
    // This buffer becomes the decoded PCM of the source's compressed data.
    virtual std::uint32_t DecompressFrom(const CSoundBuffer& source);    // 4
    // Unbinds the record, terminates every attached instance, frees
    // everything.
    virtual void FreeData();                                             // 5
    // Forgets the attached instances (they are not told), frees the
    // companion and the image; the format and the record stay.
    virtual void FreeSampleData();                                       // 6
    // The image again after FreeSampleData; 1 without a record.
    virtual std::uint32_t Reload();                                      // 7
    // From the stream, or (null) the file the record names.
    virtual std::uint32_t LoadFile(IInStream* stream);                   // 8

    // What the "wav" type's Finalize does with a staged file: the buffer
    // takes its image (or frees it when the file is refused). 0 or 1.
    std::uint32_t InitFromStaged(StagedWave& staged, const char* name);

    // 0 or 1: reloads a freed image first, and makes the companion of a
    // file decoded on play. A failure attaches nothing.
    std::uint32_t AttachInstance(CSoundInstance* instance);
    // The last instance to go takes the companion of decode-on-play with it.
    void DetachInstance(CSoundInstance* instance);
    // The voice allocator's duplicate test: false for a paused instance, or
    // when another attached instance with a voice plays within 5 ms of it
    // and stands later in the playing list (that refusal is counted).
    bool CanTakeVoice(CSoundInstance& instance);
    // 0 at once with a companion; 1 for a streamed file or a failed decode.
    std::uint32_t DecompressData();
    // Reads the image (a whole RIFF/WAVE file) as this buffer's file.
    std::uint32_t ParseMemory();
    // Frees the driver buffers of "SoundUseLocDeferBuffers", before the
    // driver that made them goes.
    void FreeDriverBuffers();

    // The resource whose data this buffer is. No reference is held: the
    // resource outlives its data. GetResource adds one for the caller.
    void SetResource(CResource* resource);
    CResource* GetResource() const;
    CResource* PeekResource() const { return resource_; }

    void BindFileRecord(ClientFileRecord* record);
    ClientFileRecord* GetFileRecord() const { return fileRecord_; }
    const char* GetFileName() const;

    const WaveFileInfo& GetInfo() const { return info_; }
    const QVWaveFormat& GetFormat() const { return info_.format; }
    bool IsStreamed() const { return (info_.soundFlags & kSoundFlagStreamed) != 0; }
    bool IsCompressed() const { return info_.format.formatTag != kQVWaveFormatPcm; }
    bool HasData() const { return data_ != nullptr; }
    const unsigned char* GetImage() const { return data_; }
    const void* GetSamples() const { return samples_; }
    std::uint32_t GetSampleBytes() const { return info_.dataSize; }
    std::uint32_t GetImageBytes() const { return dataSize_; }
    std::uint32_t GetDuration() const { return duration_; }
    std::uint32_t GetLoopStart() const { return loopStart_; }
    std::uint32_t GetLoopEnd() const { return loopEnd_; }
    bool HasLoopRegion() const { return hasLoopRegion_; }
    float GetPitchVariation() const { return info_.pitchVariation; }
    // 0 mono 8-bit, 1 mono 16-bit, 2 stereo 8-bit, 3 stereo 16-bit.
    std::uint32_t GetSampleFormatCode() const { return formatCode_; }
    const QVSoundSampleDesc& GetSampleDesc() const { return sampleDesc_; }
    IQVSoundSys* GetImageDriver() const { return driver_; }
    bool IsInUse() const { return inUse_ != 0; }
    void MarkInUse() { inUse_ = 1; }
    CSoundBuffer* GetCompanion() const { return companion_; }
    CountedRing<CSoundInstance>& Players() { return players_; }
    RingLink<CSoundBuffer>& ListLink() { return listLink_; }

    HQVSoundBuffer& DeferredBuffer2D() { return deferred2D_; }
    HQVSoundBuffer& DeferredBuffer3D() { return deferred3D_; }

    // Signed 16-bit samples to unsigned 8-bit ones: each output byte is the
    // high byte of the sample read as unsigned + 0x8000.
    static void ConvertTo8Bit(unsigned char* out, const unsigned char* in, std::uint32_t outBytes);

private:
    void FreeImage();
    void FreeCompanion();
    // The image and everything that points into it.
    void TakeImage(IQVSoundSys* driver, unsigned char* image, std::uint32_t bytes);
    // The staged image becomes this buffer's file; a refused one is freed.
    std::uint32_t TakeStaged(StagedWave& staged, const char* name);
    // Duration and loop region of the wave info.
    void SetTimes();
    bool DecodeAtLoad();
    bool ReduceTo8Bit();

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
    std::uint32_t formatCode_ = 0;
    QVSoundSampleDesc sampleDesc_;
    CountedRing<CSoundInstance> players_;
    RingLink<CSoundBuffer> listLink_{this};
    CResource* resource_ = nullptr;
    HQVSoundBuffer deferred2D_ = nullptr;
    HQVSoundBuffer deferred3D_ = nullptr;
    IQVSoundSys* driver_ = nullptr;
};
