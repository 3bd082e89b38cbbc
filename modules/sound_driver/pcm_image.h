// Decoded sound: 16-bit (or, for PCM files, 8-bit) samples with their
// layout, and the RIFF/WAVE images the decoders hand the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sound/sound_source.h"
#include "qv_sound_sys.h"

namespace snddrv {

struct DecodedPcm {
    snd::PcmFormat format;
    std::vector<std::uint8_t> bytes;
};

// A complete RIFF/WAVE PCM file of the samples, in driver memory; null when
// out of memory or past 4 GiB.
void* MakePcmImage(const snd::PcmFormat& format, const void* samples, std::size_t bytes, std::uint32_t* imageSize);

// Interleaved 16-bit samples as little-endian bytes.
std::vector<std::uint8_t> SampleBytes(const std::vector<std::int16_t>& samples);

// Decodes MPEG layer 3 frames; false when nothing decodes.
bool DecodeMp3(const std::uint8_t* data, std::size_t size, DecodedPcm* out);

// Decodes whatever a RIFF/WAVE image holds (PCM, IMA ADPCM, MPEG layer 3)
// to PCM. dataBytes receives the size of the file's own data chunk, which
// byte positions on the voice refer to.
bool DecodeWaveImage(const void* image, std::size_t size, DecodedPcm* out, std::uint32_t* dataBytes);

}  // namespace snddrv
