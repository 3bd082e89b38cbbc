// RIFF/WAVE files for tests, fuzz seeds and content: PCM, IMA ADPCM (by our
// own encoder) and MPEG layer 3 (by libavcodec's encoder), with any further
// chunks a test wants around the data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WaveChunk {
    std::string id;  // four characters
    std::vector<std::uint8_t> body;
};

struct WaveFileDesc {
    std::uint16_t formatTag = 1;
    std::uint16_t channels = 1;
    std::uint32_t samplesPerSec = 44100;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 16;
    // Written after the 16 bytes above, preceded by their size, when not empty.
    std::vector<std::uint8_t> formatExtra;
    bool writeExtraSize = false;  // a 2-byte extra size of 0 even without extra bytes
    std::vector<WaveChunk> before;  // chunks between "fmt " and "data"
    std::vector<std::uint8_t> data;
    std::vector<WaveChunk> after;   // chunks after "data"
};

// The whole file, each chunk padded to an even length.
std::vector<std::uint8_t> wave_Write(const WaveFileDesc& desc);

// A sine tone of amplitude (0..1) of full scale, the same in every channel.
std::vector<std::int16_t> wave_Tone(double frequency, std::uint32_t rate, std::uint32_t frames, double amplitude,
                                    std::uint32_t channels = 1);

// Interleaved samples as little-endian bytes.
std::vector<std::uint8_t> wave_SampleBytes(const std::vector<std::int16_t>& samples);

WaveFileDesc wave_Pcm16(const std::vector<std::int16_t>& samples, std::uint16_t channels, std::uint32_t rate);

// IMA ADPCM blocks of blockAlign bytes; the last block is filled up with
// silence. Returns the frames of the samples. With reconstructed, also the
// samples a decoder gives back (every frame of every block, interleaved).
std::uint32_t wave_EncodeImaAdpcm(const std::vector<std::int16_t>& samples, std::uint32_t channels,
                                  std::uint32_t blockAlign, std::vector<std::uint8_t>* out,
                                  std::vector<std::int16_t>* reconstructed = nullptr);
// A file of format tag 17 with a "fact" chunk of the samples' frame count.
WaveFileDesc wave_ImaAdpcm(const std::vector<std::int16_t>& samples, std::uint16_t channels, std::uint32_t rate,
                           std::uint16_t blockAlign);

// MPEG layer 3 frames at the bit rate (bits per second); false when the
// encoder is missing or refuses.
bool wave_EncodeMp3(const std::vector<std::int16_t>& samples, std::uint32_t channels, std::uint32_t rate,
                    std::uint32_t bitRate, std::vector<std::uint8_t>* out);
// A file of format tag 85 around those frames; false as above.
bool wave_Mp3(const std::vector<std::int16_t>& samples, std::uint16_t channels, std::uint32_t rate,
              std::uint32_t bitRate, WaveFileDesc* out);
