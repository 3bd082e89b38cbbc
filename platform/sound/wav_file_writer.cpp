/*
 * Writes 16-bit PCM samples to a WAVE file whose length is not known until the end. Open puts down
 * a header for no samples, Write appends and counts the bytes, and Close returns to the start to
 * write the header again with the final count. A failure is kept in ok_ and makes further writes
 * and the Close report false.
 */
#include "platform/sound/wav_file_writer.h"

#include <cstring>
#include <vector>

namespace snd {
namespace {

// Leaves room for the header within the 32-bit sizes: 4294967295 - 44 = 4294967251 bytes.
constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - kPcmWaveHeaderBytes;

void Put16(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t value) {
    Put16(at, value);
    Put16(at + 2, value >> 16);
}

}  // namespace

void WritePcmWaveHeader(std::uint8_t* out, std::uint32_t channels, std::uint32_t bits, std::uint32_t rate,
                        std::uint32_t dataBytes) {
    const std::uint32_t blockAlign = channels * bits / 8;
    std::memcpy(out, "RIFF", 4);
    // The RIFF size leaves out its own tag and size field, 8 bytes: 36 with no samples, 1036 with
    // 1000 bytes of them.
    Put32(out + 4, kPcmWaveHeaderBytes - 8 + dataBytes);
    std::memcpy(out + 8, "WAVEfmt ", 8);
    Put32(out + 16, 16);
    Put16(out + 20, 1);
    Put16(out + 22, channels);
    Put32(out + 24, rate);
    // Bytes per second: at 44100 Hz, 16-bit stereo frames of 4 bytes make 176400.
    Put32(out + 28, rate * blockAlign);
    Put16(out + 32, blockAlign);
    Put16(out + 34, bits);
    std::memcpy(out + 36, "data", 4);
    Put32(out + 40, dataBytes);
}

void WriteSampleBytes(const std::int16_t* samples, std::size_t count, std::uint8_t* out) {
    for (std::size_t i = 0; i < count; ++i) Put16(out + i * 2, static_cast<std::uint16_t>(samples[i]));
}

WavFileWriter::~WavFileWriter() { Close(); }

bool WavFileWriter::Open(const std::string& path, std::uint32_t channels, std::uint32_t rate) {
    Close();
    if (channels == 0 || rate == 0) return false;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return false;
    channels_ = channels;
    dataBytes_ = 0;
    std::uint8_t header[kPcmWaveHeaderBytes];
    WritePcmWaveHeader(header, channels, 16, rate, 0);
    ok_ = std::fwrite(header, 1, sizeof header, file_) == sizeof header;
    rate_ = rate;
    return ok_;
}

bool WavFileWriter::Write(const std::int16_t* samples, std::uint32_t frames) {
    if (!file_ || !ok_) return false;
    // Computed in 64 bits so that a large frame count cannot wrap and slip under the limit.
    const std::uint64_t bytes = std::uint64_t{frames} * channels_ * 2;
    if (dataBytes_ + bytes > kMaxDataBytes) {
        ok_ = false;
        return false;
    }
    std::vector<std::uint8_t> out(static_cast<std::size_t>(bytes));
    WriteSampleBytes(samples, out.size() / 2, out.data());
    ok_ = std::fwrite(out.data(), 1, out.size(), file_) == out.size();
    if (ok_) dataBytes_ += bytes;
    return ok_;
}

bool WavFileWriter::Close() {
    if (!file_) return false;
    std::uint8_t header[kPcmWaveHeaderBytes];
    WritePcmWaveHeader(header, channels_, 16, rate_, static_cast<std::uint32_t>(dataBytes_));
    // After an earlier failure the header is left as Open wrote it. The file is closed either way,
    // and fclose counts too, since buffered bytes may fail to reach the disk only then.
    bool ok = ok_ && std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(header, 1, sizeof header, file_) == sizeof header;
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    ok_ = false;
    return ok;
}

}  // namespace snd
