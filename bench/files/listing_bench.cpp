// Listing one folder across two mounted archives of 50,000 members each
// (half the names in both, in another letter case), against a plain
// std::sort + std::unique merge of the same 100,000 names.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "files/manager/file_mgr.h"
#include "tools/archive/archive_writer.h"

namespace {

// Times the file manager's merged listing of one folder and a reference that folds, sorts and
// dedupes the same names in memory. The fixture packs two overlapping archives and records the
// names as it goes. The listing run mounts both in the shared file manager and clears it before
// and after, so its trees don't mix with those of other benchmarks.
constexpr int kMembersPerTree = 50000;

std::string MemberName(int index, bool upper) {
    char name[32];
    std::snprintf(name, sizeof(name), upper ? "ASSET%05d.DAT" : "asset%05d.dat", index);
    return name;
}

struct ListingFixture {
    std::string root;
    // Names in both trees appear twice, once in each letter case.
    std::vector<std::string> names;  // every member name of both trees

    ListingFixture() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/qv_bench_listing_XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        root = pattern;
        Pack("first.qvar", 0, false);
        // The first archive holds 0 to 49999 and this one 25000 to 74999, so 25000 to 49999 are in
        // both and the 100,000 entries come down to 75,000 distinct names.
        Pack("second.qvar", kMembersPerTree / 2, true);
    }
    ~ListingFixture() {
        GetFileMgr().Term();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    void Pack(const char* archiveName, int firstIndex, bool upper) {
        CArchiveWriter writer;
        std::string error;
        for (int i = firstIndex; i < firstIndex + kMembersPerTree; ++i) {
            const std::string name = MemberName(i, upper);
            names.push_back(name);
            // The members are empty because only their names matter to a listing.
            if (!writer.AddMember("data\\" + name, {}, false, &error)) std::abort();
        }
        if (!writer.WriteToFile(root + "/" + archiveName, &error)) std::abort();
    }
};

ListingFixture& GetListingFixture() {
    static ListingFixture fixture;
    return fixture;
}

void BM_ListTwoTrees(benchmark::State& state) {
    ListingFixture& fixture = GetListingFixture();
    GetFileMgr().Term();
    if (!GetFileMgr().AddTree((fixture.root + "/first.qvar").c_str()) ||
        !GetFileMgr().AddTree((fixture.root + "/second.qvar").c_str())) {
        std::abort();
    }
    for (auto _ : state) {
        FileListEntry* list = GetFileMgr().ListDirectory("data");
        if (!list) std::abort();
        benchmark::DoNotOptimize(list);
        // Freeing the list is part of the timed work, and it keeps lists from piling up over the
        // iterations.
        GetFileMgr().FreeFileList(list);
    }
    GetFileMgr().Term();
    // Counts the 100,000 names that go in, not the merged result, as the reference does, so the
    // two item rates compare directly.
    state.SetItemsProcessed(state.iterations() * 2 * kMembersPerTree);
}

void BM_SortUniqueNames(benchmark::State& state) {
    const ListingFixture& fixture = GetListingFixture();
    // Takes the name by value, so the fixture's copy keeps its case. asset25000.dat and
    // ASSET25000.DAT both become the latter.
    auto fold = [](std::string name) {
        for (char& c : name) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return name;
    };
    for (auto _ : state) {
        std::vector<std::string> merged;
        merged.reserve(fixture.names.size());
        for (const std::string& name : fixture.names) merged.push_back(fold(name));
        std::sort(merged.begin(), merged.end());
        // unique drops only neighbouring duplicates, which is why the sort has to come first.
        merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
        benchmark::DoNotOptimize(merged.data());
    }
    state.SetItemsProcessed(state.iterations() * 2 * kMembersPerTree);
}

BENCHMARK(BM_ListTwoTrees)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortUniqueNames)->Unit(benchmark::kMillisecond);

}  // namespace
