// 10,000 assets of 1-16 KiB through the file manager from one archive
// (stored, and compressed), against the same bytes from loose files with
// plain open/read/close, all from the page cache; and the merged listing of
// two archives of 50,000 members against sort + unique of their names
// (listing_bench.cpp).
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench_times.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "files/manager/file_mgr.h"
#include "tools/archive/archive_writer.h"

namespace {

// Writes one set of assets to a temporary folder, as loose files and inside two archives, then
// times reading the set back from each. The fixture is built on first use and shared by the
// benchmarks, which take their names, paths and sizes from its lists. The archive runs also share
// the global file manager, so a run drops the earlier mount and adds its own archive before it
// reads. At the end main looks the times up by benchmark name and prints two ratios, the second
// from the benchmarks in listing_bench.cpp.
constexpr int kMembers = 10000;
constexpr int kFolders = 100;

struct Fixture {
    std::string root;
    std::vector<std::string> names;      // engine paths inside the archive
    std::vector<std::string> diskPaths;  // the same files loose
    // Entry i of names, diskPaths and sizes describes the same asset, so the three lists must grow
    // together.
    std::vector<std::uint32_t> sizes;
    std::uint64_t totalBytes = 0;

    Fixture() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/qv_bench_files_XXXXXX";
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and root
        // can be set only afterwards.
        if (!::mkdtemp(pattern.data())) std::abort();
        root = pattern;
        Build(false, "stored.qvar");
        Build(true, "packed.qvar");
    }
    ~Fixture() {
        // The manager is shut down before the folder that holds its mounted archive is deleted.
        // The error_code overload keeps a failed delete from throwing out of the destructor.
        GetFileMgr().Term();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    void Build(bool compress, const char* archiveName) {
        CArchiveWriter writer;
        std::string error;
        // The seed restarts with each call, so both archives get members of the same sizes and
        // bytes, and the lists filled by the first call describe the second archive too.
        std::uint32_t state = 12345;
        const bool first = names.empty();
        for (int i = 0; i < kMembers; ++i) {
            state = state * 1103515245u + 12345u;
            // The remainder is 0 to 15360, which gives 1024 to 16384 bytes, never more than the 16
            // KiB read buffers hold. For i = 0 the state becomes 3554416254, the remainder is
            // 13455 and the size 14479.
            const std::uint32_t size = 1024 + (state >> 8) % (15 * 1024 + 1);
            std::vector<std::uint8_t> data(size);
            for (std::uint32_t b = 0; b < size; ++b) data[b] = static_cast<std::uint8_t>((b * 31 + i) ^ (b >> 7));
            char folder[16];
            char file[32];
            std::snprintf(folder, sizeof(folder), "dir%02d", i % kFolders);
            std::snprintf(file, sizeof(file), "asset%05d.dat", i);
            const std::string name = std::string(folder) + "\\" + file;
            // Only the first call writes loose files and fills the lists; a second round would
            // double names and totalBytes. Asset 123 becomes dir23\asset00123.dat in the archive
            // and loose/dir23/asset00123.dat on disk.
            if (first) {
                const std::string disk = root + "/loose/" + folder + "/" + file;
                std::filesystem::create_directories(root + "/loose/" + folder);
                std::ofstream(disk, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), size);
                names.push_back(name);
                diskPaths.push_back(disk);
                sizes.push_back(size);
                totalBytes += size;
            }
            if (!writer.AddMember(name, std::move(data), compress, &error)) std::abort();
        }
        if (!writer.WriteToFile(root + "/" + archiveName, &error)) std::abort();
    }
};

Fixture& GetFixture() {
    static Fixture fixture;
    return fixture;
}

// Mounts one archive alone and reads every member once, so the pages are cached.
void MountOnly(const char* archiveName) {
    Fixture& fixture = GetFixture();
    // Both archives use the same member names, so the earlier mount has to go first, or a name
    // could be found in the wrong archive.
    GetFileMgr().Term();
    if (!GetFileMgr().AddTree((fixture.root + "/" + archiveName).c_str())) std::abort();
}

void ReadMembers(benchmark::State& state, const char* archiveName) {
    Fixture& fixture = GetFixture();
    MountOnly(archiveName);
    std::vector<std::uint8_t> buffer(16 * 1024);
    auto readAll = [&] {
        for (const std::string& name : fixture.names) {
            IInStream* stream = GetFileMgr().OpenFile(name.c_str());
            if (!stream) std::abort();
            const auto length = static_cast<std::uint32_t>(stream->GetLen());
            if (stream->Read(buffer.data(), length) != QV_OK) std::abort();
            benchmark::DoNotOptimize(buffer.data());
            stream->Release();
        }
    };
    // This untimed pass brings the pages into the cache before the timed loop starts.
    readAll();
    for (auto _ : state) readAll();
    state.SetItemsProcessed(state.iterations() * kMembers);
    // totalBytes counts unpacked bytes, so the compressed run reports its rate in the same terms
    // as the stored one.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture.totalBytes));
}

void BM_ArchiveMembers(benchmark::State& state) { ReadMembers(state, "stored.qvar"); }
void BM_ArchiveCompressedMembers(benchmark::State& state) { ReadMembers(state, "packed.qvar"); }

void BM_LooseFiles(benchmark::State& state) {
    Fixture& fixture = GetFixture();
    std::vector<std::uint8_t> buffer(16 * 1024);
    auto readAll = [&] {
        for (std::size_t i = 0; i < fixture.diskPaths.size(); ++i) {
            const int fd = ::open(fixture.diskPaths[i].c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) std::abort();
            std::size_t done = 0;
            // read may return fewer bytes than asked for, so the loop goes on from done. A result
            // of 0 means the file is shorter than recorded, and stopping there avoids an endless
            // loop.
            while (done < fixture.sizes[i]) {
                const ssize_t got = ::read(fd, buffer.data() + done, fixture.sizes[i] - done);
                if (got <= 0) std::abort();
                done += static_cast<std::size_t>(got);
            }
            benchmark::DoNotOptimize(buffer.data());
            ::close(fd);
        }
    };
    readAll();
    for (auto _ : state) readAll();
    state.SetItemsProcessed(state.iterations() * kMembers);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture.totalBytes));
}

BENCHMARK(BM_LooseFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveMembers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveCompressedMembers)->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char** argv) {
    // The strings must match the registered function names. The compressed run takes no part in
    // either ratio.
    return bench_Main(argc, argv, [](const TimeKeepingReporter& reporter) {
        const double loose = reporter.Time("BM_LooseFiles");
        const double stored = reporter.Time("BM_ArchiveMembers");
        const double listing = reporter.Time("BM_ListTwoTrees");
        const double sorting = reporter.Time("BM_SortUniqueNames");
        bench_PrintRatioLine("archive members / loose files: %.2fx the rate (goal >= 1.0x); listing two trees of 50,000 "
                             "members / sort + unique of their names: %.2fx the rate (no goal set)",
                             bench_RateRatio(stored, loose), bench_RateRatio(listing, sorting));
    });
}
