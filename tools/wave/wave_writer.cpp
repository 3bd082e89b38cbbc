#include "tools/wave/wave_writer.h"

#include <algorithm>
#include <cmath>

namespace {

void Put16(std::vector<std::uint8_t>* out, std::uint32_t value) {
    out->push_back(static_cast<std::uint8_t>(value));
    out->push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(std::vector<std::uint8_t>* out, std::uint32_t value) {
    Put16(out, value);
    Put16(out, value >> 16);
}

void PutChunk(std::vector<std::uint8_t>* out, const std::string& id, const std::vector<std::uint8_t>& body) {
    out->insert(out->end(), id.begin(), id.end());
    Put32(out, static_cast<std::uint32_t>(body.size()));
    out->insert(out->end(), body.begin(), body.end());
    if (body.size() % 2) out->push_back(0);
}

}  // namespace

std::vector<std::uint8_t> wave_Write(const WaveFileDesc& desc) {
    std::vector<std::uint8_t> format;
    Put16(&format, desc.formatTag);
    Put16(&format, desc.channels);
    Put32(&format, desc.samplesPerSec);
    Put32(&format, desc.avgBytesPerSec);
    Put16(&format, desc.blockAlign);
    Put16(&format, desc.bitsPerSample);
    if (!desc.formatExtra.empty() || desc.writeExtraSize) {
        Put16(&format, static_cast<std::uint32_t>(desc.formatExtra.size()));
        format.insert(format.end(), desc.formatExtra.begin(), desc.formatExtra.end());
    }
    std::vector<std::uint8_t> body = {'W', 'A', 'V', 'E'};
    PutChunk(&body, "fmt ", format);
    for (const WaveChunk& chunk : desc.before) PutChunk(&body, chunk.id, chunk.body);
    PutChunk(&body, "data", desc.data);
    for (const WaveChunk& chunk : desc.after) PutChunk(&body, chunk.id, chunk.body);
    std::vector<std::uint8_t> file;
    PutChunk(&file, "RIFF", body);
    return file;
}

std::vector<std::int16_t> wave_Tone(double frequency, std::uint32_t rate, std::uint32_t frames, double amplitude,
                                    std::uint32_t channels) {
    std::vector<std::int16_t> samples;
    samples.reserve(std::size_t{frames} * channels);
    const double step = 2.0 * 3.14159265358979323846 * frequency / rate;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const auto value = static_cast<std::int16_t>(std::lround(std::sin(step * i) * amplitude * 32767.0));
        for (std::uint32_t c = 0; c < channels; ++c) samples.push_back(value);
    }
    return samples;
}

std::vector<std::uint8_t> wave_SampleBytes(const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(samples.size() * 2);
    for (const std::int16_t sample : samples) Put16(&bytes, static_cast<std::uint16_t>(sample));
    return bytes;
}

WaveFileDesc wave_Pcm16(const std::vector<std::int16_t>& samples, std::uint16_t channels, std::uint32_t rate) {
    WaveFileDesc desc;
    desc.formatTag = 1;
    desc.channels = channels;
    desc.samplesPerSec = rate;
    desc.bitsPerSample = 16;
    desc.blockAlign = static_cast<std::uint16_t>(channels * 2);
    desc.avgBytesPerSec = rate * desc.blockAlign;
    desc.data = wave_SampleBytes(samples);
    return desc;
}
