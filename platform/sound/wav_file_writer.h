// A 16-bit PCM WAVE file written as it grows; the sizes in its header are
// set when it is closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace snd {

inline constexpr std::uint32_t kPcmWaveHeaderBytes = 44;

// The header of a PCM RIFF/WAVE file with dataBytes bytes of samples.
void WritePcmWaveHeader(std::uint8_t* out, std::uint32_t channels, std::uint32_t bits, std::uint32_t rate,
                        std::uint32_t dataBytes);
// 16-bit samples as little-endian bytes (out has room for 2 x count).
void WriteSampleBytes(const std::int16_t* samples, std::size_t count, std::uint8_t* out);

class WavFileWriter {
public:
    WavFileWriter() = default;
    ~WavFileWriter();
    WavFileWriter(const WavFileWriter&) = delete;
    WavFileWriter& operator=(const WavFileWriter&) = delete;

    // Creates (or replaces) the file with an empty data chunk.
    bool Open(const std::string& path, std::uint32_t channels, std::uint32_t rate);
    // Appends whole frames; false once a write failed or the file would pass 4 GiB.
    bool Write(const std::int16_t* samples, std::uint32_t frames);
    // Sets the sizes and closes; false when anything failed.
    bool Close();

private:
    std::FILE* file_ = nullptr;
    std::uint32_t channels_ = 0;
    std::uint32_t rate_ = 0;
    std::uint64_t dataBytes_ = 0;
    bool ok_ = false;
};

}  // namespace snd
