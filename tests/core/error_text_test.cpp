/*
 * Turns engine result codes into user-visible text and checks each stage: a code is mapped to a
 * key, the key is looked up in enginemsg.txt, and the template found there is expanded into the
 * caller's buffer. The fixture moves the process into a temporary folder, so a test decides what
 * the message file holds by writing it before asking for text, or leaves it out. Template
 * expansion is also tested alone, without a file. The last test holds the code-to-key table
 * against the message file beside the test program.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/errors/error_text.h"
#include "core/base/profile.h"
#include "core/os/profile_local_file.h"
#include "support/temp_folder.h"

namespace {

// Runs in a temporary current folder, where ".\enginemsg.txt" is looked up.
class ErrorText : public ::testing::Test {
protected:
    // The current folder belongs to the whole process, so the old one is saved before the switch.
    // TearDown goes back to it while dir_ still exists, and later tests again start from where
    // they expect.
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.Disk());
    }
    void TearDown() override { std::filesystem::current_path(previous_); }
    void WriteMessages(std::string_view text) { dir_.WriteFile("enginemsg.txt", text); }
    // size is what sys_GetErrorText is told, so it must not exceed the 2100 units of the local
    // buffer. It must not be 0 either: nothing is written then, and the return reads the buffer up
    // to its terminator.
    std::u16string Text(QVResult code, std::initializer_list<const char*> inserts, std::uint32_t size = 256,
                        std::uint32_t* result = nullptr) {
        char16_t buffer[2100];
        const std::uint32_t r = sys_GetErrorText(buffer, size, code, inserts);
        if (result) *result = r;
        return buffer;
    }

    TempFolder dir_;
    std::filesystem::path previous_;
};

TEST_F(ErrorText, Lookups) {
    WriteMessages(
        "[ErrorMsg]\n"
        "SERVERERROR=Server: %1\n"
        "MISSINGSHELLDLL=Cannot load %1 (%2)%%\n"
        "INVALIDNETVERSION=\n"
        "MISSINGCLASS=%1\n");
    // result is 0 when a message was found and expands to some text, and 1 when the fallback text
    // is delivered instead. An insert that was not passed expands to nothing, so "%1" alone
    // without inserts ends in the fallback too.
    struct Case {
        const char* title;
        QVResult code;
        std::initializer_list<const char*> inserts;
        std::uint32_t result;
        std::u16string text;
    };
    const Case cases[] = {
        {"found, flags ignored", QV_SERVERERROR | ERROR_DISCONNECT, {"gone"}, 0, u"Server: gone"},
        {"too few inserts", QV_MISSINGSHELLDLL, {"GameClient.dll"}, 0, u"Cannot load GameClient.dll ()%"},
        {"no inserts at all", QV_MISSINGSHELLDLL, {}, 0, u"Cannot load  ()%"},
        {"a code without an entry", QV_INVALIDPARAMS, {}, 1, u"<Unknown error>"},
        {"a key missing from the file", QV_CANTINITIALIZEINPUT, {}, 1, u"<Unknown error>"},
        {"an empty value", QV_INVALIDNETVERSION, {"7", "8"}, 1, u"<Unknown error>"},
        {"a text that expands to nothing", QV_MISSINGCLASS, {}, 1, u"<Unknown error>"},
        {"UTF-8 inserts", QV_MISSINGCLASS, {"Cl\xC3\xA9"}, 0, u"Cl\u00E9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::uint32_t result = 99;
        EXPECT_EQ(Text(c.code, c.inserts, 256, &result), c.text);
        EXPECT_EQ(result, c.result);
    }
}

TEST_F(ErrorText, MissingOrMalformedFile) {
    std::uint32_t result = 0;
    EXPECT_EQ(Text(QV_SERVERERROR, {"x"}, 256, &result), u"<Unknown error>");
    EXPECT_EQ(result, 1u);
    // The SERVERERROR line is still found although its section header has no closing bracket, and
    // the garbage before it does no harm.
    WriteMessages("\x01\xFF garbage without sections = \n[ErrorMsg\nSERVERERROR=unterminated section\n");
    EXPECT_EQ(Text(QV_SERVERERROR, {"x"}, 256, &result), u"unterminated section");
    // A matching key under another section does not count.
    WriteMessages("[Other]\nSERVERERROR=wrong section\n");
    EXPECT_EQ(Text(QV_SERVERERROR, {"x"}, 256, &result), u"<Unknown error>");
    EXPECT_EQ(result, 1u);
}

TEST_F(ErrorText, CutToTheOutput) {
    // The size includes the terminator: with 6, the expanded "0123456789abc" is cut to the five
    // characters "01234". A cut still counts as success, and the fallback text is cut in the same
    // way.
    WriteMessages("[ErrorMsg]\nSERVERERROR=0123456789%1\n");
    std::uint32_t result = 1;
    EXPECT_EQ(Text(QV_SERVERERROR, {"abc"}, 6, &result), u"01234");
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(Text(QV_INVALIDPARAMS, {}, 4, &result), u"<Un");
    char16_t untouched[2] = {u'x', u'y'};
    // With size 0 there is no room even for a terminator, so the buffer stays as it was and the
    // call reports 1.
    EXPECT_EQ(sys_GetErrorText(untouched, 0, QV_SERVERERROR, {}), 1u);
    EXPECT_EQ(untouched[0], u'x');
}

TEST_F(ErrorText, LongTemplatesAreReadUpTo2047Characters) {
    WriteMessages("[ErrorMsg]\nSERVERERROR=" + std::string(3000, 'a') + "\n");
    // The output has room for 2100 units, so the cut from 3000 to 2047 comes from reading the
    // template, not from the buffer.
    const std::u16string text = Text(QV_SERVERERROR, {}, 2100);
    EXPECT_EQ(text.size(), 2047u);
}

TEST(ErrorTemplate, Expansion) {
    // A null insert inside the count (%3) and numbers beyond the count (%4, %99) both expand to
    // nothing. Two digits are read as one number, so %10 is the tenth insert and not the first one
    // followed by a 0.
    const char* inserts[] = {"one", "two", nullptr};
    struct Case {
        const char16_t* message;
        std::u16string expected;
    };
    const Case cases[] = {
        {u"%1 and %2", u"one and two"},
        {u"%2%1", u"twoone"},
        {u"%3|%4|%99", u"||"},
        {u"100%% sure", u"100% sure"},
        {u"line%nnext%ttab", u"line\nnext\ttab"},
        {u"%1!s! typed", u"one typed"},
        {u"stop%0 here", u"stop"},
        {u"trailing %", u"trailing %"},
        {u"%x kept", u"%x kept"},
        {u"%10", u""},
    };
    for (const Case& c : cases) {
        char16_t out[64];
        sys_FormatMessageTemplate(out, 64, c.message, inserts, 3);
        EXPECT_EQ(std::u16string(out), c.expected) << std::string(c.message, c.message + std::char_traits<char16_t>::length(c.message));
    }
}

TEST(EngineMessageTable, EveryKeyHasAShippedText) {
    // The engine's own message file, as installed beside the programs.
    std::size_t count = 0;
    const EngineMessageEntry* table = sys_GetEngineMessageTable(&count);
    ASSERT_EQ(count, 24u);
    EXPECT_EQ(table[0].code, QV_SERVERERROR);
    EXPECT_EQ(std::u16string(table[23].key), u"INVALIDNETVERSION");
    char self[4096];
    // readlink adds no terminator, so the string below is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(length, 0);
    std::string file(self, static_cast<std::size_t>(length));
    file = file.substr(0, file.rfind('/')) + "/enginemsg.txt";
    std::string bytes;
    ASSERT_TRUE(LocalReadWholeFile(file.c_str(), &bytes)) << file;
    const std::u16string text = profile_DecodeText(bytes);
    for (std::size_t i = 0; i < count; ++i) {
        std::u16string value;
        // An empty value would pass the search but give the user the fallback text, so it counts
        // as missing here.
        EXPECT_TRUE(profile_FindValue(text, kEngineMessageSection, table[i].key, &value) && !value.empty())
            << std::string(table[i].key, table[i].key + std::char_traits<char16_t>::length(table[i].key));
        // Flag bits set on top of the code must not disturb the lookup. Both sides are pointers,
        // so this asks for the table's own key string and not merely an equal one.
        EXPECT_EQ(sys_FindEngineMessageKey(table[i].code | ERROR_SHUTDOWN), table[i].key);
    }
    EXPECT_EQ(sys_FindEngineMessageKey(60), nullptr);
}

}  // namespace
