/*
 * Checks the UTF-16 helpers: length, bounded copy, conversion to and from UTF-8, and comparison
 * without case. The conversions come in a form that returns a string and a form that fills a
 * buffer, where the size includes the terminator and -1 reports a cut. Cuts fall between whole
 * characters, and malformed input turns into U+FFFD.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/base/wide_text.h"

namespace {

TEST(WideText, LengthAndCopy) {
    EXPECT_EQ(WideStrlen(nullptr), 0u);
    EXPECT_EQ(WideStrlen(u"abc"), 3u);
    char16_t buffer[4];
    EXPECT_EQ(WideStrcpy(buffer, u"abcdef", 4), buffer);
    EXPECT_EQ(std::u16string(buffer), u"abc");
    WideStrcpy(buffer, nullptr, 4);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(WideStrcpy(buffer, u"a", 0), nullptr);
    // A cut never separates the halves of a pair.
    const char16_t pair[] = {u'a', u'b', 0xD83D, 0xDE00, 0};
    // Three units fit beside the terminator, but the third would be the first half of the pair, so
    // the copy stops at "ab".
    WideStrcpy(buffer, pair, 4);
    EXPECT_EQ(std::u16string(buffer), u"ab");
}

TEST(WideText, Utf8RoundTrip) {
    struct Case {
        const char* utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"plain", u"plain"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", std::u16string{char16_t(0xD83D), char16_t(0xDE00)}},
        {"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(WideFromUtf8(std::string_view(c.utf8)), c.utf16);
        EXPECT_EQ(WideToUtf8(c.utf16), c.utf8);
    }
}

// The bad sequences here give one U+FFFD for each byte: the three bytes of the encoded surrogate
// become three.
TEST(WideText, MalformedInputBecomesReplacement) {
    EXPECT_EQ(WideFromUtf8(std::string_view("a\xFF" "b")), u"a\uFFFDb");
    EXPECT_EQ(WideFromUtf8(std::string_view("\xC3")), u"\uFFFD");            // cut sequence
    EXPECT_EQ(WideFromUtf8(std::string_view("\xC0\xAF")), u"\uFFFD\uFFFD");  // overlong
    EXPECT_EQ(WideFromUtf8(std::string_view("\xED\xA0\x80")), u"\uFFFD\uFFFD\uFFFD");  // surrogate
    const char16_t lone[] = {u'x', 0xD800, u'y', 0};
    EXPECT_EQ(WideToUtf8(std::u16string_view(lone)), "x\xEF\xBF\xBDy");
}

TEST(WideText, BoundedConversionsReportCuts) {
    char16_t wide[4];
    EXPECT_EQ(WideFromUtf8(wide, 4, "abc"), 3);
    EXPECT_EQ(WideFromUtf8(wide, 4, "abcd"), -1);
    EXPECT_EQ(std::u16string(wide), u"abc");
    EXPECT_EQ(WideFromUtf8(wide, 4, "ab\xF0\x9F\x98\x80"), -1);
    EXPECT_EQ(std::u16string(wide), u"ab");  // the pair does not fit whole
    char narrow[4];
    // "a" takes one byte, the euro sign three and the terminator one: five bytes for a buffer of
    // four.
    EXPECT_EQ(WideToUtf8(narrow, 4, u"a\u20AC"), -1);
    EXPECT_STREQ(narrow, "a");  // never half a sequence
    // The result counts bytes without the terminator.
    EXPECT_EQ(WideToUtf8(narrow, 4, u"\u00E9"), 2);
    EXPECT_EQ(WideToUtf8(nullptr, 4, u"a"), -1);
}

TEST(WideText, EqualNoCase) {
    EXPECT_TRUE(WideEqualNoCase(u"ErrorMsg", u"ERRORMSG"));
    EXPECT_FALSE(WideEqualNoCase(u"ErrorMsg", u"ErrorMs"));
    EXPECT_FALSE(WideEqualNoCase(u"\u00E9", u"\u00C9"));  // ASCII letters only
}

}  // namespace
