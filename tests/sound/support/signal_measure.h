// Measurements of rendered sound: stereo 16-bit interleaved frames.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace sound_test {

using Frames = std::vector<std::int16_t>;

inline std::size_t FrameCount(const Frames& frames) { return frames.size() / 2; }

// Root mean square of one channel (0 left, 1 right) over [from, to) frames.
inline double Rms(const Frames& frames, int channel, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    to = std::min(to, FrameCount(frames));
    if (from >= to) return 0.0;
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        const double value = frames[i * 2 + static_cast<std::size_t>(channel)];
        sum += value * value;
    }
    return std::sqrt(sum / static_cast<double>(to - from));
}

inline double Db(double ratio) { return 20.0 * std::log10(ratio); }

// Frequency from the rising zero crossings of one channel over [from, to),
// each placed between its two samples.
inline double Frequency(const Frames& frames, int channel, double rate, std::size_t from = 0,
                        std::size_t to = SIZE_MAX) {
    to = std::min(to, FrameCount(frames));
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        const double a = frames[(i - 1) * 2 + static_cast<std::size_t>(channel)];
        const double b = frames[i * 2 + static_cast<std::size_t>(channel)];
        if (a < 0.0 && b >= 0.0) {
            const double at = static_cast<double>(i - 1) + (-a) / (b - a);
            if (first < 0.0) first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    return (crossings - 1) * rate / (last - first);
}

// The first and one past the last frame whose channel exceeds the level.
inline std::size_t FirstLoud(const Frames& frames, int channel, int level) {
    for (std::size_t i = 0; i < FrameCount(frames); ++i) {
        if (std::abs(frames[i * 2 + static_cast<std::size_t>(channel)]) > level) return i;
    }
    return FrameCount(frames);
}

inline std::size_t EndOfLoud(const Frames& frames, int channel, int level) {
    for (std::size_t i = FrameCount(frames); i > 0; --i) {
        if (std::abs(frames[(i - 1) * 2 + static_cast<std::size_t>(channel)]) > level) return i;
    }
    return 0;
}

inline bool AllSilent(const Frames& frames) {
    for (const std::int16_t sample : frames) {
        if (sample != 0) return false;
    }
    return true;
}

// A mono ramp whose every frame differs, so that a frame found in the
// output tells where in the sound the mixer stands.
inline std::vector<std::int16_t> Ramp(std::uint32_t frames) {
    std::vector<std::int16_t> samples(frames);
    for (std::uint32_t i = 0; i < frames; ++i) samples[i] = static_cast<std::int16_t>((i % 4096) * 8 - 16384);
    return samples;
}

}  // namespace sound_test
