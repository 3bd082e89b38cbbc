// What the sound buffers read of a RIFF/WAVE file held whole in memory: the
// wave format, where the samples lie, and the engine's "vrek" chunk (sound
// flags and pitch variation). Only PCM of 8 or 16 bits in one or two
// channels is taken; everything else is refused as corrupt.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qv_sound_sys.h"

// Sound flags of the "vrek" chunk.
inline constexpr std::uint32_t kSoundFlagStreamed = 0x1;
inline constexpr std::uint32_t kSoundFlagDecodeAtLoad = 0x2;
inline constexpr std::uint32_t kSoundFlagDecodeOnPlay = 0x4;

struct WaveFileInfo {
    QVWaveFormat format;
    std::uint64_t dataOffset = 0;  // of the "data" chunk's contents
    std::uint32_t dataSize = 0;
    std::uint32_t sampleFrames = 0;
    std::uint32_t soundFlags = 0;
    float pitchVariation = 0.0f;
};

// False for anything but a whole, well-formed PCM file: every chunk must lie
// inside the image, and the "data" chunk must hold whole sample frames. A
// chunk of odd size is followed by its pad byte (a last pad may be missing).
// Milliseconds of the data, rounded; 0 without a byte rate.
std::uint32_t WaveDurationMs(const WaveFileInfo& info);

bool ParseWaveImage(const unsigned char* image, std::size_t size, WaveFileInfo& info);
