// A listing merged across trees: a tree drops the names an earlier tree (or
// the list as given) holds, letter case ignored, and keeps its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/manager/file_list.h"

namespace {

std::vector<std::string> Names(const FileListEntry* list) {
    std::vector<std::string> names;
    for (const FileListEntry* entry = list; entry; entry = entry->next) names.emplace_back(entry->name);
    return names;
}

// Each tree adds its names unless an earlier part holds them.
void AddPart(CFileListMerge* merge, const std::vector<const char*>& names) {
    ASSERT_TRUE(merge->BeginTree());
    for (const char* name : names) {
        if (merge->HasEarlierName(name)) continue;
        ASSERT_TRUE(merge->Add(false, name, "dir\\", name, nullptr));
    }
}

TEST(FileListMerge, EarlierPartsHideLaterNamesAcrossManyTrees) {
    FileListEntry* list = nullptr;
    ASSERT_TRUE(FileListAdd(&list, false, "Given.txt", "given", nullptr, nullptr));
    CFileListMerge merge(&list);
    AddPart(&merge, {"a.txt", "A.TXT", "given.TXT"});  // its own repeat stays: only earlier parts count
    AddPart(&merge, {"b.txt", "a.Txt"});
    AddPart(&merge, {"B.TXT", "c.txt", "GIVEN.txt", "c.txt"});
    // New entries go to the head.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"c.txt", "c.txt", "b.txt", "A.TXT", "a.txt", "Given.txt"}));
    EXPECT_STREQ(list->path, "dir\\c.txt");
    // The current part's own names count only from the next part on.
    EXPECT_FALSE(merge.HasEarlierName("C.TXT"));
    ASSERT_TRUE(merge.BeginTree());
    EXPECT_TRUE(merge.HasEarlierName("C.TXT"));
    EXPECT_FALSE(merge.HasEarlierName("d.txt"));
    FileListFree(list);
}

TEST(FileListMerge, NamesDifferingOutsideAsciiLettersStayApart) {
    FileListEntry* list = nullptr;
    CFileListMerge merge(&list);
    AddPart(&merge, {"a_b", "\xC3\xA9.txt", "a1"});
    ASSERT_TRUE(merge.BeginTree());
    for (const char* name : {"A^B", "\xC3\x89.txt", "A!", "a"}) EXPECT_FALSE(merge.HasEarlierName(name)) << name;
    for (const char* name : {"A_B", "\xC3\xA9.TXT", "A1"}) EXPECT_TRUE(merge.HasEarlierName(name)) << name;
    FileListFree(list);
}

}  // namespace
