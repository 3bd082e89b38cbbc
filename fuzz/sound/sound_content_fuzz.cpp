// The sound driver's readers of content over arbitrary bytes: the stream
// reader (RIFF/WAVE header, then every frame, then a seek), whole file
// images as voices load them, IMA ADPCM blocks, and MPEG layer 3 frames.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "modules/sound_driver/ima_adpcm.h"
#include "modules/sound_driver/pcm_image.h"
#include "modules/sound_driver/stream_reader.h"

namespace {

// Enough for any input of the fuzz run; a reader that gives more is wrong.
constexpr std::uint64_t kMaxFrames = 1u << 22;

void ReadStream(const std::uint8_t* data, std::size_t size) {
    const auto reader = snddrv::StreamReader::OpenMemory(data, size);
    if (!reader) return;
    std::vector<std::uint8_t> out;
    std::uint64_t total = 0;
    while (const std::uint32_t got = reader->Read(4096, &out)) {
        total += got;
        if (total > kMaxFrames) __builtin_trap();
        out.clear();
    }
    reader->Seek(total / 2);
    while (reader->Read(4096, &out) != 0) out.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ReadStream(data, size);
    snddrv::DecodedPcm pcm;
    std::uint32_t dataBytes = 0;
    if (snddrv::DecodeWaveImage(data, size, &pcm, &dataBytes) && dataBytes > size) __builtin_trap();
    if (size >= 4) {
        // The first bytes choose a block layout for the rest.
        const std::uint32_t blockAlign = data[0] | (data[1] << 8);
        const std::uint32_t channels = 1 + (data[2] & 1);
        std::vector<std::int16_t> samples;
        snddrv::ImaDecode(data + 4, size - 4, channels, blockAlign, data[3] * 997u, &samples);
    }
    snddrv::DecodeMp3(data, size, &pcm);
    return 0;
}
