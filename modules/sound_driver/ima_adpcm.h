// IMA ADPCM as RIFF/WAVE files carry it (format tag 17, 4 bits): blocks of
// block-align bytes, each starting with a 4-byte header per channel (the
// first sample and the step index), then the nibbles, low one first; in
// stereo the channels take turns every 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace snddrv {

// Sample frames one whole block gives: (block align - 4c) x 8 / 4c + 1 for
// c channels; 0 when the block cannot hold its headers.
std::uint32_t ImaFramesPerBlock(std::uint32_t blockAlign, std::uint32_t channels);

// Decodes one block, which may be cut short: writes at most maxFrames
// frames (interleaved) and returns how many it wrote; a block shorter than
// its headers gives none. Never reads past size bytes.
std::uint32_t ImaDecodeBlock(const std::uint8_t* block, std::size_t size, std::uint32_t channels,
                             std::uint32_t maxFrames, std::int16_t* out);

// Decodes the data into exactly frames frames, or as many as the blocks can
// hold when that is fewer; frames a cut block cannot give are silent. False
// for a layout that is no IMA ADPCM.
bool ImaDecode(const std::uint8_t* data, std::size_t size, std::uint32_t channels, std::uint32_t blockAlign,
               std::uint32_t frames, std::vector<std::int16_t>* out);

// The frames a whole data chunk of size bytes holds: every block, the last
// one counted whole.
std::uint64_t ImaFramesInData(std::uint64_t size, std::uint32_t blockAlign, std::uint32_t channels);

}  // namespace snddrv
