#include "modules/sound_driver/pcm_image.h"

#include <algorithm>
#include <cstring>

#include "modules/sound_driver/driver_memory.h"
#include "modules/sound_driver/ima_adpcm.h"
#include "modules/sound_driver/wave_layout.h"
#include "platform/sound/mp3_decoder.h"

namespace snddrv {
namespace {

constexpr std::size_t kHeaderBytes = 44;

void Put16(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t value) {
    Put16(at, value);
    Put16(at + 2, value >> 16);
}

}  // namespace

void* MakePcmImage(const snd::PcmFormat& format, const void* samples, std::size_t bytes, std::uint32_t* imageSize) {
    if (!format.Valid() || (!samples && bytes) || bytes > 0xFFFFFFFFu - kHeaderBytes) return nullptr;
    auto* const image = static_cast<std::uint8_t*>(MemAlloc(kHeaderBytes + bytes));
    if (!image) return nullptr;
    const std::uint32_t frameBytes = format.FrameBytes();
    std::memcpy(image, "RIFF", 4);
    Put32(image + 4, static_cast<std::uint32_t>(kHeaderBytes - 8 + bytes));
    std::memcpy(image + 8, "WAVEfmt ", 8);
    Put32(image + 16, 16);
    Put16(image + 20, kQVWaveFormatPcm);
    Put16(image + 22, format.channels);
    Put32(image + 24, format.rate);
    Put32(image + 28, format.rate * frameBytes);
    Put16(image + 32, frameBytes);
    Put16(image + 34, format.bits);
    std::memcpy(image + 36, "data", 4);
    Put32(image + 40, static_cast<std::uint32_t>(bytes));
    if (bytes) std::memcpy(image + kHeaderBytes, samples, bytes);
    if (imageSize) *imageSize = static_cast<std::uint32_t>(kHeaderBytes + bytes);
    return image;
}

std::vector<std::uint8_t> SampleBytes(const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> bytes(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) Put16(&bytes[i * 2], static_cast<std::uint16_t>(samples[i]));
    return bytes;
}

bool DecodeMp3(const std::uint8_t* data, std::size_t size, DecodedPcm* out) {
    const auto decoder = snd::Mp3Decoder::Make();
    if (!decoder || !data) return false;
    std::vector<std::int16_t> samples;
    if (!decoder->Feed(data, size, &samples) || !decoder->Finish(&samples)) return false;
    if (samples.empty() || decoder->Channels() == 0) return false;
    out->format = {decoder->Channels(), 16, decoder->Rate()};
    out->bytes = SampleBytes(samples);
    return true;
}

bool DecodeWaveImage(const void* image, std::size_t size, DecodedPcm* out, std::uint32_t* dataBytes) {
    const MemorySource source(image, image ? size : 0);
    WaveLayout layout;
    if (ReadWaveLayout(source, &layout) != WaveError::None) return false;
    const std::uint8_t* const data = source.Data() + layout.dataOffset;
    const QVWaveFormat& format = layout.format;
    if (dataBytes) *dataBytes = layout.dataSize;
    switch (format.formatTag) {
    case kQVWaveFormatPcm:
        out->format = {format.channels, format.bitsPerSample, format.samplesPerSec};
        if (layout.dataSize < out->format.FrameBytes()) return false;
        out->bytes.assign(data, data + layout.dataSize);
        return true;
    case kQVWaveFormatImaAdpcm: {
        const std::uint64_t frames = layout.factFrames
                                         ? layout.factFrames
                                         : ImaFramesInData(layout.dataSize, format.blockAlign, format.channels);
        std::vector<std::int16_t> samples;
        if (!ImaDecode(data, layout.dataSize, format.channels, format.blockAlign,
                       static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, 0xFFFFFFFFu)), &samples) ||
            samples.empty()) {
            return false;
        }
        out->format = {format.channels, 16, format.samplesPerSec};
        out->bytes = SampleBytes(samples);
        return true;
    }
    case kQVWaveFormatMpegLayer3: return DecodeMp3(data, layout.dataSize, out);
    default: return false;
    }
}

}  // namespace snddrv
