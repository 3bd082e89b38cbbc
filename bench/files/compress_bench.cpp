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

// Times packing and unpacking of one fixed chunk list, through the project's compressor and
// through bare zlib calls. The fixture prepares the source list, its packed form and one zlib
// block per source chunk, so the unpacking benchmarks start from finished input. The benchmarks
// only read these and write their results elsewhere, so they can run in any order.
constexpr int kChunks = 16;

struct Fixture {
    ChunkHeader* source = nullptr;
    ChunkHeader* packed = nullptr;
    // Holds one block per source chunk, in list order, trimmed to its packed length; the direct
    // unpacking benchmark reads them.
    std::vector<std::vector<std::uint8_t>> rawPacked;  // the reference's blocks

    Fixture() {
        // The data is a whole multiple of what one chunk holds after its header, so it has no
        // short remainder at the end.
        const std::uint32_t perChunk = QVChunkClassSize(kChunkOutputClass) - kChunkHeaderSize;
        std::vector<std::uint8_t> data(std::size_t{perChunk} * kChunks);
        std::uint32_t state = 9;
        for (std::uint8_t& b : data) {
            state = state * 1103515245u + 12345u;
            // Takes the higher bits because the low bits of such a generator repeat after short
            // cycles. The bytes are limited to the letters a to l, about 3.6 bits of information
            // in each 8, so there is something to compress. The first state is 1341714958, which
            // gives 20472, remainder 0 and the letter a.
            b = static_cast<std::uint8_t>('a' + ((state >> 16) % 12));
        }
        IOutStream* const out = CreateChunkOutStream(&source);
        if (!out || out->Write(data.data(), static_cast<std::uint32_t>(data.size())) != QV_OK) std::abort();
        // The stream was given the address of source, and the list is read only after the stream
        // has been released.
        out->Release();
        if (GetCompress().CompressChunkList(source, &packed) != 0) std::abort();
        for (const ChunkHeader* chunk = source; chunk; chunk = chunk->next) {
            std::vector<std::uint8_t> block(compressBound(ChunkDataSize(chunk)));
            // length is the room in the block on entry and the packed size on return, hence the
            // resize below.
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
        // The result is freed inside the timed loop, so these figures include making and freeing a
        // list, while the zlib loops reuse one buffer.
        FreeChunkList(out);
    }
}
BENCHMARK(BM_CompressChunkList)->Unit(benchmark::kMillisecond);

void BM_ZlibCompressChunks(benchmark::State& state) {
    Fixture& f = GetFixture();
    // Sized from the first chunk, which is enough only as long as no later chunk is larger.
    std::vector<std::uint8_t> block(compressBound(ChunkDataSize(f.source)));
    for (auto _ : state) {
        for (const ChunkHeader* chunk = f.source; chunk; chunk = chunk->next) {
            // Set again for each chunk, because compress overwrites it with the packed size and
            // the next call would see too little room.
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

}  // namespace

int main(int argc, char** argv) {
    // In both ratios the time through CCompress comes first and the zlib reference second.
    return bench_Main(argc, argv, [](const TimeKeepingReporter& reporter) {
        bench_PrintRatioLine("CCompress / zlib called directly on the same %d chunks: packing %.2fx, unpacking %.2fx the rate "
                             "(no goal set)",
                             kChunks, bench_RateRatio(reporter.Time("BM_CompressChunkList"), reporter.Time("BM_ZlibCompressChunks")),
                             bench_RateRatio(reporter.Time("BM_DecompressChunkList"), reporter.Time("BM_ZlibUncompressChunks")));
    });
}
