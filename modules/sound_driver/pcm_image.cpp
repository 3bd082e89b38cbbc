/*
 * Turns encoded sound into plain PCM and puts PCM behind a RIFF/WAVE header. DecodeWaveImage reads
 * the layout of an image, then copies PCM data as it stands or passes IMA ADPCM and MPEG data to
 * their decoders, whose 16-bit samples SampleBytes lays out as bytes. MakePcmImage works the other
 * way, from such bytes to an image. The functions share no state and tell failure by their return
 * value.
 */
#include "modules/sound_driver/pcm_image.h"

#include <algorithm>
#include <cstring>

#include "modules/sound_driver/driver_memory.h"
#include "modules/sound_driver/ima_adpcm.h"
#include "modules/sound_driver/wave_layout.h"
#include "platform/sound/mp3_decoder.h"
#include "platform/sound/wav_file_writer.h"

namespace snddrv {
void* MakePcmImage(const snd::PcmFormat& format, const void* samples, std::size_t bytes, std::uint32_t* imageSize) {
    // The bound leaves room for the header, so that header and data together still fit the 32-bit
    // size handed back. Null samples are accepted when there are no bytes.
    if (!format.Valid() || (!samples && bytes) || bytes > 0xFFFFFFFFu - snd::kPcmWaveHeaderBytes) return nullptr;
    auto* const image = static_cast<std::uint8_t*>(MemAlloc(snd::kPcmWaveHeaderBytes + bytes));
    if (!image) return nullptr;
    snd::WritePcmWaveHeader(image, format.channels, format.bits, format.rate, static_cast<std::uint32_t>(bytes));
    if (bytes) std::memcpy(image + snd::kPcmWaveHeaderBytes, samples, bytes);
    if (imageSize) *imageSize = static_cast<std::uint32_t>(snd::kPcmWaveHeaderBytes + bytes);
    return image;
}

std::vector<std::uint8_t> SampleBytes(const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> bytes(samples.size() * 2);
    snd::WriteSampleBytes(samples.data(), samples.size(), bytes.data());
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
    // This is the encoded size from the file, set before decoding starts, so it is written even if
    // the codec then fails.
    if (dataBytes) *dataBytes = layout.dataSize;
    switch (format.formatTag) {
    case kQVWaveFormatPcm:
        out->format = {format.channels, format.bitsPerSample, format.samplesPerSec};
        // Data shorter than one frame fails, such as 3 bytes of 16-bit stereo.
        if (layout.dataSize < out->format.FrameBytes()) return false;
        out->bytes.assign(data, data + layout.dataSize);
        return true;
    case kQVWaveFormatImaAdpcm: {
        // The file's own frame count comes first, since a size alone cannot tell sound from
        // padding in the last block.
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
