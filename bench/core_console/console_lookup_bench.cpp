// Looking a console variable up by name: the store's table against a
// standard hash map with case-insensitive hashing, over the engine's 91
// variables and 1,000 more.
#include <benchmark/benchmark.h>

#include "bench_times.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "client/engine_settings.h"
#include "core/console/console_state.h"
#include "core/console/engine_var_table.h"

namespace {

// Folds only ASCII a to z, whatever the locale. Both hashing by byte and NoCaseEqual go through
// it, so names that compare equal also hash equal, which the map requires.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// With is_transparent here and in NoCaseEqual, find accepts a string_view directly, so a look-up
// builds no std::string.
struct NoCaseHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
        std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
        for (const char c : text) {
            // The cast keeps a negative char from sign-extending and flipping the upper bits of
            // the hash.
            hash ^= static_cast<unsigned char>(Upper(c));
            hash *= 1099511628211ull;
        }
        return static_cast<std::size_t>(hash);
    }
};

struct NoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
        // Besides being the quick way out, this keeps b[i] in range below.
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (Upper(a[i]) != Upper(b[i])) return false;
        }
        return true;
    }
};

// The same map with a hash that reads eight bytes at a time, as the store's
// index does, so the comparison also shows the table layout alone.
struct NoCaseWordHash {
    using is_transparent = void;
    // Setting bit 0x20 in every byte folds case: 'A' (0x41) and 'a' (0x61) both give 0x61. It also
    // merges a few other characters, such as '@' and '`', which costs only a collision, since
    // NoCaseEqual still tells them apart. The shift brings the product's high bits down, as
    // multiplication carries changes upwards only.
    static std::uint64_t Mix(std::uint64_t hash, std::uint64_t word) {
        hash = (hash ^ (word | 0x2020202020202020ull)) * 0x9E3779B97F4A7C15ull;
        return hash ^ (hash >> 32);
    }
    std::size_t operator()(std::string_view text) const {
        // The length goes into the seed because the tail is padded with zero bytes, which Mix
        // turns into 0x20, the same as a space: without it "ab" and "ab " would hash alike.
        std::uint64_t hash = 0x243F6A8885A308D3ull ^ text.size();
        std::uint64_t word = 0;
        std::size_t i = 0;
        for (; i + 8 <= text.size(); i += 8) {
            std::memcpy(&word, text.data() + i, 8);
            hash = Mix(hash, word);
        }
        // The one to seven bytes left over: an 11-character name takes one full word above and
        // three bytes here.
        if (i < text.size()) {
            word = 0;
            std::memcpy(&word, text.data() + i, text.size() - i);
            hash = Mix(hash, word);
        }
        return static_cast<std::size_t>(hash * 0x9E3779B97F4A7C15ull);
    }
};

using NoCaseMap = std::unordered_map<std::string, ConsoleVar*, NoCaseHash, NoCaseEqual>;
using NoCaseWordMap = std::unordered_map<std::string, ConsoleVar*, NoCaseWordHash, NoCaseEqual>;

// Names in the engine's style: subsystem, subject, setting.
std::vector<std::string> WordNames() {
    // Ten of each give 10 x 10 x 10 = 1,000 names, from "SoundMusicVolume" to "ModelEffectMode".
    const char* prefixes[] = {"Sound", "Input", "Render", "Net", "Game", "Client", "Server", "Physics", "Console", "Model"};
    const char* subjects[] = {"Music", "Mouse", "Shadow", "Packet", "Camera", "Light", "Player", "Weapon", "Texture", "Effect"};
    const char* settings[] = {"Volume", "Scale", "Enable", "Rate", "Debug", "Limit", "Detail", "Count", "Time", "Mode"};
    std::vector<std::string> names;
    for (const char* p : prefixes) {
        for (const char* s : subjects) {
            for (const char* t : settings) names.push_back(std::string(p) + s + t);
        }
    }
    return names;
}

// Names that differ only in a number, the hardest case for the store's hash.
std::vector<std::string> NumberedNames() {
    std::vector<std::string> names;
    // All share the 11 characters "GameSetting", so the first eight-byte word is the same for all
    // and only the tail and the length differ.
    for (int i = 0; i < 1000; ++i) names.push_back("GameSetting" + std::to_string(i));
    return names;
}

// One store and two maps filled with the same names. The maps hold the store's own ConsoleVar
// pointers, so each side of the comparison finds the same result.
struct Fixture {
    explicit Fixture(const std::vector<std::string>& extra) {
        JoinEngineSettings();
        con_InitState(&state);
        // The declarations are attached after con_InitState and before con_Init, so they are in
        // place when the store starts.
        state.varDecls = con_GetEngineVarTable();
        state.varDeclCount = con_GetEngineVarCount();
        con_Init(&state);
        for (int i = 0; i < con_GetEngineVarCount(); ++i) names.push_back(con_GetEngineVarTable()[i].name);
        names.insert(names.end(), extra.begin(), extra.end());
        for (const std::string& name : names) {
            // The extra names are not in the engine's table, so each is set before its pointer is
            // looked up for the maps.
            con_SetVarString(&state, name.c_str(), "1");
            map.emplace(name, con_FindVar(&state, name.c_str()));
            wordMap.emplace(name, con_FindVar(&state, name.c_str()));
        }
        // Look-ups in a fixed random order, in the names' own case and in
        // capitals.
        std::mt19937 random(7);
        // Shuffled after the maps are filled, so look-ups don't follow insertion order, and before
        // the capitals are made, so both lists run in the same order.
        std::shuffle(names.begin(), names.end(), random);
        for (std::string name : names) {
            for (char& c : name) c = Upper(c);
            upperNames.push_back(name);
        }
    }
    const std::vector<std::string>& Names(std::int64_t mode) const { return mode == 2 ? upperNames : names; }
    ~Fixture() { con_Term(&state); }

    ConsoleState state;
    NoCaseMap map;
    NoCaseWordMap wordMap;
    std::vector<std::string> names;
    std::vector<std::string> upperNames;
};

// Mode 0: names built from words; 1: numbered names; 2: word names looked
// up in capitals.
Fixture& Get(std::int64_t mode) {
    // Both fixtures are built on the first call, whichever mode it asks for, and kept until exit.
    // The benchmarks call this before their timed loop, so the set-up is not measured.
    static Fixture words(WordNames());
    static Fixture numbers(NumberedNames());
    return mode == 1 ? numbers : words;
}

void BM_StoreFindVar(benchmark::State& run) {
    Fixture& fixture = Get(run.range(0));
    const std::vector<std::string>& names = fixture.Names(run.range(0));
    std::size_t i = 0;
    for (auto _ : run) {
        benchmark::DoNotOptimize(con_FindVar(&fixture.state, names[i].c_str()));
        // Wraps with a compare rather than a division, which would add to the time of so short a
        // look-up.
        if (++i == names.size()) i = 0;
    }
    run.SetItemsProcessed(static_cast<std::int64_t>(run.iterations()));
}

template <typename Map>
void FindInMap(benchmark::State& run, const Map& map, const std::vector<std::string>& names) {
    std::size_t i = 0;
    for (auto _ : run) {
        // Going through c_str() makes the map measure the name's length too, as the store is also
        // handed a bare C string.
        const auto found = map.find(std::string_view(names[i].c_str()));
        benchmark::DoNotOptimize(found == map.end() ? nullptr : found->second);
        if (++i == names.size()) i = 0;
    }
    run.SetItemsProcessed(static_cast<std::int64_t>(run.iterations()));
}

void BM_UnorderedMapFind(benchmark::State& run) {
    Fixture& fixture = Get(run.range(0));
    FindInMap(run, fixture.map, fixture.Names(run.range(0)));
}

void BM_UnorderedMapWordHashFind(benchmark::State& run) {
    Fixture& fixture = Get(run.range(0));
    FindInMap(run, fixture.wordMap, fixture.Names(run.range(0)));
}

}  // namespace

// Each Arg is the mode and ends up in the benchmark's name as "/0", "/1" or "/2", which main uses
// to find the times.
BENCHMARK(BM_StoreFindVar)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_UnorderedMapFind)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_UnorderedMapWordHashFind)->Arg(0)->Arg(1)->Arg(2);

int main(int argc, char** argv) {
    return bench_Main(argc, argv, [](const TimeKeepingReporter& reporter) {
        double plain[3], word[3];
        for (int mode = 0; mode < 3; ++mode) {
            const std::string arg = "/" + std::to_string(mode);
            const double store = reporter.Time("BM_StoreFindVar" + arg);
            // The store counts as ours: at 20 ns against the map's 30 ns this gives 1.50x. A
            // benchmark that was filtered out has time 0 and shows as 0.00x.
            plain[mode] = bench_RateRatio(store, reporter.Time("BM_UnorderedMapFind" + arg));
            word[mode] = bench_RateRatio(store, reporter.Time("BM_UnorderedMapWordHashFind" + arg));
        }
        bench_PrintRatioLine("con_FindVar / std::unordered_map with a case-insensitive hash: word names %.2fx, numbered %.2fx, "
                             "capitals %.2fx the rate (goal >= 1.0x); / the map with a word-at-a-time hash: %.2fx, %.2fx, %.2fx",
                             plain[0], plain[1], plain[2], word[0], word[1], word[2]);
    });
}
