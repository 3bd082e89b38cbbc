// One server frame of replication updates: a table of 4096 items, a quarter
// of them changed, written for one client (unbudgeted, and budgeted through
// the heap by age) against the reference of writing the same elements
// straight into a packet, which is the floor of the work.
#include <benchmark/benchmark.h>

#include "bench_times.h"

#include <cstdint>
#include <vector>

#include "net/packets/packet.h"
#include "net/replication/object_id_code.h"
#include "net/replication/server_replication_table.h"

namespace {

// With every fourth item changed, a frame carries 4096 / 4 = 1024 updates, for ids 0, 4, 8 up to
// 4092. Both benchmarks report that number as their items processed.
constexpr std::uint32_t kItems = 4096;
constexpr std::uint32_t kChangedEvery = 4;

// The 32 bits depend on the id alone, so BM_DirectUpdates can write the same payload without going
// through a table.
std::uint32_t WriteState(void*, std::uint32_t, std::uint32_t id, std::uint32_t, CPacketWriter& writer) {
    writer.WriteBits(id * 2654435761u, 32);
    return 0;
}

struct Frame {
    explicit Frame(std::uint8_t flag) {
        ReplicationKindCallbacks callbacks;
        callbacks.writeUpdate = &WriteState;
        callbacks.writeAddition = [](void*, std::uint32_t, std::uint32_t, CPacketWriter&) { return std::uint32_t{0}; };
        table.SetKindCallbacks(kReplicationObject, callbacks);
        row = table.AddClient(flag, nullptr);
        // The returned ids are dropped. BM_TableUpdates marks items by loop number, so it relies
        // on the table handing out ids 0 to 4095.
        for (std::uint32_t i = 0; i < kItems; ++i) table.AddItem(kReplicationObject, &table);
        CPacketWriter writer;
        // This first write runs in the constructor, at time 1, to keep its cost out of the timed
        // loop.
        table.WriteClientUpdateAt(row, writer, 0, 1);
    }
    CServerReplicationTable table;
    std::uint32_t row = 0;
};

void BM_TableUpdates(benchmark::State& state) {
    Frame frame(static_cast<std::uint8_t>(state.range(0)));
    std::uint32_t now = 10;
    for (auto _ : state) {
        // Marking sits inside the timed loop, so its cost counts towards the table's time.
        for (std::uint32_t id = 0; id < kItems; id += kChangedEvery) frame.table.MarkChanged(id, 1);
        CPacketWriter writer;
        frame.table.WriteClientUpdateAt(frame.row, writer, 1 << 30, now += 16);
        benchmark::DoNotOptimize(writer.GetBitCount());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * (kItems / kChangedEvery));
}

void BM_DirectUpdates(benchmark::State& state) {
    for (auto _ : state) {
        CPacketWriter writer;
        // Two leading bits, then a set bit before each element and a clear bit after the last: 2 +
        // 1024 * (1 + 32) + 1 = 33,795 bits, plus the ids.
        writer.WriteBits(0, 2);
        for (std::uint32_t id = 0; id < kItems; id += kChangedEvery) {
            writer.WriteBits(1, 1);
            WriteReplicationId(writer, id);
            writer.WriteBits(id * 2654435761u, 32);
        }
        writer.WriteBits(0, 1);
        benchmark::DoNotOptimize(writer.GetBitCount());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * (kItems / kChangedEvery));
}

// Arg: the row's flag byte (1 unbudgeted, 0 budgeted).
BENCHMARK(BM_TableUpdates)->Arg(1)->Arg(0);
BENCHMARK(BM_DirectUpdates);

}  // namespace

int main(int argc, char** argv) {
    return bench_Main(argc, argv, [](const TimeKeepingReporter& reporter) {
        const double direct = reporter.Time("BM_DirectUpdates");
        // Both ratios divide by the direct time, so 1.00x would mean the table adds nothing to the
        // plain bit writing.
        bench_PrintRatioLine("a frame through the replication table / the same bits written directly: unbudgeted %.2fx, "
                             "budgeted %.2fx the time (no goal set)",
                             bench_TimeRatio(reporter.Time("BM_TableUpdates/1"), direct),
                             bench_TimeRatio(reporter.Time("BM_TableUpdates/0"), direct));
    });
}
