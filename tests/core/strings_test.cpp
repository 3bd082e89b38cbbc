/*
 * Checks the text helpers: bounded copying, appending and printing, comparisons that accept null,
 * a hash that ignores case, a heap copy and the replacement of file extensions. Sizes count the
 * terminator, so a cut text keeps size - 1 characters. Most tests run a table of cases, and the
 * buffers are often filled with 'x' first, so that a write past the given size shows up in the
 * byte behind it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/memory/mem.h"
#include "core/base/strings.h"

namespace {

TEST(SafeStrcpy, TerminatesAndPads) {
    struct Case {
        const char* source;
        std::size_t size;
        const char* expected;
    };
    const Case cases[] = {
        {"abc", 1, ""},
        {"0123456789", 8, "0123456"},
        {"abc", 8, "abc"},
        {nullptr, 4, ""},
        {"", 4, ""},
        {"abcd", 5, "abcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source ? c.source : "(null)") + " into " + std::to_string(c.size));
        // Larger than any size in the table, so the byte at index size can be inspected.
        char buffer[16];
        std::memset(buffer, 'x', sizeof(buffer));
        EXPECT_EQ(SafeStrcpy(buffer, c.source, c.size), buffer);
        EXPECT_STREQ(buffer, c.expected);
        // Zeros up to the end of the buffer, and nothing beyond it touched.
        for (std::size_t i = std::strlen(c.expected); i < c.size; ++i) EXPECT_EQ(buffer[i], 0) << i;
        EXPECT_EQ(buffer[c.size], 'x');
    }
    char one[1] = {'x'};
    EXPECT_EQ(SafeStrcpy(nullptr, "a", 4), nullptr);
    // A size of 0 leaves no room even for the terminator: the result is null and the byte stays as
    // it was.
    EXPECT_EQ(SafeStrcpy(one, "a", 0), nullptr);
    EXPECT_EQ(one[0], 'x');
}

TEST(SafeStrcat, AppendsWhatFits) {
    struct Case {
        const char* start;
        const char* text;
        std::size_t size;
        const char* expected;
    };
    // The size is that of the whole destination, not of the room left: in 6 bytes "ab" takes 2 and
    // the terminator 1, so only "cde" is added.
    const Case cases[] = {
        {"ab", "cd", 8, "abcd"},
        {"ab", "cdefgh", 6, "abcde"},
        {"abcde", "x", 6, "abcde"},
        {"ab", nullptr, 8, "ab"},
        {"", "xyz", 2, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + "+" + (c.text ? c.text : "(null)"));
        char buffer[16];
        std::memset(buffer, 'x', sizeof(buffer));
        std::strcpy(buffer, c.start);
        SafeStrcat(buffer, c.text, c.size);
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(buffer[c.size], 'x');
    }
    // A destination that is not terminated within its size is cut, not overrun.
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    // The last of the four bytes becomes the terminator, which leaves no room for "e".
    SafeStrcat(unterminated, "e", 4);
    EXPECT_STREQ(unterminated, "abc");
    EXPECT_EQ(SafeStrcat(nullptr, "a", 4), nullptr);
}

TEST(SafeStrcmp, NullSortsFirstAndBytesAreUnsigned) {
    EXPECT_EQ(SafeStrcmp(nullptr, nullptr), 0);
    // Null is not the same as the empty text; it sorts before it.
    EXPECT_EQ(SafeStrcmp(nullptr, ""), -1);
    EXPECT_EQ(SafeStrcmp("", nullptr), 1);
    EXPECT_EQ(SafeStrcmp("abc", "abd"), -1);
    EXPECT_EQ(SafeStrcmp("abd", "abc"), 1);
    EXPECT_EQ(SafeStrcmp("abc", "abc"), 0);
    // As an unsigned byte 0xE9 is 233 and sorts after 'z' at 122; as a signed one it would be
    // negative and sort first.
    EXPECT_EQ(SafeStrcmp("\xE9", "z"), 1);
    EXPECT_EQ(SafeStrlen(nullptr), 0u);
    EXPECT_EQ(SafeStrlen("abc"), 3u);
}

TEST(SafeStrEqualNoCase, Table) {
    EXPECT_TRUE(SafeStrEqualNoCase("abc", "ABC"));
    EXPECT_FALSE(SafeStrEqualNoCase(nullptr, ""));
    EXPECT_TRUE(SafeStrEqualNoCase(nullptr, nullptr));
    EXPECT_FALSE(SafeStrEqualNoCase("abc", "abcd"));
    // The two differ by 0x20, just like a capital and its small letter, so folding by that bit
    // alone would make them equal.
    EXPECT_FALSE(SafeStrEqualNoCase("[", "{"));  // only letters fold
}


// Letters fold to lower case, so the six characters between 'Z' and 'a'
// sort before every letter; upper-case folding would put them after.
TEST(SafeStrcmpNoCase, FoldsToLowerCaseForEveryNameTable) {
    // In the first row '_' (0x5F) meets 't' (0x74) and sorts first; against 'T' (0x54) it would
    // sort last.
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"LIF_01", "LIFT1", -1}, {"lif_01", "LIFT1", -1}, {"A[", "az", -1},  {"A\\", "AZ", -1},
        {"a]", "AZ", -1},        {"a^", "Az", -1},        {"a`", "AZ", -1},  {"Door", "DOOR", 0},
        {"door", "doorway", -1}, {"\xE9", "Z", 1},       {nullptr, "", -1}, {nullptr, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a ? c.a : "null") + " / " + (c.b ? c.b : "null"));
        EXPECT_EQ(SafeStrcmpNoCase(c.a, c.b), c.order);
        // Swapping the arguments must turn the sign, or sorted tables could not be searched
        // reliably.
        EXPECT_EQ(SafeStrcmpNoCase(c.b, c.a), -c.order);
    }
}
TEST(SafeSprintf, ReturnsMinusOneWhenCut) {
    char buffer[16];
    std::memset(buffer, 'x', sizeof(buffer));
    // Seven characters and the terminator fill the 8 bytes; -1 reports the cut, but the buffer
    // still holds a usable text.
    EXPECT_EQ(SafeSprintf(buffer, 8, "%s", "hello world!"), -1);
    EXPECT_STREQ(buffer, "hello w");
    EXPECT_EQ(buffer[8], 'x');
    // Exactly the buffer's size leaves no room for the terminator: cut too.
    EXPECT_EQ(SafeSprintf(buffer, 8, "%s", "12345678"), -1);
    EXPECT_STREQ(buffer, "1234567");
    // The result counts the characters without the terminator.
    EXPECT_EQ(SafeSprintf(buffer, 8, "%d-%d", 12, 34), 5);
    EXPECT_STREQ(buffer, "12-34");
    // A null format counts as an empty text and gives 0, not the -1 of a missing buffer or a size
    // of 0.
    EXPECT_EQ(SafeSprintf(buffer, 8, nullptr), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(SafeSprintf(nullptr, 8, "x"), -1);
    EXPECT_EQ(SafeSprintf(buffer, 0, "x"), -1);
}

TEST(SafeSwprintf, FormatsNarrowAndStoresWide) {
    char16_t buffer[8];
    // The argument is UTF-8: each two-byte sequence becomes one UTF-16 unit, so seven bytes give a
    // count of 5.
    EXPECT_EQ(SafeSwprintf(buffer, 8, "%s %d", "\xC3\xA9t\xC3\xA9", 7), 5);
    EXPECT_EQ(std::u16string(buffer), u"\u00E9t\u00E9 7");
    // The size counts UTF-16 units, so 4 holds three letters and the terminator.
    EXPECT_EQ(SafeSwprintf(buffer, 4, "%s", "abcdef"), -1);
    EXPECT_EQ(std::u16string(buffer), u"abc");
}

TEST(StrHashNoCase, Values) {
    // Letters count from 'A' as 0, so "a" hashes like the empty text.
    EXPECT_EQ(StrHashNoCase("a"), 0u);
    EXPECT_EQ(StrHashNoCase("A"), 0u);
    EXPECT_EQ(StrHashNoCase("B"), 1u);
    EXPECT_EQ(StrHashNoCase(""), 0u);
    // Each step multiplies the sum so far by 29 and adds the next letter: B is 1 and C is 2,
    // giving 31.
    EXPECT_EQ(StrHashNoCase("BC"), 1u * 29u + 2u);
    EXPECT_EQ(StrHashNoCase("Hello"), StrHashNoCase("hELLO"));
    // Characters below 'A' wrap around in unsigned arithmetic.
    EXPECT_EQ(StrHashNoCase("0"), static_cast<std::uint32_t>('0' - 65));
}

TEST(DuplicateString, CopiesOnTheEngineHeap) {
    EXPECT_EQ(DuplicateString(nullptr), nullptr);
    char* copy = DuplicateString("text");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "text");
    // The copy comes from the engine heap and belongs to the caller, who returns it with mem_Free.
    mem_Free(copy);
}

TEST(SetFileExtension, Table) {
    struct Case {
        const char* path;
        std::size_t size;
        const char* extension;
        const char* expected;
    };
    // Only a dot behind the last slash or backslash starts an extension, so "dir.v2\\level" gets
    // one added. With 10 bytes, "level." takes 6 and the terminator 1, leaving room for "Ass".
    const Case cases[] = {
        {"Worlds\\level.dat", 64, "Asset00", "Worlds\\level.Asset00"},
        {"Worlds\\level", 64, "WorldClient00p", "Worlds\\level.WorldClient00p"},
        {"dir.v2\\level", 64, "x", "dir.v2\\level.x"},
        {"a/b.c/d", 64, "e", "a/b.c/d.e"},
        {"level.dat", 10, "Asset00", "level.Ass"},
        {"level", 8, "abc", "level.a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        char buffer[64];
        // The path is copied in full; the smaller size of the case limits only the call under
        // test.
        SafeStrcpy(buffer, c.path, sizeof(buffer));
        SetFileExtension(buffer, c.size, c.extension);
        EXPECT_STREQ(buffer, c.expected);
    }
    // The result is the index just behind the last dot, which stands at 3.
    EXPECT_EQ(FindFileExtension("a.b.c"), 4);
    EXPECT_EQ(FindFileExtension("a.b\\c"), -1);
    EXPECT_EQ(FindFileExtension(nullptr), -1);
}

TEST(SharedStubs, ReturnTheirConstants) {
    DoNothing();
    DoNothingOneArg(nullptr);
    DoNothingTwoArgs(nullptr, nullptr);
    EXPECT_EQ(ReturnZero(), 0u);
    EXPECT_TRUE(ReturnTrue(nullptr));
}

}  // namespace
