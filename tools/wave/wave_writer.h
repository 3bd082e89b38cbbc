// RIFF/WAVE files for tests, fuzz seeds and content: PCM, IMA ADPCM (by our
// own encoder) and MPEG layer 3 (by libavcodec's encoder), with any further
// chunks a test wants around the data. Files of any shape, broken ones too,
// are written as a tree of chunks (RiffNode): chunks in any order, nested
// containers, sizes that claim more than there is, missing pad bytes.
#pragma once

#include <cstdint>
#include <optional>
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

// One chunk of a file: a container ("RIFF", "LIST") when it has a form type,
// with its children; else its body.
struct RiffNode {
    std::string id;    // four characters
    std::string form;  // four characters for a container, else empty
    std::vector<std::uint8_t> body;
    std::vector<RiffNode> children;
    bool pad = true;  // a chunk of odd size is followed by a pad byte
    std::optional<std::uint32_t> claimedSize;  // written in place of the true size
};

std::vector<std::uint8_t> wave_WriteTree(const std::vector<RiffNode>& chunks);
std::vector<std::uint8_t> wave_WriteTree(const RiffNode& chunk);

// The file of the description as a tree: "RIFF" of form "WAVE" holding
// "fmt ", the chunks before, "data" and the chunks after, so that a test can
// reorder, nest or break them. With formatBytes 16, 18 or 40 the "fmt "
// chunk has that size (the extra size and extra bytes cut or filled with
// zeros); 0 writes the description's own.
RiffNode wave_Tree(const WaveFileDesc& desc, std::uint32_t formatBytes = 0);
RiffNode wave_Leaf(const std::string& id, std::vector<std::uint8_t> body);
RiffNode wave_List(const std::string& form, std::vector<RiffNode> children);
RiffNode wave_FactChunk(std::uint32_t frames);
// A "cue " chunk of one cue point on the chunk (normally "data").
RiffNode wave_CueChunk(std::uint32_t cueId, std::uint32_t position, const std::string& chunkId = "data");
// A LIST of form "adtl" with one "ltxt" label of the cue's region length.
RiffNode wave_LabelList(std::uint32_t cueId, std::uint32_t regionLength);
// The engine's chunk: "vrek" with the sound flags and the pitch variation,
// inside a LIST of the form (the engine reads it only in "info").
RiffNode wave_VrekList(std::uint32_t soundFlags, float pitchVariation, const std::string& form = "info");
// The node inside `depth` LISTs of form "nest".
RiffNode wave_Nested(RiffNode inner, std::uint32_t depth);
// The first `at` bytes.
std::vector<std::uint8_t> wave_Cut(const std::vector<std::uint8_t>& bytes, std::size_t at);

// A sine tone of amplitude (0..1) of full scale, the same in every channel.
std::vector<std::int16_t> wave_Tone(double frequency, std::uint32_t rate, std::uint32_t frames, double amplitude,
                                    std::uint32_t channels = 1);

// Full-band noise of the amplitude from a fixed seed, so files repeat.
std::vector<std::int16_t> wave_Noise(std::uint32_t frames, double amplitude, std::uint32_t channels = 1,
                                     std::uint32_t seed = 1);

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
