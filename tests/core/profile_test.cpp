/*
 * The tests check how profile text is decoded and searched, first on strings in memory and then
 * through files. profile_DecodeText turns raw bytes into UTF-16 text, and profile_FindValue looks
 * up a key of one section in that text. os_GetProfileString is checked end to end on files in a
 * TempFolder, with its cutting to the buffer and its fallback to the default.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/base/profile.h"
#include "support/temp_folder.h"

namespace {

// The bytes of a literal, embedded zeros included.
template <std::size_t N>
std::string Bytes(const char (&literal)[N]) {
    // N counts the literal's closing zero, so N - 1 drops it. Passing a length keeps the inner
    // zeros, where the plain const char* constructor would stop at the first.
    return std::string(literal, N - 1);
}

const char kProfile[] =
    "; a comment line\r\n"
    "top=ignored\n"
    "[Other]\n"
    "Key=other section\n"
    "  [ ErrorMsg ]  \n"
    "  SERVERERROR  =   The server said %1   \n"
    "Quoted=\"  keeps inner blanks  \"\n"
    "Single='single'\n"
    "Unbalanced=\"left only\n"
    "Empty=\n"
    "Twice=first\n"
    "Twice=second\n"
    "Equals=a=b\n"
    "[errormsg]\n"
    "Later=a second section of the same name is not read\n";

TEST(Profile, FindValueRules) {
    const std::u16string text = profile_DecodeText(kProfile);
    struct Case {
        const char16_t* section;
        const char16_t* key;
        bool found;
        const char16_t* value;
    };
    // Names match in any case, and the first of two equal keys wins. Equals=a=b splits at its
    // first equals sign, and a lone quote stays in the value. Later is not found because it stands
    // in the second section of that name, and top because it stands before any section.
    const Case cases[] = {
        {u"ErrorMsg", u"SERVERERROR", true, u"The server said %1"},
        {u"ERRORMSG", u"servererror", true, u"The server said %1"},
        {u"ErrorMsg", u"Quoted", true, u"  keeps inner blanks  "},
        {u"ErrorMsg", u"Single", true, u"single"},
        {u"ErrorMsg", u"Unbalanced", true, u"\"left only"},
        {u"ErrorMsg", u"Empty", true, u""},
        {u"ErrorMsg", u"Twice", true, u"first"},
        {u"ErrorMsg", u"Equals", true, u"a=b"},
        {u"ErrorMsg", u"Key", false, u""},
        {u"ErrorMsg", u"Later", false, u""},
        {u"Other", u"Key", true, u"other section"},
        {u"Missing", u"Key", false, u""},
        {u"ErrorMsg", u"top", false, u""},
    };
    for (const Case& c : cases) {
        // Copying each char16_t into a char is enough here because the keys are plain ASCII.
        SCOPED_TRACE(std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key)));
        std::u16string value;
        EXPECT_EQ(profile_FindValue(text, c.section, c.key, &value), c.found);
        // The value is compared only after a hit, so the test sets no rule for what a miss leaves
        // in it.
        if (c.found) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(Profile, DecodesUtf8AndUtf16WithMark) {
    EXPECT_EQ(profile_DecodeText("\xEF\xBB\xBF[S]\nk=\xC3\xA9"), u"[S]\nk=\u00E9");
    const std::string utf16 = Bytes("\xFF\xFE[\0S\0]\0\n\0k\0=\0\xE9\0");
    EXPECT_EQ(profile_DecodeText(utf16), u"[S]\nk=\u00E9");
    // An odd trailing byte of a UTF-16 file is dropped, not read past.
    EXPECT_EQ(profile_DecodeText(Bytes("\xFF\xFE" "a\0b")), u"a");
}

TEST(Profile, GetProfileStringReadsTheFile) {
    TempFolder dir;
    // Bytes is needed because every second byte of this text is zero.
    const std::string file = dir.WriteFile("settings.ini", Bytes("\xFF\xFE[\0S\0]\0\n\0k\0=\0v\0a\0l\0u\0e\0"));
    char16_t buffer[16];
    // The lookup differs in case from the file, and the returned 5 leaves out the terminator.
    EXPECT_EQ(os_GetProfileString(u"s", u"K", u"default", buffer, 16, file.c_str()), 5u);
    EXPECT_EQ(std::u16string(buffer), u"value");
    // Cut to the buffer, always terminated.
    EXPECT_EQ(os_GetProfileString(u"S", u"k", u"default", buffer, 4, file.c_str()), 3u);
    EXPECT_EQ(std::u16string(buffer), u"val");
    // Missing key, missing file, a folder instead of a file: the default.
    EXPECT_EQ(os_GetProfileString(u"S", u"none", u"default", buffer, 16, file.c_str()), 7u);
    EXPECT_EQ(std::u16string(buffer), u"default");
    // A null default acts as an empty one: length 0 and just the terminator in the buffer.
    EXPECT_EQ(os_GetProfileString(u"S", u"k", nullptr, buffer, 16, dir.Disk("missing.ini").c_str()), 0u);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(os_GetProfileString(u"S", u"k", u"d", buffer, 16, dir.Disk().c_str()), 1u);
    EXPECT_EQ(os_GetProfileString(u"S", u"k", u"d", nullptr, 16, file.c_str()), 0u);
}

TEST(Profile, EnginePathSeparatorsAreAccepted) {
    TempFolder dir;
    dir.WriteFile("engine.ini", "[S]\nk=v\n");
    // The folder part keeps its own separators and only the last one is a backslash, so the path
    // mixes both kinds.
    const std::string enginePath = dir.Disk() + "\\engine.ini";
    char16_t buffer[8];
    EXPECT_EQ(os_GetProfileString(u"S", u"k", u"", buffer, 8, enginePath.c_str()), 1u);
    EXPECT_EQ(std::u16string(buffer), u"v");
}

}  // namespace
