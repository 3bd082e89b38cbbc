// Where a RIFF/WAVE file keeps what the driver plays: its "fmt " and "data"
// chunks (and "fact", for IMA ADPCM), read from memory or from a disk file
// at an offset. Every size is checked against the bytes there are: a chunk
// that runs past the end of the RIFF container or of the bytes is cut there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "qv_sound_sys.h"

namespace snddrv {

// Random access to the bytes of one file.
class ByteSource {
public:
    virtual std::uint64_t Size() const = 0;
    // Exactly size bytes at the offset, or false.
    virtual bool Read(std::uint64_t offset, void* out, std::size_t size) const = 0;

protected:
    ~ByteSource() = default;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const void* data, std::size_t size) : data_(static_cast<const std::uint8_t*>(data)), size_(size) {}
    std::uint64_t Size() const override { return size_; }
    bool Read(std::uint64_t offset, void* out, std::size_t size) const override;
    const std::uint8_t* Data() const { return data_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// The bytes of a disk file from an offset on.
class FileSource final : public ByteSource {
public:
    FileSource() = default;
    ~FileSource();
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // False when the path is no regular file, or the file does not open or
    // ends before the offset.
    bool Open(const char* path, std::uint64_t offset);
    std::uint64_t Size() const override { return size_; }
    bool Read(std::uint64_t offset, void* out, std::size_t size) const override;

private:
    std::FILE* file_ = nullptr;
    std::uint64_t base_ = 0;
    std::uint64_t size_ = 0;
};

struct WaveLayout {
    QVWaveFormat format;
    std::uint64_t dataOffset = 0;  // from the start of the source
    std::uint32_t dataSize = 0;    // as far as the bytes go
    std::uint32_t factFrames = 0;  // 0 without a "fact" chunk
};

enum class WaveError : std::uint8_t {
    None,
    NotRiffWave,  // no "RIFF" ... "WAVE" at the start
    NoFormat,     // no "fmt " chunk before the data, or one too short
    NoData,       // no "data" chunk, or an empty one
    BadFormat,    // a format the driver does not play
};

// Reads the layout; the format is checked by FormatError. The chunks are
// looked for at the top level of the RIFF container only.
WaveError ReadWaveLayout(const ByteSource& source, WaveLayout* layout);
// What is wrong with the format for playing; None when it is fine: PCM of 8
// or 16 bits, IMA ADPCM of 4 bits whose block holds its headers, or MPEG
// layer 3; 1 or 2 channels; a rate of 1 Hz to 384 kHz.
WaveError FormatError(const QVWaveFormat& format);

}  // namespace snddrv
