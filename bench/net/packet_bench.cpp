// Writing field streams through CPacketWriter and reading them back through
// CPacketReader, against the same round trip by memcpy: the stream's bytes
// copied into a packet buffer and back out of it.
#include <benchmark/benchmark.h>

#include "bench_times.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "net/packets/packet.h"

namespace {

// What one record of a stream holds.
struct Mix {
    bool widths;             // one field of every width 1-32, and two 64-bit fields
    int strings;             // 15-character strings
    std::uint32_t dataBits;  // one raw block of this many bits (0: none)
};

constexpr Mix kFields{true, 0, 0};
constexpr Mix kStrings{false, 4, 0};
constexpr Mix kSmallData{false, 0, 224};  // a transform: seven floats
constexpr Mix kMixed{true, 1, 224 + 2048};  // fields, a name, a transform and a 256-byte payload
constexpr Mix kBulk{false, 0, 8 * 1024 * 8};

const char kName[] = "player_name_001";

std::uint32_t RecordBits(const Mix& mix) {
    std::uint32_t bits = mix.dataBits + mix.strings * 16 * 8;
    if (mix.widths) bits += 32 * 33 / 2 + 128;
    return bits;
}

struct Stream {
    Mix mix;
    int records;
    std::vector<std::uint8_t> payload;  // the raw block's bytes
    std::uint32_t values[33];
};

Stream MakeStream(const Mix& mix, std::uint32_t targetBytes) {
    Stream s{mix, 0, {}, {}};
    s.records = static_cast<int>(targetBytes * 8 / RecordBits(mix));
    if (s.records < 1) s.records = 1;
    s.payload.resize((mix.dataBits + 7) / 8);
    for (std::size_t i = 0; i < s.payload.size(); ++i) s.payload[i] = static_cast<std::uint8_t>(i * 131 + 7);
    for (std::uint32_t i = 0; i < 33; ++i) s.values[i] = 0x9E3779B9u * (i + 1);
    return s;
}

std::uint32_t StreamBytes(const Stream& s) { return (RecordBits(s.mix) * s.records + 7) / 8; }

// The widths 1-32 as literals, the way message code passes them, so the
// loop counter and a width table do not stand in for the stream's cost.
template <std::uint32_t... I>
void WriteWidths(CPacketWriter& w, const std::uint32_t* values, std::uint32_t r,
                 std::integer_sequence<std::uint32_t, I...>) {
    (w.WriteBits(values[I + 1] + r, I + 1), ...);
}

template <std::uint32_t... I>
std::uint64_t ReadWidths(CPacketReader& rd, std::integer_sequence<std::uint32_t, I...>) {
    std::uint64_t sum = 0;
    ((sum += rd.ReadBits(I + 1)), ...);  // a comma fold keeps the reads in order
    return sum;
}

using Widths = std::make_integer_sequence<std::uint32_t, 32>;

void WriteStream(CPacketWriter& w, const Stream& s) {
    for (int r = 0; r < s.records; ++r) {
        if (s.mix.widths) {
            WriteWidths(w, s.values, static_cast<std::uint32_t>(r), Widths{});
            w.WriteBits64(0x0123456789ABCDEFull + r, 64);
            w.WriteBits64(0xFEDCBA9876543210ull - r, 64);
        }
        for (int i = 0; i < s.mix.strings; ++i) w.WriteString(kName);
        if (s.mix.dataBits) w.WriteData(s.payload.data(), s.mix.dataBits);
    }
}

std::uint64_t ReadStream(CPacketReader& rd, const Stream& s, std::vector<std::uint8_t>& sink) {
    std::uint64_t sum = 0;
    char name[32];
    for (int r = 0; r < s.records; ++r) {
        if (s.mix.widths) {
            sum += ReadWidths(rd, Widths{});
            sum += rd.ReadBits64(64);
            sum += rd.ReadBits64(64);
        }
        for (int i = 0; i < s.mix.strings; ++i) sum += rd.ReadString(name, sizeof(name));
        if (s.mix.dataBits) rd.ReadData(sink.data(), s.mix.dataBits);
    }
    return sum;
}

void BM_PacketWriteRead(benchmark::State& state, Mix mix) {
    const Stream s = MakeStream(mix, static_cast<std::uint32_t>(state.range(0)));
    std::vector<std::uint8_t> sink(s.payload.size() + 4);
    for (auto _ : state) {
        CPacketWriter w;
        WriteStream(w, s);
        CPacketReader rd;
        rd.FromWriter(w);
        benchmark::DoNotOptimize(ReadStream(rd, s, sink));
        benchmark::DoNotOptimize(sink.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * StreamBytes(s));
    state.counters["stream_bytes"] = StreamBytes(s);
}

// The two halves on their own: building and dropping the packet, and
// reading a finished packet from the start again.
void BM_PacketWrite(benchmark::State& state, Mix mix) {
    const Stream s = MakeStream(mix, static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) {
        CPacketWriter w;
        WriteStream(w, s);
        w.Flush();
        benchmark::DoNotOptimize(w.GetData());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * StreamBytes(s));
}

void BM_PacketRead(benchmark::State& state, Mix mix) {
    const Stream s = MakeStream(mix, static_cast<std::uint32_t>(state.range(0)));
    std::vector<std::uint8_t> sink(s.payload.size() + 4);
    CPacketWriter w;
    WriteStream(w, s);
    CPacketReader rd;
    rd.FromWriter(w);
    for (auto _ : state) {
        rd.SetPosition(0);
        benchmark::DoNotOptimize(ReadStream(rd, s, sink));
        benchmark::DoNotOptimize(sink.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * StreamBytes(s));
}

void BM_Memcpy(benchmark::State& state, Mix mix) {
    const Stream s = MakeStream(mix, static_cast<std::uint32_t>(state.range(0)));
    const std::uint32_t bytes = StreamBytes(s);
    // The three buffers start on cache lines, each half a page past the one
    // before modulo 4 KiB: where the heap happens to put an unaligned buffer
    // moved this reference by a factor of two, and buffers that alias
    // modulo 4 KiB slow some memcpy implementations further.
    const std::size_t stride = (std::size_t{bytes} + 4095) / 4096 * 4096 + 2048;
    std::vector<std::uint8_t> buffer(3 * stride + 64, 1);
    const auto misalignment = reinterpret_cast<std::uintptr_t>(buffer.data()) % 64;
    std::uint8_t* const from = buffer.data() + (misalignment ? 64 - misalignment : 0);
    std::uint8_t* const packet = from + stride;
    std::uint8_t* const to = packet + stride;
    for (auto _ : state) {
        benchmark::DoNotOptimize(from);
        std::memcpy(packet, from, bytes);
        benchmark::ClobberMemory();
        std::memcpy(to, packet, bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
    state.counters["stream_bytes"] = bytes;
}

// Stream sizes: about one datagram, and a large message.
#define QV_PACKET_BENCH(name, mix)                                                   \
    BENCHMARK_CAPTURE(BM_PacketWriteRead, name, mix)->Arg(1200)->Arg(256 * 1024);  \
    BENCHMARK_CAPTURE(BM_Memcpy, name, mix)->Arg(1200)->Arg(256 * 1024)

QV_PACKET_BENCH(Mixed, kMixed);
BENCHMARK_CAPTURE(BM_PacketWrite, Mixed, kMixed)->Arg(1200)->Arg(256 * 1024);
BENCHMARK_CAPTURE(BM_PacketRead, Mixed, kMixed)->Arg(1200)->Arg(256 * 1024);
QV_PACKET_BENCH(Fields, kFields);
QV_PACKET_BENCH(Strings, kStrings);
QV_PACKET_BENCH(SmallData, kSmallData);
QV_PACKET_BENCH(Bulk, kBulk);

const char* const kStreams[] = {"Mixed", "Fields", "Strings", "SmallData", "Bulk"};

}  // namespace

int main(int argc, char** argv) {
    return bench_Main(argc, argv, [](const TimeKeepingReporter& reporter) {
        std::string others;
        double mixed[2] = {0, 0};
        for (const char* stream : kStreams) {
            for (int size = 0; size < 2; ++size) {
                const std::string arg = std::string(stream) + (size == 0 ? "/1200" : "/262144");
                const double ratio = bench_RateRatio(reporter.Time("BM_PacketWriteRead/" + arg), reporter.Time("BM_Memcpy/" + arg));
                if (std::string(stream) == "Mixed") {
                    mixed[size] = ratio;
                    continue;
                }
                char text[64];
                std::snprintf(text, sizeof text, "%s%s %.3fx", others.empty() ? "" : ", ", arg.c_str(), ratio);
                others += text;
            }
        }
        bench_PrintRatioLine("bit streams / memcpy, write and read back: mixed fields, 1,200 B %.3fx and 256 KiB %.3fx the "
                             "rate (goal >= 0.2x); %s",
                             mixed[0], mixed[1], others.c_str());
    });
}
