// Generated A8R8G8B8 images (0xAARRGGBB, row by row) of the kinds textures
// hold, for the encoder's golden test and the DXT benchmark. Each is made
// the same way on every run and build.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace dxt_samples {

inline std::uint32_t Clamp(double v) { return static_cast<std::uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

inline std::uint32_t Pack(double a, double r, double g, double b) {
    return Clamp(a) << 24 | Clamp(r) << 16 | Clamp(g) << 8 | Clamp(b);
}

// Gradients, soft shapes, hard edges and a little noise.
inline std::vector<std::uint32_t> Texture(std::uint32_t side) {
    std::vector<std::uint32_t> made(std::size_t{side} * side);
    std::mt19937 random(1024);
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x) {
            const double fx = x / double(side), fy = y / double(side);
            double r = 128 + 100 * std::sin(fx * 9 + fy * 3);
            double g = 128 + 90 * std::cos(fy * 7 - fx * 2);
            double b = 255 * fx * fy;
            if (((x * 1024 / side / 96) + (y * 1024 / side / 80)) % 5 == 0) r = 255 - r, b = 40;
            r += static_cast<int>(random() % 17) - 8;
            g += static_cast<int>(random() % 17) - 8;
            b += static_cast<int>(random() % 17) - 8;
            made[std::size_t{y} * side + x] = Pack(255, r, g, b);
        }
    }
    return made;
}

// Every channel random: blocks with up to 16 unrelated colours.
inline std::vector<std::uint32_t> Noise(std::uint32_t side) {
    std::vector<std::uint32_t> made(std::size_t{side} * side);
    std::mt19937 random(77);
    for (std::uint32_t& texel : made) texel = 0xFF000000u | (random() & 0xFFFFFFu);
    return made;
}

// Slow gradients without noise: near-solid blocks and short ramps.
inline std::vector<std::uint32_t> Smooth(std::uint32_t side) {
    std::vector<std::uint32_t> made(std::size_t{side} * side);
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x) {
            made[std::size_t{y} * side + x] = Pack(255, 40 + x, 200 - y / 2.0, (x + y) / 4.0);
        }
    }
    return made;
}

// Blocks of one, two or three colours from a small set, with alpha in
// steps, 0 and 255: the single-colour and two-colour paths and every alpha
// candidate.
inline std::vector<std::uint32_t> FewColours(std::uint32_t side) {
    static const std::uint32_t kColours[] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080,
                                             0x7B3F10, 0x10C0A0, 0xF0E000, 0x204060};
    static const std::uint32_t kAlphas[] = {0, 255, 17, 128, 240, 255, 0, 64};
    std::vector<std::uint32_t> made(std::size_t{side} * side);
    std::mt19937 random(5);
    for (std::uint32_t by = 0; by < side; by += 4) {
        for (std::uint32_t bx = 0; bx < side; bx += 4) {
            const std::uint32_t used = 1 + random() % 3;
            std::uint32_t picks[3];
            for (std::uint32_t& pick : picks) pick = kColours[random() % 10];
            for (std::uint32_t t = 0; t < 16; ++t) {
                const std::uint32_t colour = picks[random() % used];
                const std::uint32_t alpha = kAlphas[random() % 8];
                made[std::size_t{by + t / 4} * side + bx + t % 4] = alpha << 24 | colour;
            }
        }
    }
    return made;
}

// A texture whose alpha ramps, with cut-out holes.
inline std::vector<std::uint32_t> Translucent(std::uint32_t side) {
    std::vector<std::uint32_t> made = Texture(side);
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x) {
            const bool hole = ((x / 6) + (y / 5)) % 7 == 0;
            const double alpha = hole ? 0 : 255.0 * (x + y) / (2.0 * side) + 20 * std::sin(x * 0.7);
            std::uint32_t& texel = made[std::size_t{y} * side + x];
            texel = (texel & 0xFFFFFFu) | Clamp(alpha) << 24;
        }
    }
    return made;
}

}  // namespace dxt_samples
