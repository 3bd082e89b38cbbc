// Packing a chunk list through CCompress against zlib's compress called
// directly on the same chunks, and the unpacking against uncompress. Prints
// the ratios at the end.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include "bench_times.h"

#include <cstdio>
#include <vector>

#include "files/compress/compress.h"
#include "files/streams/streams.h"
#include "qv_memory.h"

namespace {

constexpr int kChunks = 16;

struct Fixture {
    ChunkHeader* source = nullptr;
    ChunkHeader* packed = nullptr;
    std::vector<std::vector<std::uint8_t>> rawPacked;  // the reference's blocks

    Fixture() {
        const std::uint32_t perChunk = QVChunkClassSize(kChunkOutputClass) - kChunkHeaderSize;
        std::vector<std::uint8_t> data(std::size_t{perChunk} * kChunks);
        std::uint32_t state = 9;
        for (std::uint8_t& b : data) {
            state = state * 1103515245u + 12345u;
            b = static_cast<std::uint8_t>('a' + ((state >> 16) % 12));
        }
        IOutStream* const out = CreateChunkOutStream(&source);
        if (!out || out->Write(data.data(), static_cast<std::uint32_t>(data.size())) != QV_OK) std::abort();
        out->Release();
        if (GetCompress().CompressChunkList(source, &packed) != 0) std::abort();
        for (const ChunkHeader* chunk = source; chunk; chunk = chunk->next) {
            std::vector<std::uint8_t> block(compressBound(ChunkDataSize(chunk)));
            uLongf length = block.size();
            if (compress(block.data(), &length, ChunkData(chunk), ChunkDataSize(chunk)) != Z_OK) std::abort();
            block.resize(length);
            rawPacked.push_back(std::move(block));
        }
    }
    ~Fixture() {
        FreeChunkList(source);
        FreeChunkList(packed);
    }
};

Fixture& GetFixture() {
    static Fixture fixture;
    return fixture;
}

void BM_CompressChunkList(benchmark::State& state) {
    Fixture& f = GetFixture();
    for (auto _ : state) {
        ChunkHeader* out = nullptr;
        if (GetCompress().CompressChunkList(f.source, &out) != 0) state.SkipWithError("packing failed");
        FreeChunkList(out);
    }
}
BENCHMARK(BM_CompressChunkList)->Unit(benchmark::kMillisecond);

void BM_ZlibCompressChunks(benchmark::State& state) {
    Fixture& f = GetFixture();
    std::vector<std::uint8_t> block(compressBound(ChunkDataSize(f.source)));
    for (auto _ : state) {
        for (const ChunkHeader* chunk = f.source; chunk; chunk = chunk->next) {
            uLongf length = block.size();
            compress(block.data(), &length, ChunkData(chunk), ChunkDataSize(chunk));
            benchmark::DoNotOptimize(length);
        }
    }
}
BENCHMARK(BM_ZlibCompressChunks)->Unit(benchmark::kMillisecond);

void BM_DecompressChunkList(benchmark::State& state) {
    Fixture& f = GetFixture();
    for (auto _ : state) {
        ChunkHeader* out = nullptr;
        if (GetCompress().DecompressChunkList(f.packed, &out) != 0) state.SkipWithError("unpacking failed");
        FreeChunkList(out);
    }
}
BENCHMARK(BM_DecompressChunkList)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompressChunks(benchmark::State& state) {
    Fixture& f = GetFixture();
    std::vector<std::uint8_t> chunk(ChunkDataSize(f.source));
    for (auto _ : state) {
        for (const std::vector<std::uint8_t>& block : f.rawPacked) {
            uLongf length = chunk.size();
            uncompress(chunk.data(), &length, block.data(), block.size());
            benchmark::DoNotOptimize(length);
        }
    }
}
BENCHMARK(BM_ZlibUncompressChunks)->Unit(benchmark::kMillisecond);

void PrintRatio(const std::map<std::string, double>& times, const char* what, const char* ours, const char* zlib) {
    const auto a = times.find(ours);
    const auto b = times.find(zlib);
    if (a == times.end() || b == times.end() || a->second <= 0) return;
    std::printf("%s: %.2fx the speed of zlib called directly (%.2f ms against %.2f ms for %d chunks)\n", what,
                b->second / a->second, a->second, b->second, kChunks);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatio(reporter.times, "chunk-list packing", "BM_CompressChunkList", "BM_ZlibCompressChunks");
    PrintRatio(reporter.times, "chunk-list unpacking", "BM_DecompressChunkList", "BM_ZlibUncompressChunks");
    benchmark::Shutdown();
    return 0;
}
