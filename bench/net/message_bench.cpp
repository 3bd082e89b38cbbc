// An object update's worth of fields (flags, ids, a string, a nested
// message) written and read back through the game-facing message objects,
// against the same bits written and read on the packet writer and reader
// directly: what the message layer costs on top of the bit streams.
#include <benchmark/benchmark.h>

#include "bench_times.h"

#include <cstdio>

#include "net/messages/message_factory.h"
#include "net/packets/packet.h"

namespace {

constexpr int kFields = 64;

void BM_PacketWriterAndReader(benchmark::State& state) {
    char text[16];
    for (auto _ : state) {
        CPacketWriter writer;
        for (int i = 0; i < kFields; ++i) {
            writer.WriteBits(static_cast<std::uint32_t>(i), 5 + i % 20);
            writer.WriteBits64(0x0123456789ABCDEFull + i, 40);
        }
        writer.WriteString("update");
        CPacketReader reader;
        reader.FromWriter(writer);
        std::uint64_t sum = 0;
        for (int i = 0; i < kFields; ++i) {
            sum += reader.ReadBits(5 + i % 20);
            sum += reader.ReadBits64(40);
        }
        sum += reader.ReadString(text, sizeof(text));
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PacketWriterAndReader)->UseRealTime();

void BM_MessageObjects(benchmark::State& state) {
    char text[16];
    for (auto _ : state) {
        IQVMessageWriter* writer = CreateServerMessageWriter();
        writer->AddRef();
        for (int i = 0; i < kFields; ++i) {
            writer->WriteBits(static_cast<std::uint32_t>(i), 5 + i % 20);
            writer->WriteBits64(0x89ABCDEFu + i, 0x01234567, 40);
        }
        writer->WriteString("update");
        IQVMessageReader* reader = writer->Read();
        reader->AddRef();
        writer->Release();
        std::uint64_t sum = 0;
        for (int i = 0; i < kFields; ++i) {
            sum += reader->ReadBits(5 + i % 20);
            sum += reader->ReadBits64(40);
        }
        sum += reader->ReadString(text, sizeof(text));
        reader->Release();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_MessageObjects)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return bench_Main(argc, argv, [](const TimeKeepingReporter& reporter) {
        bench_PrintRatioLine("an update through the message objects / the same bits on the bit streams: %.2fx the time "
                             "(no goal set)",
                             bench_TimeRatio(reporter.Time("BM_MessageObjects/"), reporter.Time("BM_PacketWriterAndReader/")));
    });
}
