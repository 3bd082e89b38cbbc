// DXT1 encoding of a generated 1024 x 1024 image by our encoder, against
// libsquish's iterative cluster fit with our colour weights as its metric;
// both results are decoded by our decoder and their weighted errors printed.
#include <benchmark/benchmark.h>
#include <squish.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench_times.h"
#include "render/image/dxt_decode.h"
#include "render/image/dxt_encode.h"

namespace {

constexpr std::uint32_t kSide = 1024;

// Gradients, soft shapes, hard edges and noise: what textures hold.
const std::vector<std::uint32_t>& Image() {
    static const std::vector<std::uint32_t> pixels = [] {
        std::vector<std::uint32_t> made(std::size_t{kSide} * kSide);
        std::mt19937 random(1024);
        for (std::uint32_t y = 0; y < kSide; ++y) {
            for (std::uint32_t x = 0; x < kSide; ++x) {
                const double fx = x / double(kSide), fy = y / double(kSide);
                double r = 128 + 100 * std::sin(fx * 9 + fy * 3);
                double g = 128 + 90 * std::cos(fy * 7 - fx * 2);
                double b = 255 * fx * fy;
                if (((x / 96) + (y / 80)) % 5 == 0) r = 255 - r, b = 40;
                r += static_cast<int>(random() % 17) - 8;
                g += static_cast<int>(random() % 17) - 8;
                b += static_cast<int>(random() % 17) - 8;
                const auto clamp = [](double v) { return static_cast<std::uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
                made[std::size_t{y} * kSide + x] = 0xFF000000u | clamp(r) << 16 | clamp(g) << 8 | clamp(b);
            }
        }
        return made;
    }();
    return pixels;
}

// Weighted squared error per texel of the blocks, decoded by our decoder.
double WeightedError(const std::vector<std::uint8_t>& blocks) {
    std::vector<std::uint32_t> decoded(Image().size());
    r_DecodeBlocks(kSide, kSide, CPixelFormat::GetDXT1(), blocks.data(), kSide / 4 * 8,
                   reinterpret_cast<std::uint8_t*>(decoded.data()), kSide * 4);
    const double weights[3] = {kDXTWeightRed, kDXTWeightGreen, kDXTWeightBlue};
    double error = 0;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        for (int c = 0; c < 3; ++c) {
            const int shift = 16 - 8 * c;
            const double d = weights[c] * (static_cast<int>((decoded[i] >> shift) & 0xFF) - static_cast<int>((Image()[i] >> shift) & 0xFF));
            error += d * d;
        }
    }
    return error / static_cast<double>(decoded.size());
}

double g_oursError = 0, g_squishError = 0;

void BM_OurDXT1(benchmark::State& state) {
    std::vector<std::uint8_t> blocks(std::size_t{kSide} * kSide / 2);
    for (auto _ : state) {
        r_EncodeBlocks(kSide, kSide, CPixelFormat::GetA8R8G8B8(), reinterpret_cast<const std::uint8_t*>(Image().data()),
                       kSide * 4, CPixelFormat::GetDXT1(), blocks.data());
        benchmark::DoNotOptimize(blocks.data());
    }
    g_oursError = WeightedError(blocks);
    state.counters["error"] = g_oursError;
}

void BM_SquishDXT1(benchmark::State& state) {
    std::vector<squish::u8> rgba(Image().size() * 4);
    for (std::size_t i = 0; i < Image().size(); ++i) {
        rgba[4 * i] = static_cast<squish::u8>(Image()[i] >> 16);
        rgba[4 * i + 1] = static_cast<squish::u8>(Image()[i] >> 8);
        rgba[4 * i + 2] = static_cast<squish::u8>(Image()[i]);
        rgba[4 * i + 3] = static_cast<squish::u8>(Image()[i] >> 24);
    }
    float metric[3] = {static_cast<float>(kDXTWeightRed), static_cast<float>(kDXTWeightGreen), static_cast<float>(kDXTWeightBlue)};
    std::vector<std::uint8_t> blocks(std::size_t{kSide} * kSide / 2);
    for (auto _ : state) {
        squish::CompressImage(rgba.data(), kSide, kSide, blocks.data(), squish::kDxt1 | squish::kColourIterativeClusterFit,
                              metric);
        benchmark::DoNotOptimize(blocks.data());
    }
    g_squishError = WeightedError(blocks);
    state.counters["error"] = g_squishError;
}

BENCHMARK(BM_OurDXT1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SquishDXT1)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ours = reporter.times.find("BM_OurDXT1/iterations:2");
    const auto squish = reporter.times.find("BM_SquishDXT1/iterations:2");
    if (ours != reporter.times.end() && squish != reporter.times.end() && ours->second > 0) {
        std::printf("DXT1 1024x1024: ours %.0f ms, libsquish %.0f ms: %.2f of its rate (aim 0.25 or more); "
                    "weighted error per texel ours %.3f, libsquish %.3f\n",
                    ours->second, squish->second, squish->second / ours->second, g_oursError, g_squishError);
    }
    benchmark::Shutdown();
    return 0;
}
