/*
 * Builds WAVE files in two stages: samples or a description become a tree of chunk nodes, and the
 * tree is then turned into bytes from the inside out. wave_Tree lays out the description, the
 * small chunk builders make further nodes to hang beside or inside it, and sizes are worked out
 * only when the tree is written, so nodes can be moved or edited until then. The tone and noise
 * generators give interleaved 16-bit samples, which wave_Pcm16 wraps in a description ready for
 * wave_Write. No state is kept between calls.
 */
#include "tools/wave/wave_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Low byte first, as RIFF wants; bits above the sixteenth are dropped, which Put32 relies on for
// its lower half.
void Put16(std::vector<std::uint8_t>* out, std::uint32_t value) {
    out->push_back(static_cast<std::uint8_t>(value));
    out->push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(std::vector<std::uint8_t>* out, std::uint32_t value) {
    Put16(out, value);
    Put16(out, value >> 16);
}

// The contents are built in their own buffer first, because the size stands before them and is not
// known until the children are written. A node with a form writes its children and ignores its
// body. A leaf of 3 bytes takes 8 + 3 + 1 = 12 bytes but states size 3; a LIST holding just that
// leaf states 4 + 12 = 16, since its form and the child's pad byte count as contents.
void PutNode(std::vector<std::uint8_t>* out, const RiffNode& node) {
    std::vector<std::uint8_t> contents;
    if (!node.form.empty()) {
        contents.insert(contents.end(), node.form.begin(), node.form.end());
        for (const RiffNode& child : node.children) PutNode(&contents, child);
    } else {
        contents = node.body;
    }
    out->insert(out->end(), node.id.begin(), node.id.end());
    // Only the size field takes the claimed value: the contents and the pad byte still follow the
    // real length.
    Put32(out, node.claimedSize ? *node.claimedSize : static_cast<std::uint32_t>(contents.size()));
    out->insert(out->end(), contents.begin(), contents.end());
    if (node.pad && contents.size() % 2) out->push_back(0);
}

std::vector<std::uint8_t> FormatBody(const WaveFileDesc& desc) {
    std::vector<std::uint8_t> format;
    Put16(&format, desc.formatTag);
    Put16(&format, desc.channels);
    Put32(&format, desc.samplesPerSec);
    Put32(&format, desc.avgBytesPerSec);
    Put16(&format, desc.blockAlign);
    Put16(&format, desc.bitsPerSample);
    // The extra size field makes the body 18 bytes instead of 16; it has to be there whenever
    // extra bytes follow.
    if (!desc.formatExtra.empty() || desc.writeExtraSize) {
        Put16(&format, static_cast<std::uint32_t>(desc.formatExtra.size()));
        format.insert(format.end(), desc.formatExtra.begin(), desc.formatExtra.end());
    }
    return format;
}

}  // namespace

std::vector<std::uint8_t> wave_WriteTree(const std::vector<RiffNode>& chunks) {
    std::vector<std::uint8_t> file;
    for (const RiffNode& chunk : chunks) PutNode(&file, chunk);
    return file;
}

std::vector<std::uint8_t> wave_WriteTree(const RiffNode& chunk) { return wave_WriteTree(std::vector<RiffNode>{chunk}); }

RiffNode wave_Leaf(const std::string& id, std::vector<std::uint8_t> body) {
    RiffNode node;
    node.id = id;
    node.body = std::move(body);
    return node;
}

RiffNode wave_List(const std::string& form, std::vector<RiffNode> children) {
    RiffNode node;
    node.id = "LIST";
    node.form = form;
    node.children = std::move(children);
    return node;
}

RiffNode wave_Tree(const WaveFileDesc& desc, std::uint32_t formatBytes) {
    std::vector<std::uint8_t> format = FormatBody(desc);
    if (formatBytes != 0) {
        if (format.size() < 18) Put16(&format, 0);
        format.resize(formatBytes, 0);
        // The extra size tells what follows it.
        if (formatBytes >= 18) {
            // The size field itself ends at byte 18, so a 40-byte format has 40 - 18 = 22 extra
            // bytes, written as 22, 0. This replaces the description's own extra size, which may
            // no longer fit after the resize.
            const std::uint32_t extra = formatBytes - 18;
            format[16] = static_cast<std::uint8_t>(extra);
            format[17] = static_cast<std::uint8_t>(extra >> 8);
        }
    }
    RiffNode riff;
    riff.id = "RIFF";
    riff.form = "WAVE";
    riff.children.push_back(wave_Leaf("fmt ", std::move(format)));
    for (const WaveChunk& chunk : desc.before) riff.children.push_back(wave_Leaf(chunk.id, chunk.body));
    riff.children.push_back(wave_Leaf("data", desc.data));
    for (const WaveChunk& chunk : desc.after) riff.children.push_back(wave_Leaf(chunk.id, chunk.body));
    return riff;
}

RiffNode wave_FactChunk(std::uint32_t frames) {
    std::vector<std::uint8_t> body;
    Put32(&body, frames);
    return wave_Leaf("fact", std::move(body));
}

RiffNode wave_CueChunk(std::uint32_t cueId, std::uint32_t position, const std::string& chunkId) {
    std::vector<std::uint8_t> body;
    // One cue point, so the body is 4 + 24 = 28 bytes. The chunk id goes in as it is: with a
    // length other than four the fields after it would shift.
    Put32(&body, 1);
    Put32(&body, cueId);
    Put32(&body, position);
    body.insert(body.end(), chunkId.begin(), chunkId.end());
    Put32(&body, 0);  // chunk start
    Put32(&body, 0);  // block start
    Put32(&body, position);  // sample offset
    return wave_Leaf("cue ", std::move(body));
}

// The cue id must be the one given to wave_CueChunk, as it is all that ties the length to a
// position.
RiffNode wave_LabelList(std::uint32_t cueId, std::uint32_t regionLength) {
    std::vector<std::uint8_t> label;
    Put32(&label, cueId);
    Put32(&label, regionLength);
    const char purpose[] = "rgn ";
    // Four characters only: the array also holds a terminating zero, which would push the fields
    // after it out of place.
    label.insert(label.end(), purpose, purpose + 4);
    Put16(&label, 0);  // country
    Put16(&label, 0);  // language
    Put16(&label, 0);  // dialect
    Put16(&label, 0);  // code page
    return wave_List("adtl", {wave_Leaf("ltxt", std::move(label))});
}

RiffNode wave_VrekList(std::uint32_t soundFlags, float pitchVariation, const std::string& form) {
    std::vector<std::uint8_t> body;
    Put32(&body, soundFlags);
    std::uint32_t bits = 0;
    // Copies the bit pattern, not the number: 1.0f becomes 0x3F800000 and is written as 00 00 80
    // 3F.
    std::memcpy(&bits, &pitchVariation, sizeof bits);
    Put32(&body, bits);
    return wave_List(form, {wave_Leaf("vrek", std::move(body))});
}

RiffNode wave_Nested(RiffNode inner, std::uint32_t depth) {
    // Each pass adds 12 bytes around the node (id, size and form); depth 0 gives it back
    // unchanged. PutNode recurses once per level and copies the contents again at each, so a great
    // depth costs stack and time.
    for (std::uint32_t i = 0; i < depth; ++i) inner = wave_List("nest", {std::move(inner)});
    return inner;
}

std::vector<std::uint8_t> wave_Cut(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    // A cut past the end gives the whole input, since the length is held to the size.
    return std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at, bytes.size())));
}

std::vector<std::uint8_t> wave_Write(const WaveFileDesc& desc) { return wave_WriteTree(wave_Tree(desc)); }

std::vector<std::int16_t> wave_Tone(double frequency, std::uint32_t rate, std::uint32_t frames, double amplitude,
                                    std::uint32_t channels) {
    std::vector<std::int16_t> samples;
    samples.reserve(std::size_t{frames} * channels);
    // Radians per frame, so the rate must not be 0. With 441 Hz at 44100 a cycle takes 100 frames,
    // and frame 25 is the first peak: 32767 at amplitude 1.
    const double step = 2.0 * 3.14159265358979323846 * frequency / rate;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const auto value = static_cast<std::int16_t>(std::lround(std::sin(step * i) * amplitude * 32767.0));
        for (std::uint32_t c = 0; c < channels; ++c) samples.push_back(value);
    }
    return samples;
}

std::vector<std::int16_t> wave_Noise(std::uint32_t frames, double amplitude, std::uint32_t channels,
                                     std::uint32_t seed) {
    std::vector<std::int16_t> samples;
    samples.reserve(std::size_t{frames} * channels);
    // Xorshift never leaves 0, so a seed of 0 would give a constant; it is replaced, and seeds 0
    // and 1 give the same noise.
    std::uint32_t state = seed ? seed : 1;
    for (std::size_t i = 0; i < std::size_t{frames} * channels; ++i) {
        // xorshift: cheap and the same on every machine.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Maps the state to -1..1. Seed 1 steps to 270369 first, which gives about -0.99987 and,
        // at amplitude 1, the sample -32763. Each channel draws its own value, unlike the tone.
        const double unit = static_cast<double>(state) / 4294967295.0 * 2.0 - 1.0;
        samples.push_back(static_cast<std::int16_t>(std::lround(unit * amplitude * 32767.0)));
    }
    return samples;
}

std::vector<std::uint8_t> wave_SampleBytes(const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(samples.size() * 2);
    // The cast keeps the two's complement bits: -2 is written as FE FF.
    for (const std::int16_t sample : samples) Put16(&bytes, static_cast<std::uint16_t>(sample));
    return bytes;
}

WaveFileDesc wave_Pcm16(const std::vector<std::int16_t>& samples, std::uint16_t channels, std::uint32_t rate) {
    WaveFileDesc desc;
    desc.formatTag = 1;
    desc.channels = channels;
    desc.samplesPerSec = rate;
    desc.bitsPerSample = 16;
    // Bytes per frame, from which the byte rate follows: stereo at 44100 gives 4 and 176400. The
    // samples are taken as whole frames without a check.
    desc.blockAlign = static_cast<std::uint16_t>(channels * 2);
    desc.avgBytesPerSec = rate * desc.blockAlign;
    desc.data = wave_SampleBytes(samples);
    return desc;
}
