// MPEG layer 3 frames decoded to 16-bit PCM through libavcodec, a piece at a
// time. Every output frame has the channel count and rate of the first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace snd {

class Mp3Decoder {
public:
    // Null when the library has no MPEG layer 3 decoder.
    static std::unique_ptr<Mp3Decoder> Make();
    ~Mp3Decoder();
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    // Decodes what the bytes complete and appends the samples (interleaved)
    // to out; the bytes may end in the middle of a frame. False when the
    // layout changes, the output would pass the cap, or the library fails.
    bool Feed(const std::uint8_t* data, std::size_t size, std::vector<std::int16_t>* out);
    // Decodes what is still held back and appends it.
    bool Finish(std::vector<std::int16_t>* out);
    // Forgets everything fed, for a fresh start at a new position.
    void Reset();

    // 0 until the first frame has been decoded.
    std::uint32_t Channels() const;
    std::uint32_t Rate() const;

    // The most samples one decoder gives (every call together).
    static constexpr std::uint64_t kMaxSamples = std::uint64_t{1} << 28;

    struct State;

private:
    explicit Mp3Decoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace snd
