// The content of a stream: the samples of a RIFF/WAVE file on disk (at an
// offset, so archive members stored whole can be streamed in place), read a
// piece at a time. PCM is read as it is; IMA ADPCM and MPEG layer 3 are
// decoded to 16-bit samples on the way.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "modules/sound_driver/wave_layout.h"
#include "platform/sound/mp3_decoder.h"
#include "platform/sound/sound_source.h"

namespace snddrv {

class StreamReader {
public:
    // Null when the file, the offset or the header is wrong.
    static std::unique_ptr<StreamReader> Open(const char* path, std::uint32_t offset);
    // The same over bytes in memory (the fuzz target's way in); the bytes
    // must outlive the reader.
    static std::unique_ptr<StreamReader> OpenMemory(const void* data, std::size_t size);

    const snd::PcmFormat& Format() const { return format_; }
    const WaveLayout& Layout() const { return layout_; }

    // Appends at most frames frames to out; 0 at the end of the data (or
    // when the data turns out damaged).
    std::uint32_t Read(std::uint32_t frames, std::vector<std::uint8_t>* out);
    // Back to the first frame.
    void Rewind();
    // To the frame (the end when past it).
    void Seek(std::uint64_t frame);

private:
    StreamReader() = default;
    bool Start();
    std::uint32_t ReadPcm(std::uint32_t frames, std::vector<std::uint8_t>* out);
    // Decodes more into pending_; false at the end.
    bool DecodeMore();

    FileSource file_;
    std::unique_ptr<MemorySource> memory_;
    const ByteSource* source_ = nullptr;
    WaveLayout layout_;
    snd::PcmFormat format_;
    std::uint64_t readAt_ = 0;  // bytes of the data chunk consumed
    // The frame the next Read gives, and the first frame past the sound: a
    // "fact" chunk cuts off the padding of the last IMA ADPCM block.
    std::uint64_t frameAt_ = 0;
    std::uint64_t frameEnd_ = UINT64_MAX;
    std::vector<std::int16_t> pending_;  // decoded, not yet handed out
    std::size_t pendingAt_ = 0;
    std::unique_ptr<snd::Mp3Decoder> mp3_;
    bool mp3Done_ = false;
};

}  // namespace snddrv
