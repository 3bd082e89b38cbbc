// DXT1 encoding of a generated 1024 x 1024 image on one thread by our
// encoder, against libsquish's iterative cluster fit with our colour weights
// as its metric, called block by block on one thread too (its CompressImage
// spreads the blocks over every core). Both results are decoded by our
// decoder and their weighted errors compared.
#include <benchmark/benchmark.h>
#include <squish.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_times.h"
#include "render/image/dxt_decode.h"
#include "render/image/dxt_encode.h"
#include "tests/render/support/dxt_sample_images.h"

namespace {

// Runs both encoders over one shared image inside their timed loops and scores each result after
// its loop ends. Image() supplies the pixels to both benchmarks and to WeightedError, which
// decodes the finished blocks and compares them with those same pixels. Each benchmark leaves its
// error in a global, and main's callback joins the two with the reporter's times for the summary.
constexpr std::uint32_t kSide = 1024;

const std::vector<std::uint32_t>& Image() {
    static const std::vector<std::uint32_t> pixels = dxt_samples::Texture(kSide);
    return pixels;
}

// Weighted squared error per texel of the blocks, decoded by our decoder.
double WeightedError(const std::vector<std::uint8_t>& blocks) {
    std::vector<std::uint32_t> decoded(Image().size());
    // A DXT1 block holds 4 x 4 texels in 8 bytes, so a row of blocks is 1024 / 4 * 8 = 2048 bytes,
    // while a decoded row is 4096.
    r_DecodeBlocks(kSide, kSide, CPixelFormat::GetDXT1(), blocks.data(), kSide / 4 * 8,
                   reinterpret_cast<std::uint8_t*>(decoded.data()), kSide * 4);
    const double weights[3] = {kDXTWeightRed, kDXTWeightGreen, kDXTWeightBlue};
    double error = 0;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        for (int c = 0; c < 3; ++c) {
            // Shifts of 16, 8 and 0 pick red, green and blue, in the order of the weights; alpha
            // is not scored.
            const int shift = 16 - 8 * c;
            // The weight is applied before squaring, so a channel off by 2 with weight w adds 4 *
            // w * w.
            const double d = weights[c] * (static_cast<int>((decoded[i] >> shift) & 0xFF) - static_cast<int>((Image()[i] >> shift) & 0xFF));
            error += d * d;
        }
    }
    return error / static_cast<double>(decoded.size());
}

double g_oursError = 0, g_squishError = 0;

void BM_OurDXT1(benchmark::State& state) {
    // Half a byte per texel: 524,288 bytes, or 65,536 blocks.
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
    // Each block's texels as libsquish takes them: 16 x RGBA bytes.
    const std::uint32_t blocksPerRow = kSide / 4;
    std::vector<squish::u8> rgba(Image().size() * 4);
    for (std::size_t i = 0; i < Image().size(); ++i) {
        const std::size_t x = i % kSide, y = i / kSide;
        // Texels are regrouped so that each block's 16 lie together, row by row. For x = 5, y = 6
        // the block is 1 * 256 + 1 = 257 and the texel in it 2 * 4 + 1 = 9, giving byte (257 * 16
        // + 9) * 4 = 16484.
        squish::u8* const texel = &rgba[((y / 4 * blocksPerRow + x / 4) * 16 + (y % 4) * 4 + x % 4) * 4];
        texel[0] = static_cast<squish::u8>(Image()[i] >> 16);
        texel[1] = static_cast<squish::u8>(Image()[i] >> 8);
        texel[2] = static_cast<squish::u8>(Image()[i]);
        texel[3] = static_cast<squish::u8>(Image()[i] >> 24);
    }
    float metric[3] = {static_cast<float>(kDXTWeightRed), static_cast<float>(kDXTWeightGreen), static_cast<float>(kDXTWeightBlue)};
    std::vector<std::uint8_t> blocks(std::size_t{kSide} * kSide / 2);
    for (auto _ : state) {
        for (std::size_t b = 0; b < blocks.size() / 8; ++b) {
            // One block is 64 bytes of RGBA in and 8 bytes out, so b steps both buffers together.
            squish::Compress(&rgba[b * 64], &blocks[b * 8], squish::kDxt1 | squish::kColourIterativeClusterFit, metric);
        }
        benchmark::DoNotOptimize(blocks.data());
    }
    g_squishError = WeightedError(blocks);
    state.counters["error"] = g_squishError;
}

BENCHMARK(BM_OurDXT1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SquishDXT1)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    return bench_Main(argc, argv, [](const TimeKeepingReporter& reporter) {
        // The library appends "/iterations:2" to the registered name, hence the slash.
        const double ours = reporter.Time("BM_OurDXT1/");
        const double squish = reporter.Time("BM_SquishDXT1/");
        std::printf("DXT1 1024x1024: ours %.0f ms, libsquish %.0f ms; weighted error per texel ours %.3f, libsquish %.3f\n",
                    ours, squish, g_oursError, g_squishError);
        // The error ratio is printed as 0 when libsquish's error is 0, which is also its value if
        // that benchmark did not run.
        bench_PrintRatioLine("DXT1 encoding, ours / libsquish's iterative cluster fit, one thread each: %.2fx the rate "
                             "(goal >= 0.25x), at %.2fx its error (goal <= 1.0x)",
                             bench_RateRatio(ours, squish), g_squishError > 0 ? g_oursError / g_squishError : 0.0);
    });
}
