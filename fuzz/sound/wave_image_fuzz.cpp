// The sound buffers' WAVE reader over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "sound/buffers/wave_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    WaveFileInfo info;
    if (ParseWaveImage(data, size, info)) {
        // What the buffer then reads: the samples lie inside the image.
        if (info.dataOffset + info.dataSize > size) __builtin_trap();
        volatile std::uint32_t duration = WaveDurationMs(info);
        static_cast<void>(duration);
    }
    return 0;
}
