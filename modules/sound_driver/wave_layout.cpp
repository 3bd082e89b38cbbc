/*
 * Finds the format and the samples of a RIFF/WAVE file through ByteSource, which reads from memory
 * or from part of a disk file. ReadWaveLayout walks the chunks in file order and ends at the first
 * "data" chunk, so "fmt " and "fact" count only when they come before it. FormatError then decides
 * whether the format can be played.
 */
#include "modules/sound_driver/wave_layout.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "modules/sound_driver/ima_adpcm.h"

namespace snddrv {
namespace {

constexpr std::uint32_t kMaxRate = 384000;

// Put together byte by byte, so neither the alignment of the pointer nor the byte order of the
// machine matters.
std::uint16_t Le16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | (at[1] << 8)); }

std::uint32_t Le32(const std::uint8_t* at) { return std::uint32_t{Le16(at)} | (std::uint32_t{Le16(at + 2)} << 16); }

bool IdIs(const std::uint8_t* at, const char* id) { return std::memcmp(at, id, 4) == 0; }

void ReadFormat(const std::uint8_t* bytes, std::uint32_t size, QVWaveFormat* format) {
    // The zero padding lets a short chunk be read like a full one: with 16 bytes, extraSize comes
    // out as 0.
    std::uint8_t padded[kQVWaveFormatBytes] = {};
    std::memcpy(padded, bytes, std::min<std::uint32_t>(size, kQVWaveFormatBytes));
    format->formatTag = Le16(padded);
    format->channels = Le16(padded + 2);
    format->samplesPerSec = Le32(padded + 4);
    format->avgBytesPerSec = Le32(padded + 8);
    format->blockAlign = Le16(padded + 12);
    format->bitsPerSample = Le16(padded + 14);
    format->extraSize = Le16(padded + 16);
}

}  // namespace

bool MemorySource::Read(std::uint64_t offset, void* out, std::size_t size) const {
    // The offset is checked first, so the subtraction cannot wrap; offset + size could overflow.
    if (offset > size_ || size > size_ - offset) return false;
    if (size) std::memcpy(out, data_ + offset, size);
    return true;
}

FileSource::~FileSource() {
    if (file_) std::fclose(file_);
}

bool FileSource::Open(const char* path, std::uint64_t offset) {
    // A source opens one file in its life; a further call returns false and keeps the first.
    if (file_ || !path || !*path) return false;
    // Only a regular file: opening a pipe would wait for a writer.
    std::error_code error;
    // The error_code overload answers false for a path that cannot be examined, where the other
    // one would throw.
    if (!std::filesystem::is_regular_file(path, error)) return false;
    file_ = std::fopen(path, "rb");
    if (!file_) return false;
    if (std::fseek(file_, 0, SEEK_END) != 0) return false;
    const long end = std::ftell(file_);
    if (end < 0 || static_cast<std::uint64_t>(end) < offset) return false;
    // Set only after all checks, so size_ stays 0 after a failed Open and Read refuses everything
    // but an empty read.
    base_ = offset;
    size_ = static_cast<std::uint64_t>(end) - offset;
    return true;
}

bool FileSource::Read(std::uint64_t offset, void* out, std::size_t size) const {
    if (!file_ || offset > size_ || size > size_ - offset) return false;
    if (size == 0) return true;
    // Each read seeks first, so reads may come in any order. They share the file's one position,
    // though, so two threads must not read the same source at once.
    if (std::fseek(file_, static_cast<long>(base_ + offset), SEEK_SET) != 0) return false;
    return std::fread(out, 1, size, file_) == size;
}

WaveError ReadWaveLayout(const ByteSource& source, WaveLayout* layout) {
    *layout = WaveLayout{};
    std::uint8_t header[12];
    if (!source.Read(0, header, sizeof header) || !IdIs(header, "RIFF") || !IdIs(header + 8, "WAVE")) {
        return WaveError::NotRiffWave;
    }
    // The RIFF size counts from byte 8: a field of 36 ends the container at byte 44. The sum is
    // 64-bit, so a field near the 32-bit limit does not wrap.
    const std::uint64_t end = std::min<std::uint64_t>(source.Size(), std::uint64_t{8} + Le32(header + 4));
    bool haveFormat = false;
    std::uint64_t at = sizeof header;
    while (at + 8 <= end) {
        std::uint8_t chunk[8];
        if (!source.Read(at, chunk, sizeof chunk)) break;
        const std::uint64_t body = at + 8;
        // The loop condition guarantees body <= end, so the subtraction cannot wrap.
        const std::uint64_t size = std::min<std::uint64_t>(Le32(chunk + 4), end - body);
        if (IdIs(chunk, "fmt ")) {
            // Tag, channels, rate, byte rate, block align and bits at least.
            if (size < 16) return WaveError::NoFormat;
            std::uint8_t bytes[kQVWaveFormatBytes];
            const auto take = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, sizeof bytes));
            if (!source.Read(body, bytes, take)) return WaveError::NoFormat;
            ReadFormat(bytes, take, &layout->format);
            haveFormat = true;
        } else if (IdIs(chunk, "fact") && size >= 4) {
            std::uint8_t frames[4];
            if (source.Read(body, frames, sizeof frames)) layout->factFrames = Le32(frames);
        } else if (IdIs(chunk, "data")) {
            // Without a format before them the samples cannot be interpreted, and the walk does
            // not look beyond the data.
            if (!haveFormat) return WaveError::NoFormat;
            if (size == 0) return WaveError::NoData;
            layout->dataOffset = body;
            layout->dataSize = static_cast<std::uint32_t>(size);
            // The layout is already filled in here, even when the format turns out to be
            // unplayable.
            return FormatError(layout->format);
        }
        // Chunks start at even offsets, so an odd size is followed by a padding byte: a body at 20
        // with size 5 puts the next chunk at 26. Each round moves on by at least the 8 header
        // bytes, so the loop ends.
        at = body + size + (size & 1);
    }
    return haveFormat ? WaveError::NoData : WaveError::NoFormat;
}

WaveError FormatError(const QVWaveFormat& format) {
    if (format.channels < 1 || format.channels > 2) return WaveError::BadFormat;
    if (format.samplesPerSec == 0 || format.samplesPerSec > kMaxRate) return WaveError::BadFormat;
    switch (format.formatTag) {
    case kQVWaveFormatPcm:
        if (format.bitsPerSample != 8 && format.bitsPerSample != 16) return WaveError::BadFormat;
        return WaveError::None;
    case kQVWaveFormatImaAdpcm:
        if (format.bitsPerSample != 4 || ImaFramesPerBlock(format.blockAlign, format.channels) == 0) {
            return WaveError::BadFormat;
        }
        return WaveError::None;
    // Only the channels and rate are checked for MPEG layer 3; bits and block size are not looked
    // at.
    case kQVWaveFormatMpegLayer3: return WaveError::None;
    default: return WaveError::BadFormat;
    }
}

}  // namespace snddrv
