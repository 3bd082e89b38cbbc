/*
 * Runs the file search against a small temporary folder and checks which names come back, in what
 * order and with what details. A search starts with os_FindFirst, which already delivers the first
 * entry, goes on with os_FindNext until that returns false, and ends with os_FindClose.
 */
#include "core/os/os_find.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace {

class OsFindTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.Valid());
        folder.MakeFolder("Sub");
        folder.WriteFile("b.TXT", "12");
        folder.WriteFile("A.txt", "1");
        folder.WriteFile("c.dat", "123");
        folder.WriteFile("noext", "");
    }
    std::string Pattern(const std::string& name) const { return folder.Disk() + "\\" + name; }

    // Collects all matches of a pattern. The first entry is already in info, hence the do-while.
    // When nothing matches, the handle must stay null, and there is nothing to close.
    std::vector<std::string> Names(const std::string& pattern) {
        std::vector<std::string> names;
        OsFindSearch* search = nullptr;
        FindFileInfo info;
        if (!os_FindFirst(pattern.c_str(), &search, &info)) {
            EXPECT_EQ(search, nullptr);
            return names;
        }
        do {
            names.push_back(info.name);
        } while (os_FindNext(search, &info));
        os_FindClose(search);
        return names;
    }

    TempFolder folder;
};

TEST_F(OsFindTest, PatternsMatchIgnoringCaseInNameOrder) {
    using Names_ = std::vector<std::string>;
    // Order ignores case: by plain byte values, Sub would come before b.TXT.
    EXPECT_EQ(Names(Pattern("*")), (Names_{".", "..", "A.txt", "b.TXT", "c.dat", "noext", "Sub"}));
    // "*.*" also matches names without a dot, such as noext.
    EXPECT_EQ(Names(Pattern("*.*")), Names(Pattern("*")));
    EXPECT_EQ(Names(Pattern("*.txt")), (Names_{"A.txt", "b.TXT"}));
    EXPECT_EQ(Names(Pattern("?.*t")), (Names_{"A.txt", "b.TXT", "c.dat"}));
    EXPECT_EQ(Names(Pattern("SUB")), (Names_{"Sub"}));
    EXPECT_EQ(Names(folder.Disk() + "/sub\\*"), (Names_{".", ".."}));
    EXPECT_EQ(Names(Pattern("*.none")), Names_{});
    EXPECT_EQ(Names(Pattern("missing\\*")), Names_{});
    EXPECT_EQ(Names(Pattern("")), Names_{});
}

TEST_F(OsFindTest, FillsTheEntryRecord) {
    // The low 32 bits of this size are 3, so a size cut to 32 bits would be reported as 3.
    std::filesystem::resize_file(folder.Disk("c.dat"), (4ull << 30) + 3);  // sparse, past 32 bits
    OsFindSearch* search = nullptr;
    FindFileInfo info;
    ASSERT_TRUE(os_FindFirst(Pattern("C.DAT").c_str(), &search, &info));
    EXPECT_STREQ(info.name, "c.dat");
    EXPECT_EQ(info.isFolder, 0u);
    EXPECT_EQ(info.size, (4ull << 30) + 3);
    EXPECT_NE(info.lastWriteTime, 0u);
    EXPECT_FALSE(os_FindNext(search, &info));
    os_FindClose(search);

    ASSERT_TRUE(os_FindFirst(Pattern("sub").c_str(), &search, &info));
    EXPECT_EQ(info.isFolder, 1u);
    os_FindClose(search);
    os_FindClose(nullptr);
}

}  // namespace
