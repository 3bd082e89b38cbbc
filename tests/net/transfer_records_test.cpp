// Archive records: id folder names, the enumeration callback and the check
// that keeps names from the network inside their folder.
#include <gtest/gtest.h>

#include "net/transfer/archive_record.h"
#include "transfer_support/transfer_fixture.h"

using namespace transfer_test;

// The first three fields of the id print with their bytes reversed and the last eight bytes in
// order: 00 11 22 33 becomes 33221100, 44 55 becomes 5544, 66 77 becomes 7766.
TEST(ArchiveRecords, GuidDigitsReadTheIdAsItsFields) {
    const std::uint8_t id[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    char digits[33];
    ASSERT_TRUE(FormatGuid(digits, sizeof(digits), id));
    EXPECT_STREQ(digits, "33221100554477668899aabbccddeeff");
    // 32 digits need 33 bytes with the terminator, so a 32 byte buffer must be refused.
    char small[32];
    EXPECT_FALSE(FormatGuid(small, sizeof(small), id));

    char folder[kOsMaxPath];
    ASSERT_TRUE(MakeGuidFolderPath(folder, sizeof(folder), id, "Downloads\\"));
    EXPECT_STREQ(folder, "Downloads\\33221100554477668899aabbccddeeff\\");
    char tight[43];  // one short of the 43 characters and the terminator
    EXPECT_FALSE(MakeGuidFolderPath(tight, sizeof(tight), id, "Downloads\\"));
    // A folder path that does not fit leaves an empty string, not a cut-off path that would name
    // another folder.
    EXPECT_STREQ(tight, "");
}

TEST(ArchiveRecords, SafeNamesAreBaseNamesOnly) {
    struct Case {
        const char* name;
        bool safe;
    };
    // Two dots inside a name are fine, but as the whole name they are refused. Either slash, a
    // drive colon, control characters and 0x7f are refused wherever they stand.
    const Case cases[] = {
        {"Drossvale.qvar", true}, {"a..b.qvar", true},     {"with space.qvar", true},
        {"", false},              {".", false},            {"..", false},
        {"..\\..\\autoexec.cfg", false}, {"../x.qvar", false}, {"sub\\x.qvar", false},
        {"sub/x.qvar", false},    {"\\abs.qvar", false},   {"/abs.qvar", false},
        {"C:x.qvar", false},      {"tab\there", false},    {"bell\x07", false},
        {"del\x7f", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSafeArchiveName(c.name), c.safe) << '"' << c.name << '"';
    EXPECT_FALSE(IsSafeArchiveName(nullptr));
    EXPECT_STREQ(ArchiveBaseName("C:\\games\\Drossvale.qvar"), "Drossvale.qvar");
    EXPECT_STREQ(ArchiveBaseName("/abs/dir/x.qvar"), "x.qvar");
    EXPECT_STREQ(ArchiveBaseName("plain"), "plain");
}

// Safe names may still hold what a URL reads as syntax.
TEST(ArchiveRecords, NamesGoIntoUrlsAsOneEncodedSegment) {
    struct Case {
        const char* name;
        const char* segment;
    };
    // The percent sign is itself encoded, or "100%.qvar" would read as a broken escape. Bytes
    // above 0x7f are encoded one by one, so a two-byte UTF-8 letter gives two escapes.
    const Case cases[] = {
        {"Drossvale-2_b.v~1.qvar", "Drossvale-2_b.v~1.qvar"},
        {"with space.qvar", "with%20space.qvar"},
        {"a#b?c=d&e.qvar", "a%23b%3Fc%3Dd%26e.qvar"},
        {"100%.qvar", "100%25.qvar"},
        {"\xc3\xa9t\xc3\xa9", "%C3%A9t%C3%A9"},
    };
    for (const Case& c : cases) {
        // The segment is appended, so the slashes of the prefix must come through unencoded.
        std::string url = "http://host/dir/";
        AppendUrlSegment(&url, c.name);
        EXPECT_EQ(url, std::string("http://host/dir/") + c.segment) << c.name;
    }
}

TEST(ArchiveRecords, EnumerationCallbackTakesSizeFlagsAndId) {
    WorkingFolder work;
    WriteDisk(work.Disk("a.qvar"), Pattern(1234));
    ArchiveRecordList list;
    const ArchiveIdBytes id = MakeId(4);
    AddArchiveRecord("a.qvar", id.data(), true, false, &list);
    // No such file was written: the record is still added, with size 0.
    AddArchiveRecord("missing.qvar", id.data(), false, true, &list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[0].path, "a.qvar");
    EXPECT_EQ(list[0].fileSize, 1234u);
    EXPECT_EQ(list[0].firstFlag, 1);
    EXPECT_EQ(list[0].transferable, 0);
    EXPECT_EQ(std::memcmp(list[0].id, id.data(), 16), 0);
    EXPECT_EQ(list[1].fileSize, 0u);
    EXPECT_EQ(list[1].transferable, 1);
}
