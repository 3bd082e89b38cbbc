/*
 * Writes asset sections into memory, reads them back through CWorldAssetData, and checks the
 * lists, groups, volumes and tree that come out. A source description goes through Section to
 * bytes, then through Load into the object under test, and damaged input is made by changing the
 * description, the header or the bytes on that path. Loading a section does not load assets:
 * adopting, loading and unloading are separate calls, made in that order, and the fixture's
 * counting handler records them. The handler, listener, archive and progress callback sit in
 * program-wide registries, so a test has to take out whatever it put in.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "files/assets/asset_crc.h"
#include "files/assets/loading_progress.h"
#include "files/manager/file_mgr.h"
#include "files/resources/extension_registry.h"
#include "tests/support/byte_in_stream.h"
#include "tests/support/little_endian.h"
#include "tests/support/temp_folder.h"
#include "tools/archive/archive_writer.h"
#include "tools/world/asset_writer.h"
#include "world/assets/world_asset_data.h"

namespace {

// Nothing here assigns this pointer, so the progress test asserts that it is not null before its
// first use.
QV_HOLDER(IQVLoadingProgress, g_progress, kQVLoadingProgressName, kQVLoadingProgressVersion);

std::vector<std::uint8_t> Section(const AssetSectionSource& source) {
    CWorldRecordWriter writer;
    WriteAssetSection(writer, source);
    return writer.Take();
}

// The header comes in separately so that its totals can disagree with the lists written after it.
std::vector<std::uint8_t> Section(const AssetSectionSource& source, const AssetSectionHeader& header) {
    CWorldRecordWriter writer;
    WriteAssetSection(writer, source, header);
    return writer.Take();
}

// The stream owns the bytes and dies on return, so whatever a test reads afterwards has to live in
// the data object.
bool Load(CWorldAssetData& data, std::vector<std::uint8_t> bytes) {
    ByteInStream stream(std::move(bytes));
    return data.Load(stream);
}

// Counts what the asset list asks of it, per path; names listed in
// `resident` are already in memory, names in `failing` cannot be loaded.
class CountingHandler final : public IAssetHandler {
public:
    // An attempt is noted in the order list before the outcome is known, while the load count
    // rises on success alone. A failing name asked for twice therefore appears twice in the order
    // and not at all in the counts.
    bool LoadAsset(const char* name) override {
        order.push_back(name);
        if (failing.count(name)) return false;
        ++loads[name];
        return true;
    }
    // A name counts as in memory if the test declared it resident or if loads through this handler
    // outnumber unloads.
    bool IsAssetLoaded(const char* name) override { return resident.count(name) || Held(name) > 0; }
    // Counts without asking whether the asset is held, so one unload too many shows up as a
    // difference between the two maps.
    void UnloadAsset(const char* name) override { ++unloads[name]; }
    // Looks names up with find, because indexing would insert zero entries and spoil the tests
    // that compare whole maps.
    int Held(const std::string& name) const {
        const auto loaded = loads.find(name);
        const auto unloaded = unloads.find(name);
        return (loaded == loads.end() ? 0 : loaded->second) - (unloaded == unloads.end() ? 0 : unloaded->second);
    }
    // Names without an entry report failure and leave the output alone, which is how a loaded
    // asset can be missing from the memory statistics.
    bool GetAssetMemory(const char* name, std::uint32_t* bytes) override {
        if (!memory.count(name)) return false;
        *bytes = memory[name];
        return true;
    }

    std::map<std::string, int> loads;
    std::map<std::string, int> unloads;
    std::map<std::string, std::uint32_t> memory;
    // Presence of the key is what counts here and in the failing map; a name stored with false
    // would still match.
    std::map<std::string, bool> resident;
    std::map<std::string, bool> failing;
    std::vector<std::string> order;
};

// Registers the handler for the extensions of the sample and test assets.
class WorldAssetDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One handler serves all three extensions, so a single order list covers mixed assets. A
        // refused registration is a fatal failure, and the test body is then not run.
        for (const char* extension : {"dds", "wav", "tex"}) ASSERT_TRUE(GetExtensionRegistry().Register(extension, &handler));
    }
    void TearDown() override {
        // The registry outlives the fixture, so the handler has to be taken out before this
        // object, which contains it, is destroyed.
        for (const char* extension : {"dds", "wav", "tex"}) GetExtensionRegistry().Unregister(extension);
        // Drops the archive that one test adds to the shared file manager, which would otherwise
        // still influence the load order in later tests.
        GetFileMgr().Term();
    }

    CountingHandler handler;
};

AssetSectionSource ListOf(const std::vector<AssetSource>& assets) {
    AssetSectionSource source;
    source.assets = assets;
    return source;
}

TEST_F(WorldAssetDataTest, TheSampleSectionReadsBackWhole) {
    CWorldAssetData data;
    ASSERT_TRUE(Load(data, Section(SampleAssetSource())));
    EXPECT_EQ(data.GetAssetCount(), 4u);
    EXPECT_EQ(data.GetHeaderValueA(), 7u);
    EXPECT_EQ(data.GetHeaderValueB(), 0xB0Bu);
    EXPECT_TRUE(data.GetHeaderFlag());
    char path[kAssetPathBufferSize];
    data.BuildAssetPath(3, path, sizeof(path));
    EXPECT_STREQ(path, "models.v2\\props\\crate");
    EXPECT_EQ(data.GetAssets().records[1].fileNameLength, 8u);

    ASSERT_EQ(data.GetGroupCount(), 2u);
    const WorldAssetGroup* west = data.GetGroup(0);
    EXPECT_STREQ(west->name, "West");
    EXPECT_EQ(west->value, 11u);
    ASSERT_EQ(west->valueCount, 3u);
    EXPECT_EQ(west->values[2], 3u);
    EXPECT_EQ(west->assets.count, 1u);
    EXPECT_EQ(data.GetGroup(1)->assets.count, 2u);
    // An index equal to the group count gives null instead of reading past the end.
    EXPECT_EQ(data.GetGroup(2), nullptr);

    // The lookup ignores case, so this spelling finds the group named East. An unknown name and a
    // null name both give null.
    EXPECT_EQ(data.FindNamedEntry("eAST"), data.GetGroup(1));
    EXPECT_EQ(data.FindNamedEntry("North"), nullptr);
    EXPECT_EQ(data.FindNamedEntry(nullptr), nullptr);

    ASSERT_EQ(data.GetVolumeCount(), 2u);
    EXPECT_EQ(data.GetVolume(0)->secondary, nullptr);
    // Groups are referred to by pointer into the data's own list, so identity is compared rather
    // than contents.
    EXPECT_EQ(data.GetVolume(1)->secondary, data.GetGroup(0));
    EXPECT_EQ(data.GetVolume(0)->planes[0].faceVertexCount, 4u);
    const WorldAssetGroup* primary = nullptr;
    const WorldAssetGroup* secondary = nullptr;
    data.GetDefaultGroups(&primary, &secondary);
    EXPECT_EQ(primary, data.GetGroup(1));
    EXPECT_EQ(secondary, data.GetGroup(0));
}

TEST_F(WorldAssetDataTest, VolumesAreFoundThroughTheTreeWithTheirTolerance) {
    CWorldAssetData data;
    ASSERT_TRUE(Load(data, Section(SampleAssetSource())));
    const ConvexVolume* west = data.GetVolume(0);
    const ConvexVolume* east = data.GetVolume(1);
    struct Case {
        QVVector point;
        const ConvexVolume* expected;
    };
    for (const Case& k : {Case{{-50, 0, 0}, west}, Case{{50, 0, 0}, east},
                          // 0.001 beyond a face still counts as inside, 0.002 does not.
                          Case{{50, 0, 100.001f}, east}, Case{{50, 0, 100.002f}, nullptr},
                          Case{{-100.001f, 0, 0}, west}, Case{{-50, 300, 0}, nullptr}, Case{{500, 0, 0}, nullptr}}) {
        EXPECT_EQ(data.FindVolumeAtPoint(k.point), k.expected) << k.point.x << " " << k.point.y << " " << k.point.z;
    }
    // Both pointers start on a real group, so the checks below prove that each output is
    // overwritten. The west volume has no secondary group, and its null must replace the old
    // value.
    const WorldAssetGroup* primary = data.GetGroup(1);
    const WorldAssetGroup* secondary = data.GetGroup(1);
    data.GetGroupsAtPoint({-50, 0, 0}, &primary, &secondary);
    EXPECT_EQ(primary, data.GetGroup(0));
    EXPECT_EQ(secondary, nullptr);
    // A point outside both volumes clears the output too; it does not keep the groups found for
    // the previous point.
    data.GetGroupsAtPoint({0, 900, 0}, &primary, &secondary);
    EXPECT_EQ(primary, nullptr);

    // A root without children ends the search; no tree finds nothing.
    AssetSectionSource flat = SampleAssetSource();
    flat.nodes = {{{}, 1, 0.0f, -1, -1}};
    // The same object is loaded again, and this point was in the east volume before, so a null
    // result also shows that the old tree is gone.
    ASSERT_TRUE(Load(data, Section(flat)));
    EXPECT_EQ(data.FindVolumeAtPoint({50, 0, 0}), nullptr);
    flat.nodes.clear();
    ASSERT_TRUE(Load(data, Section(flat)));
    EXPECT_EQ(data.FindVolumeAtPoint({50, 0, 0}), nullptr);
}

TEST_F(WorldAssetDataTest, AssetsWithoutExtensionHandlerOrPathAreSkippedByEveryOperation) {
    // 300 leaves 44 when divided by 256, so a length kept in one byte would make this folder look
    // short enough.
    const std::string longDirectory(300, 'd');
    CWorldAssetData data;
    ASSERT_TRUE(Load(data, Section(ListOf({{"a", "rock.tex"},
                                           {"dir.tex", "plain"},    // the dot is in the folder
                                           {"a", "sub.tex\\noext"},  // likewise inside the file name
                                           {"a", "song.mid"},        // no handler
                                           {longDirectory, "long.tex"},
                                           {std::string(200, 'd'), std::string(56, 'f') + ".tex"}}))));
    // A resident asset is adopted if a handler is found for it. Marking this one resident checks
    // that adoption skips it as well, and not just loading.
    handler.resident["dir.tex\\plain"] = true;
    data.AdoptLoadedAssets();
    data.LoadAssets(false);
    // Of the six assets only the first has both a registered extension and a path that fits, so
    // the handler hears of no other.
    EXPECT_EQ(handler.order, (std::vector<std::string>{"a\\rock.tex"}));
    EXPECT_EQ(data.GetAssetStats().loaded, 1u);
    data.UnloadAssets();
    EXPECT_EQ(handler.unloads, (std::map<std::string, int>{{"a\\rock.tex", 1}}));

    char path[kAssetPathBufferSize];
    // The buffer is uninitialised at this point, so a failed build has to write the terminator
    // itself for the comparison to hold.
    data.BuildAssetPath(4, path, sizeof(path));
    EXPECT_STREQ(path, "");  // 300 characters never pass for 44
    data.BuildAssetPath(5, path, sizeof(path));
    EXPECT_STREQ(path, "");  // 200 + 60 needs 262 with the terminator
    data.BuildAssetPath(6, path, sizeof(path));
    EXPECT_STREQ(path, "");  // out of range
}

TEST_F(WorldAssetDataTest, EveryLoadThroughAHandlerIsMatchedByOneUnload) {
    CWorldAssetData data;
    ASSERT_TRUE(Load(data, Section(ListOf({{"t", "a.tex"}, {"t", "b.tex"}, {"t", "c.tex"}, {"t", "d.tex"}}))));
    handler.resident["t\\b.tex"] = true;  // the previous world holds it
    handler.failing["t\\c.tex"] = true;
    handler.memory["t\\a.tex"] = 100;
    handler.memory["t\\b.tex"] = 20;

    // Adopting calls the handler's load for assets already in memory, so this list takes a count
    // of its own. That count is what makes its later unload a matching one, whatever the previous
    // holder does.
    data.AdoptLoadedAssets();
    EXPECT_EQ(handler.loads, (std::map<std::string, int>{{"t\\b.tex", 1}}));
    data.LoadAssets(false);
    data.LoadAssets(false);  // loaded assets are not loaded again; the failed one is retried
    EXPECT_EQ(handler.loads, (std::map<std::string, int>{{"t\\a.tex", 1}, {"t\\b.tex", 1}, {"t\\d.tex", 1}}));
    // Each of the two passes tries the failing asset once, because a failed load leaves it marked
    // as not loaded.
    EXPECT_EQ(std::count(handler.order.begin(), handler.order.end(), "t\\c.tex"), 2);

    const WorldAssetStats stats = data.GetAssetStats();
    // Three assets are loaded but the handler knows the size of two, so the byte total is 100 +
    // 20.
    EXPECT_EQ(stats.loaded, 3u);
    EXPECT_EQ(stats.withMemory, 2u);
    EXPECT_EQ(stats.bytes, 120u);

    data.UnloadAssets();
    // The second call must find nothing loaded. If it reached the handler again, the unload counts
    // would exceed the load counts.
    data.UnloadAssets();
    EXPECT_EQ(handler.unloads, handler.loads);
    EXPECT_EQ(data.GetAssetStats().loaded, 0u);
}

// Twice 0x7FFFFFFF is 0xFFFFFFFE and still fits in 32 bits, while a third one passes the limit and
// the total stays at 0xFFFFFFFF. With 0x80000000 each, two assets already wrap a plain 32-bit sum
// to zero, so the 41 show that the total stays at the top once it is reached.
TEST_F(WorldAssetDataTest, TheByteTotalStopsAtTheMostItCanHold) {
    const struct {
        std::uint32_t assets;
        std::uint32_t bytesEach;
        std::uint32_t total;
    } cases[] = {
        {2, 0x7FFFFFFFu, 0xFFFFFFFEu},
        {3, 0x7FFFFFFFu, 0xFFFFFFFFu},
        {41, 0x80000000u, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.assets);
        std::vector<AssetSource> assets;
        for (std::uint32_t i = 0; i < c.assets; ++i) {
            assets.push_back({"t", "big" + std::to_string(i) + ".tex"});
            // The handler is shared by the cases, so each case overwrites the sizes the previous
            // one left under the same names.
            handler.memory["t\\big" + std::to_string(i) + ".tex"] = c.bytesEach;
        }
        CWorldAssetData data;
        ASSERT_TRUE(Load(data, Section(ListOf(assets))));
        data.LoadAssets(false);
        const WorldAssetStats stats = data.GetAssetStats();
        // Assets go on being counted after the byte total is full.
        EXPECT_EQ(stats.withMemory, c.assets);
        EXPECT_EQ(stats.bytes, c.total);
        data.UnloadAssets();
    }
}

TEST_F(WorldAssetDataTest, GroupsAreAssetListsOfTheirOwn) {
    CWorldAssetData data;
    ASSERT_TRUE(Load(data, Section(SampleAssetSource())));
    WorldAssetGroup* east = data.FindNamedEntry("East");
    // Loaded state belongs to the list and not to the asset name: after this call East reports two
    // loaded and the main list still reports none. The list that loaded the assets must therefore
    // be the one that unloads them.
    wa_LoadAssets(east->assets, false);
    EXPECT_EQ(handler.loads, (std::map<std::string, int>{{"sounds\\wind.wav", 1}, {"textures\\moss.dds", 1}}));
    EXPECT_EQ(data.GetAssetStats().loaded, 0u);
    EXPECT_EQ(wa_GetAssetStats(east->assets).loaded, 2u);
    wa_UnloadAssets(east->assets);
    EXPECT_EQ(handler.unloads, handler.loads);
}

struct ProgressLog {
    std::vector<std::pair<std::uint32_t, float>> reports;
    // Static, so that it can serve as a plain function pointer; the user pointer brings the log
    // back in.
    static void Record(std::uint32_t stage, float fraction, void* user) {
        static_cast<ProgressLog*>(user)->reports.emplace_back(stage, fraction);
    }
};

TEST_F(WorldAssetDataTest, ProgressIsReportedAtEachIntervalThenAtTheEnd) {
    ASSERT_NE(g_progress, nullptr);
    struct Case {
        std::uint32_t count;
        std::vector<std::pair<std::uint32_t, float>> expected;
    };
    // For 45 assets the reports fall on positions 0, 22 and 44, giving 0/44, 22/44 and 44/44, and
    // a closing 1.0 follows. A single asset reports 1.0 for its position and again at the end, and
    // an empty list gives just the closing report.
    for (const Case& k : {Case{45, {{2, 0.0f}, {2, 0.5f}, {2, 1.0f}, {2, 1.0f}}},
                          // One asset must not divide by zero.
                          Case{1, {{2, 1.0f}, {2, 1.0f}}}, Case{0, {{2, 1.0f}}}}) {
        std::vector<AssetSource> assets;
        // Counting from 100 gives each name three digits, so sorting by name would keep the list
        // order.
        for (std::uint32_t i = 0; i < k.count; ++i) assets.push_back({"t", "a" + std::to_string(100 + i) + ".tex"});
        CWorldAssetData data;
        ASSERT_TRUE(Load(data, Section(ListOf(assets))));
        ProgressLog log;
        // The callback holds a bare pointer to this iteration's log, so each round installs its
        // own before loading.
        g_progress->SetCallback(&ProgressLog::Record, &log);
        data.LoadAssets(true);
        EXPECT_EQ(log.reports, k.expected) << k.count;
        log.reports.clear();
        // Passing false silences the closing report as well as those at the intervals.
        data.LoadAssets(false);
        EXPECT_TRUE(log.reports.empty());
        data.UnloadAssets();
    }
    // The last log is already destroyed here, so the callback must not stay installed with a
    // pointer to it.
    g_progress->SetCallback(nullptr, nullptr);
}

TEST_F(WorldAssetDataTest, PositionsOfAssetsAlreadyLoadedDoNotReport) {
    std::vector<AssetSource> assets;
    for (int i = 0; i < 45; ++i) assets.push_back({"t", "a" + std::to_string(100 + i) + ".tex"});
    CWorldAssetData data;
    ASSERT_TRUE(Load(data, Section(ListOf(assets))));
    // With names counted from 100 this is position 22, the one that would report 0.5. Adopted
    // assets are passed over without a report, so the middle value is absent below while the
    // first, last and closing reports remain.
    handler.resident["t\\a122.tex"] = true;
    data.AdoptLoadedAssets();
    ProgressLog log;
    g_progress->SetCallback(&ProgressLog::Record, &log);
    data.LoadAssets(true);
    g_progress->SetCallback(nullptr, nullptr);
    EXPECT_EQ(log.reports, (std::vector<std::pair<std::uint32_t, float>>{{2, 0.0f}, {2, 1.0f}, {2, 1.0f}}));
    data.UnloadAssets();
}

class RecordingCRC final : public CAssetCRC {
public:
    void BeginWorld(const char*) override {}
    // Keeps the path together with the flag, which is true in the test below for the asset that
    // was adopted beforehand.
    void OnAsset(const char* path, bool loaded) override { seen.emplace_back(path, loaded); }
    void Reset() override {}
    std::vector<std::pair<std::string, bool>> seen;
};

TEST_F(WorldAssetDataTest, ArchiveOrderWithoutAChecksumListenerFileOrderWithOne) {
    TempFolder folder;
    CArchiveWriter archive;
    std::string error;
    // Members are stored with forward slashes while the handler is given backslashes, so the order
    // test also depends on the two forms matching.
    for (const char* name : {"t/a.tex", "t/b.tex", "t/c.tex"})
        ASSERT_TRUE(archive.AddMember(name, std::vector<std::uint8_t>(64, 1), false, &error)) << error;
    ASSERT_TRUE(archive.WriteToFile(folder.Disk("content.qvar"), &error)) << error;
    ASSERT_NE(GetFileMgr().AddTree(folder.Disk("content.qvar").c_str()), nullptr);

    // The loose asset comes after every archived one in archive order.
    const auto source = ListOf({{"t", "loose.tex"}, {"t", "c.tex"}, {"t", "a.tex"}, {"t", "b.tex"}});
    {
        CWorldAssetData data;
        ASSERT_TRUE(Load(data, Section(source)));
        data.LoadAssets(false);
        // The list names c, a, b, but loading follows the archive: a, b, c, and then the loose
        // asset, though it stands first in the list.
        EXPECT_EQ(handler.order, (std::vector<std::string>{"t\\a.tex", "t\\b.tex", "t\\c.tex", "t\\loose.tex"}));
        data.UnloadAssets();
    }
    handler.order.clear();
    RecordingCRC listener;
    // A registered listener switches loading back to the order of the list, so the listener must
    // be in place before LoadAssets runs.
    GetExtensionRegistry().AddListener(&listener);
    CWorldAssetData data;
    ASSERT_TRUE(Load(data, Section(source)));
    handler.resident["t\\a.tex"] = true;
    data.AdoptLoadedAssets();
    // Adoption has just sent a load for the resident asset through the handler. Clearing the order
    // leaves only what LoadAssets asks for.
    handler.order.clear();
    data.LoadAssets(false);
    // The registry holds a pointer to a local object, so it is removed before the test can end.
    GetExtensionRegistry().RemoveListener(&listener);
    EXPECT_EQ(handler.order, (std::vector<std::string>{"t\\loose.tex", "t\\c.tex", "t\\b.tex"}));
    // The listener hears of all four assets in list order, including the adopted one that the
    // handler was not asked for again.
    EXPECT_EQ(listener.seen, (std::vector<std::pair<std::string, bool>>{
                                 {"t\\loose.tex", false}, {"t\\c.tex", false}, {"t\\a.tex", true}, {"t\\b.tex", false}}));
    data.UnloadAssets();
}

TEST_F(WorldAssetDataTest, TheLastStringIsTerminatedByTheBlock) {
    std::vector<std::uint8_t> bytes = Section(ListOf({{"t", "a.tex"}}));
    // Computed from the same list as the bytes, so its string size locates the end of the block
    // that was written.
    const AssetSectionHeader header = AssetHeaderFor(ListOf({{"t", "a.tex"}}));
    // Overwrite the string block's own last terminator.
    bytes[AssetStringsOffset() + header.stringBytes - 1] = 'x';
    CWorldAssetData data;
    ASSERT_TRUE(Load(data, bytes));
    // The name now runs to the very end of the block, and comes out one character longer, with
    // length 6. The reader has to supply a terminator of its own, or the string would run into
    // whatever follows.
    EXPECT_STREQ(data.GetAssets().records[0].fileName, "a.texx");
    EXPECT_EQ(data.GetAssets().records[0].fileNameLength, 6u);
}

// Damaged sections, each refused whole, leaving nothing of a section that
// was loaded before.
TEST_F(WorldAssetDataTest, DamagedSectionsAreRefused) {
    const AssetSectionSource sample = SampleAssetSource();
    const AssetSectionHeader good = AssetHeaderFor(sample);
    struct Case {
        const char* what;
        AssetSectionSource source;
        AssetSectionHeader header;
    };
    std::vector<Case> cases;
    // The order inside matters: the source is changed first, the header is then worked out from
    // it, and the header change comes last. A source fault thus arrives with matching totals and
    // is refused for its index, and a header fault differs from a good section in one total.
    auto add = [&cases, &sample, &good](const char* what, auto changeSource, auto changeHeader) {
        Case k{what, sample, good};
        changeSource(k.source);
        k.header = AssetHeaderFor(k.source);
        changeHeader(k.header);
        cases.push_back(k);
    };
    // Generic, so it can stand for either an unchanged source or an unchanged header.
    auto none = [](auto&) {};
    // The sample has two groups, 0 and 1, so 2 is the first index out of range.
    add("a secondary group index equal to the count", [](AssetSectionSource& s) { s.volumes[0].secondaryGroup = 2; },
        none);
    // -1 stands for no secondary group, so -2 is the nearest value that must not be taken for it.
    add("a negative secondary group other than -1", [](AssetSectionSource& s) { s.volumes[0].secondaryGroup = -2; },
        none);
    add("a primary group index equal to the count", [](AssetSectionSource& s) { s.volumes[1].primaryGroup = 2; },
        none);
    add("a node volume index equal to the count", [](AssetSectionSource& s) { s.nodes[1].volumes = {2}; }, none);
    // The sample has three nodes, so 3 is the first child index out of range.
    add("a child index equal to the count", [](AssetSectionSource& s) { s.nodes[0].above = 3; }, none);
    add("a default volume equal to the count", [](AssetSectionSource& s) { s.defaultVolume = 2; }, none);
    // Each index is in range here and in the next case, so a range check alone would accept them
    // and a search could go round without end.
    add("a node that is its own child", [](AssetSectionSource& s) { s.nodes[2].below = 2; }, none);
    add("a cycle back to the root", [](AssetSectionSource& s) { s.nodes[1].above = 0; }, none);
    add("records beyond the total", none, [](AssetSectionHeader& h) { --h.records; });
    add("planes beyond the total", none, [](AssetSectionHeader& h) { --h.planes; });
    add("face vertices beyond the total", none, [](AssetSectionHeader& h) { --h.faceVertices; });
    add("values and volume references beyond the total", none, [](AssetSectionHeader& h) { --h.items; });
    // Times 4 or 8 bytes this wraps to zero in 32 bits, so the size must be worked out in
    // something wider before it is compared.
    add("a count beyond the stream", none, [](AssetSectionHeader& h) { h.records = 0x40000000; });
    // Adding as little as 16 to this size wraps it to zero in 32 bits.
    add("a string block beyond the stream", none, [](AssetSectionHeader& h) { h.stringBytes = 0xFFFFFFF0u; });
    add("more nodes than the stream holds", none, [](AssetSectionHeader& h) { h.nodes = 0x10000000; });

    std::vector<std::vector<std::uint8_t>> damaged;
    for (const Case& k : cases) damaged.push_back(Section(k.source, k.header));
    // The main list's first directory offset, right after the strings and
    // the list's count, set to the string block's size.
    damaged.push_back(Section(sample));
    // Valid offsets run from 0 to the size minus one, so the size itself is the first that points
    // outside the block.
    le_PutU32(damaged.back(), AssetStringsOffset() + good.stringBytes + 4, good.stringBytes);
    // The two vectors are walked by one index. This entry supplies the label for the bytes patched
    // above; its own source and header are intact.
    cases.push_back({"a string offset equal to the size", sample, good});

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& k = cases[i];
        const std::vector<std::uint8_t>& bytes = damaged[i];
        CWorldAssetData data;
        // A good section goes in first, so the zero counts below show that a refused load clears
        // the old contents and does not merely leave a new object empty.
        ASSERT_TRUE(Load(data, Section(sample)));
        EXPECT_FALSE(Load(data, bytes)) << k.what;
        EXPECT_EQ(data.GetAssetCount(), 0u) << k.what;
        EXPECT_EQ(data.GetGroupCount(), 0u) << k.what;
        EXPECT_EQ(data.GetVolumeCount(), 0u) << k.what;
        EXPECT_EQ(data.FindVolumeAtPoint({50, 0, 0}), nullptr) << k.what;
    }
    // Reading sections, good or damaged, never asks the handler for an asset.
    EXPECT_TRUE(handler.order.empty());
}

TEST_F(WorldAssetDataTest, WithoutAStreamLengthTheBlockIsStillBounded) {
    // The false makes the stream withhold its length, so the reader cannot compare the totals with
    // the bytes left.
    ByteInStream sample(Section(SampleAssetSource()), false);
    CWorldAssetData data;
    EXPECT_TRUE(data.Load(sample));
    AssetSectionSource source = SampleAssetSource();
    AssetSectionHeader header = AssetHeaderFor(source);
    header.records = 0x40000000;
    ByteInStream huge(Section(source, header), false);
    EXPECT_FALSE(data.Load(huge));
    // The object held the sample's four assets a moment ago, so zero means the failed load dropped
    // them.
    EXPECT_EQ(data.GetAssetCount(), 0u);
}

// Each total alone fits the bytes that follow the section, but together
// they ask for far more; and totals past what the lists hold are refused
// even when the bytes after the section would cover them.
TEST_F(WorldAssetDataTest, TheTotalsTogetherMustBeWhatTheSectionHolds) {
    const AssetSectionSource source = SampleAssetSource();
    const AssetSectionHeader good = AssetHeaderFor(source);
    const struct {
        const char* what;
        std::size_t trailing;
        void (*inflate)(AssetSectionHeader&);
    } cases[] = {
        {"every total near the bytes left", 1u << 20,
         [](AssetSectionHeader& h) {
             // 2^20 divided this way gives 131072 records, 52428 planes, 87381 face vertices,
             // 52428 nodes and 262144 items. Each count times its divisor is about 1 MiB, so
             // together they ask for about 5 MiB with 1 MiB trailing.
             h.records = (1u << 20) / 8;
             h.planes = (1u << 20) / 20;
             h.faceVertices = (1u << 20) / 12;
             h.nodes = (1u << 20) / 20;
             h.items = (1u << 20) / 4;
         }},
        {"more records than the lists hold", 64, [](AssetSectionHeader& h) { h.records += 2; }},
        {"more face vertices than the planes hold", 64, [](AssetSectionHeader& h) { h.faceVertices += 1; }},
        {"more further items than are read", 64, [](AssetSectionHeader& h) { h.items += 3; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AssetSectionHeader header = good;
        c.inflate(header);
        // The refusal must not depend on the stream telling its length, so each case runs both
        // ways.
        for (const bool knownLength : {true, false}) {
            std::vector<std::uint8_t> bytes = Section(source, header);
            // The added bytes are zeros, present so that an inflated total cannot be refused
            // merely because the stream runs out.
            bytes.resize(bytes.size() + c.trailing);
            ByteInStream stream(std::move(bytes), knownLength);
            CWorldAssetData data;
            EXPECT_FALSE(data.Load(stream)) << knownLength;
            EXPECT_EQ(data.GetAssetCount(), 0u);
        }
    }
    // The counterpart to the cases above: with true totals the same 64 trailing bytes are
    // accepted, so it was the totals that caused the refusals.
    std::vector<std::uint8_t> bytes = Section(source, good);
    bytes.resize(bytes.size() + 64);
    ByteInStream padded(std::move(bytes));
    CWorldAssetData data;
    EXPECT_TRUE(data.Load(padded));
}

TEST_F(WorldAssetDataTest, ASectionCutAtAnyByteIsRefused) {
    const std::vector<std::uint8_t> bytes = Section(SampleAssetSource());
    // Stops one byte short of the whole, and the complete section is loaded after the loop to show
    // that the cut is what matters.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        CWorldAssetData data;
        EXPECT_FALSE(Load(data, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + length))) << length;
        EXPECT_EQ(data.GetAssetCount(), 0u) << length;
    }
    CWorldAssetData data;
    EXPECT_TRUE(Load(data, bytes));
}

}  // namespace
