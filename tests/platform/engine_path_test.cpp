/*
 * Checks the translation between engine paths, which use backslashes and ignore case, and disk
 * paths, where case counts. The first test covers the yes-or-no check on content paths. The
 * ResolveTest cases then run plat_ResolvePath and plat_ResolvePathUnder against a real folder
 * tree, because the result depends on which names exist on disk. The last tests cover the way back
 * to engine form and the name comparison itself.
 */
#include "core/os/engine_path.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_folder.h"

namespace {

struct ContentCase {
    const char* path;
    bool allowed;
};

TEST(EnginePath, ContentPathsStayInsideTheirFolder) {
    // Only a part that is exactly ".." is refused, so "...", "a.." and "..a" pass as ordinary
    // names. "a\..\b" is refused although it would end up inside the folder.
    const ContentCase cases[] = {
        {"a\\b.dat", true},       {"a/b.dat", true}, {"a\\.\\b", true}, {"...\\a", true},
        {"a..\\b", true},         {"..a\\b", true},  {"..\\a", false},  {"a\\..\\b", false},
        {"a/../b", false},        {"a\\..", false},  {"\\a", false},    {"/a", false},
        {"C:\\a", false},         {"c:a", false},    {"", false},       {"\\", false},
        {"\\\\server\\x", false},
    };
    for (const ContentCase& c : cases) EXPECT_EQ(plat_IsContentPath(c.path), c.allowed) << c.path;
}

// Gives each test its own temp folder with one file in mixed case, Data/Textures/Wall.DDS, so a
// result in the disk's spelling shows that the names were looked up and not just copied.
class ResolveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.Valid());
        folder.MakeFolder("Data/Textures");
        folder.WriteFile("Data/Textures/Wall.DDS", "x");
    }
    // The temp folder itself is written with '/', the rest as the engine does.
    std::string Engine(const std::string& relative) const { return folder.Disk() + "\\" + relative; }

    TempFolder folder;
};

TEST_F(ResolveTest, MatchesEachPartIgnoringCase) {
    struct Case {
        const char* engine;
        const char* disk;
    } const cases[] = {
        {"Data\\Textures\\Wall.DDS", "Data/Textures/Wall.DDS"},
        {"data\\textures\\wall.dds", "Data/Textures/Wall.DDS"},
        {"DATA/TEXTURES/WALL.dds", "Data/Textures/Wall.DDS"},
        {"data\\\\textures\\.\\wall.dds", "Data/Textures/Wall.DDS"},
        {"data\\textures\\", "Data/Textures"},
        // From the first missing part on, the given names stay.
        {"data\\textures\\New.dds", "Data/Textures/New.dds"},
        {"data\\NewFolder\\Sub\\x.txt", "Data/NewFolder/Sub/x.txt"},
    };
    // Besides the case, the results lose doubled separators, "." parts and a closing separator.
    for (const auto& c : cases) {
        std::string disk;
        EXPECT_EQ(plat_ResolvePath(Engine(c.engine), PlatPathOrigin::Trusted, &disk), PlatPathStatus::Ok)
            << c.engine;
        EXPECT_EQ(disk, folder.Disk(c.disk)) << c.engine;
    }
}

// Needs a disk that tells case apart, since each pair of names must be two files.
TEST_F(ResolveTest, PrefersTheExactNameThenTheSmallestMatch) {
    folder.WriteFile("readme", "");
    folder.WriteFile("README", "");
    folder.WriteFile("Notes", "");
    folder.WriteFile("notes", "");
    std::string disk;
    ASSERT_EQ(plat_ResolvePath(Engine("README"), PlatPathOrigin::Trusted, &disk), PlatPathStatus::Ok);
    EXPECT_EQ(disk, folder.Disk("README"));
    ASSERT_EQ(plat_ResolvePath(Engine("readme"), PlatPathOrigin::Trusted, &disk), PlatPathStatus::Ok);
    EXPECT_EQ(disk, folder.Disk("readme"));
    // Neither file is spelled this way, so the smallest name in byte order wins: 'N' (0x4E) comes
    // before 'n' (0x6E).
    ASSERT_EQ(plat_ResolvePath(Engine("NOTES"), PlatPathOrigin::Trusted, &disk), PlatPathStatus::Ok);
    EXPECT_EQ(disk, folder.Disk("Notes"));
}

TEST_F(ResolveTest, RefusesWhatCannotBeResolved) {
    // One character over the limit, the shortest name that must be refused.
    const std::string longName(kPlatMaxNameLength + 1, 'n');
    const std::string longPath(kPlatMaxDiskPath + 1, 'p');
    struct Case {
        std::string engine;
        PlatPathOrigin origin;
        PlatPathStatus status;
    } const cases[] = {
        {"", PlatPathOrigin::Trusted, PlatPathStatus::Empty},
        {"C:\\game\\x", PlatPathOrigin::Trusted, PlatPathStatus::Drive},
        {Engine(longName), PlatPathOrigin::Trusted, PlatPathStatus::TooLong},
        {longPath, PlatPathOrigin::Trusted, PlatPathStatus::TooLong},
        {"..\\x", PlatPathOrigin::Content, PlatPathStatus::Escapes},
        {"a\\..\\..\\x", PlatPathOrigin::Content, PlatPathStatus::Escapes},
        {"\\etc\\passwd", PlatPathOrigin::Content, PlatPathStatus::Escapes},
    };
    // In "a\..\..\x" the first ".." only undoes "a"; the second climbs above the start, and that
    // makes it an escape.
    for (const auto& c : cases) {
        // Starts filled so that the check below proves a refusal clears the result, and no caller
        // can go on with an old path.
        std::string disk = "left over";
        EXPECT_EQ(plat_ResolvePath(c.engine, c.origin, &disk), c.status) << c.engine.substr(0, 40);
        EXPECT_TRUE(disk.empty());
    }
}

TEST_F(ResolveTest, TrustedPathsMayBeRootedAndClimb) {
    std::string disk;
    ASSERT_EQ(plat_ResolvePath("\\", PlatPathOrigin::Trusted, &disk), PlatPathStatus::Ok);
    EXPECT_EQ(disk, "/");
    ASSERT_EQ(plat_ResolvePath(Engine("data\\..\\data\\textures"), PlatPathOrigin::Trusted, &disk),
              PlatPathStatus::Ok);
    // The ".." stays in the result instead of being folded away, and the parts on both sides of it
    // still take their disk spelling.
    EXPECT_EQ(disk, folder.Disk("Data/../Data/Textures"));
    // A path of nothing but "." must stay ".", not shrink to an empty text.
    ASSERT_EQ(plat_ResolvePath(".", PlatPathOrigin::Trusted, &disk), PlatPathStatus::Ok);
    EXPECT_EQ(disk, ".");
}

TEST_F(ResolveTest, ContentResolvesBelowItsFolderOnly) {
    std::string disk;
    // The folder's closing slash must not be doubled in the result.
    ASSERT_EQ(plat_ResolvePathUnder(folder.Disk() + "/", "textures\\WALL.dds", &disk), PlatPathStatus::Ok);
    EXPECT_EQ(disk, folder.Disk("textures/WALL.dds"));  // no "Textures" directly below the root
    ASSERT_EQ(plat_ResolvePathUnder(folder.Disk("Data"), "textures\\WALL.dds", &disk), PlatPathStatus::Ok);
    EXPECT_EQ(disk, folder.Disk("Data/Textures/Wall.DDS"));
    // This would lead back into Data, yet it is refused for leaving the folder on the way.
    EXPECT_EQ(plat_ResolvePathUnder(folder.Disk("Data"), "..\\Data\\x", &disk), PlatPathStatus::Escapes);
    EXPECT_TRUE(disk.empty());
    EXPECT_EQ(plat_ResolvePathUnder(folder.Disk("Data"), "/etc/passwd", &disk), PlatPathStatus::Escapes);
    EXPECT_EQ(plat_ResolvePathUnder(folder.Disk("Data"), "D:x", &disk), PlatPathStatus::Drive);
    EXPECT_EQ(plat_ResolvePathUnder(folder.Disk("Data"), "", &disk), PlatPathStatus::Empty);
}

TEST(EnginePath, DiskPathsInEngineForm) {
    std::string engine;
    ASSERT_EQ(plat_ToEnginePath("/home/user/.local/", &engine), PlatPathStatus::Ok);
    EXPECT_EQ(engine, "\\home\\user\\.local\\");
    engine = "left over";
    // A backslash inside a disk name would read as a separator in engine form, so the name has no
    // engine spelling.
    EXPECT_EQ(plat_ToEnginePath("/home/odd\\name", &engine), PlatPathStatus::BadName);
    EXPECT_TRUE(engine.empty());
}

TEST(EnginePath, NamesCompareIgnoringAsciiCaseOnly) {
    EXPECT_TRUE(plat_NamesEqualNoCase("Wall.DDS", "wALL.dds"));
    EXPECT_FALSE(plat_NamesEqualNoCase("Wall", "Walls"));
    // They differ by 0x20 (0x5B and 0x7B), just as 'A' and 'a' do, so a comparison that merely
    // ignored that bit would call them equal.
    EXPECT_FALSE(plat_NamesEqualNoCase("a[", "A{"));  // '[' and '{' are not a case pair
}

}  // namespace
