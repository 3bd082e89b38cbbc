// The RIFF/WAVE reader of the sound buffers: a walk over the chunks of a
// stream that keeps the wave format, where the samples lie, the first cue
// point on the samples with its labelled region, and the engine's "vrek"
// chunk (sound flags and pitch variation) inside a container of form "info".
// Sound files come from archives and downloads, so every size is clipped to
// the stream and every value the buffers divide by is checked.
#pragma once

#include <cstdint>

#include "qv_sound_sys.h"
#include "qv_stream.h"

// Sound flags of the "vrek" chunk.
inline constexpr std::uint32_t kSoundFlagStreamed = 0x1;
inline constexpr std::uint32_t kSoundFlagDecodeAtLoad = 0x2;
inline constexpr std::uint32_t kSoundFlagDecodeOnPlay = 0x4;

// Containers nested deeper than this refuse the file.
inline constexpr std::uint32_t kMaxRiffDepth = 8;

struct WaveFileInfo {
    QVWaveFormat format;
    std::uint64_t dataOffset = 0;  // of the "data" chunk's contents
    std::uint32_t dataSize = 0;    // clipped to what the stream holds
    std::uint32_t sampleFrames = 0;  // IMA ADPCM only
    std::uint32_t soundFlags = 0;
    float pitchVariation = 0.0f;
    std::uint32_t cuePresent = 0;  // the first cue point is on "data"
    std::uint32_t cueId = 0;
    std::uint32_t cuePosition = 0;  // samples
    std::uint32_t regionLength = 0;  // samples of the "ltxt" label of that cue
};

// Four characters as a chunk id.
constexpr std::uint32_t snd_FourCC(const char (&id)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(id[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(id[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(id[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(id[3])) << 24;
}

// Rewinds, clears the info and walks the top-level chunks. True for format
// tags 1 (PCM), 17 (IMA ADPCM) and 85 (MPEG layer 3) whose values the
// buffers can use: a byte rate, and for IMA ADPCM 4-bit samples in one or
// two channels with blocks of at least 4 bytes per channel. False also for
// containers nested deeper than kMaxRiffDepth. A refused file leaves the
// info cleared.
bool ParseWaveFile(IInStream* stream, WaveFileInfo& info);

// One chunk whose 8-byte header was just read, inside a container of the
// form type (0 at the top). It ends at its padded end, clipped to the
// stream. False when the walk must stop; *refused is set for a file that
// must be refused whatever its format.
bool ParseRiffChunk(IInStream* stream, std::uint32_t id, std::uint32_t size, std::uint32_t form, WaveFileInfo& info,
                    std::uint32_t depth, bool* refused);

// IMA ADPCM frames of the data: ceil(size / block align) blocks of
// (block align - 4c) x 8 / 4c + 1 frames, c the channels; 0 for a layout
// the reader refuses.
std::uint32_t snd_ImaFrames(std::uint32_t dataSize, std::uint32_t blockAlign, std::uint32_t channels);

// Milliseconds of the data, rounded: size x 1000 / byte rate + 0.5; 0
// without a byte rate.
std::uint32_t snd_WaveDurationMs(const WaveFileInfo& info);
