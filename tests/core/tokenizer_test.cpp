/*
 * Checks how CCommandTokenizer cuts console text into commands and words. Most tests go through
 * Split, which calls Next() until it returns false and collects the words of each command, so a
 * whole text compares with one nested list. Tests of the store limit, of the end of the text and
 * of the wide tokenizer drive the object directly, since they need its counters or raw words. The
 * last test closes the circle with con_EscapeWord: what it escapes must come back unchanged from
 * the tokenizer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console/tokenizer.h"
#include "core/base/wide_text.h"

namespace {

using Command = std::vector<std::string>;

// Copies the words into strings before the next Next(), so the result does not depend on how long
// the tokenizer keeps them. An expected {{}} therefore means one command without words, not an
// empty result.
std::vector<Command> Split(const std::string& text, bool* endedByEmptyWord = nullptr) {
    CCommandTokenizer tokenizer(text.c_str());
    std::vector<Command> commands;
    while (tokenizer.Next()) {
        Command words;
        for (int i = 0; i < tokenizer.GetArgCount(); ++i) words.push_back(tokenizer.GetArg(i));
        commands.push_back(words);
        // Overwritten for each command, so the caller sees the value of the last one; it stays
        // untouched if Next() yields nothing.
        if (endedByEmptyWord) *endedByEmptyWord = tokenizer.EndedByEmptyWord();
    }
    return commands;
}

struct SplitCase {
    const char* name;
    std::string text;
    std::vector<Command> commands;
};

TEST(Tokenizer, SplitsWordsAndCommands) {
    const std::string word120(120, 'w');
    // One row traced: in x (a "b) c the bracket opens a word, the quote closes it as "a " with its
    // blank, and the bracket after b has no partner left, so the blank behind it is literal and
    // "b) c" is one word. In the CRLF row each of the two control characters ends a command, which
    // leaves two empty ones.
    const SplitCase cases[] = {
        {"quoted words then a second command", "\"MaxFPS\" \"60\"; Name", {{"MaxFPS", "60"}, {"Name"}}},
        {"a group keeps its blanks", "Name (a b)", {{"Name", "a b"}}},
        {"percent escapes percent", "a %% b", {{"a", "%", "b"}}},
        {"percent keeps a semicolon in the word", "a%;b c", {{"a;b", "c"}}},
        {"percent keeps a quote and a blank", "a%\"b% c", {{"a\"b c"}}},
        {"percent at the end ends the word", "a b%", {{"a", "b"}}},
        {"only the blank separates", "  a   b  ", {{"a", "b"}}},
        {"empty text has one empty command", "", {{}}},
        {"blanks only", "   ", {{}}},
        {"two separators give an empty command", "a;;b", {{"a"}, {}, {"b"}}},
        {"a trailing separator gives an empty command", "a;", {{"a"}, {}}},
        {"a semicolon ends a quoted word", "\"a;b\" c", {{"a"}, {"b c"}}},
        {"a quote inside a word opens a quoted part", "ab\"cd ef\" g", {{"abcd ef", "g"}}},
        {"groups nest", "x (a (b) c) y", {{"x", "a (b) c", "y"}}},
        {"a quote closes at any depth", "x (a \"b) c", {{"x", "a ", "b) c"}}},
        {"a close before an open makes blanks literal", "a) b c;d", {{"a) b c"}, {"d"}}},
        {"a close inside quotes ends the word", "\"a)b\"", {{"a", "b"}}},
        {"tab ends the command", "a\tb", {{"a"}, {"b"}}},
        {"CRLF ends the command", "a b\r\n", {{"a", "b"}, {}, {}}},
        {"DEL ends the command", "a\x7f" "b", {{"a"}, {"b"}}},
        {"bytes above 127 are literal", "n\xc3\xa9 \xff", {{"n\xc3\xa9", "\xff"}}},
        {"a 120-character word keeps 96", "x " + word120, {{"x", std::string(96, 'w')}}},
        {"an empty pair of quotes ends the text", "Name \"\"; Cmd", {{"Name"}}},
        {"an empty group ends the text", "Name (); Cmd", {{"Name"}}},
        {"an unclosed quote ends with the text", "a \"b c", {{"a", "b c"}}},
        {"a lone percent at the end is no word", "Name %", {{"Name"}}},
        {"a lone quote at the end is no word", "Name \"", {{"Name"}}},
        {"a lone bracket at the end is no word", "Name (", {{"Name"}}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Split(c.text), c.commands);
    }
}

// An empty pair that is closed stops the text and is reported; an opening or a percent left over
// at the end merely adds no word.
TEST(Tokenizer, ReportsOnlyAClosedEmptyWordAsEndingTheText) {
    const struct {
        const char* text;
        bool ended;
    } cases[] = {
        {"Name \"\"", true}, {"Name ()", true},  {"Name \"x\"", false},
        {"Name %", false},   {"Name \"", false}, {"Name (", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts as the opposite of the expected value, so a flag that is not written fails the
        // check.
        bool ended = !c.ended;
        Split(c.text, &ended);
        EXPECT_EQ(ended, c.ended);
    }
}

TEST(Tokenizer, TakesAtMost64WordsAndDropsTheRestOfTheText) {
    std::string text;
    for (int i = 0; i < 70; ++i) text += "w" + std::to_string(i) + " ";
    text += "; after";
    const std::vector<Command> commands = Split(text);
    // Words w64 to w69 are gone and so is the command behind the semicolon: the limit ends the
    // text, not just the command.
    ASSERT_EQ(commands.size(), 1u);
    ASSERT_EQ(commands[0].size(), 64u);
    EXPECT_EQ(commands[0].front(), "w0");
    EXPECT_EQ(commands[0].back(), "w63");

    // Exactly 64 words: the following command is dropped too.
    text.clear();
    for (int i = 0; i < 64; ++i) text += "w ";
    text += ";after";
    ASSERT_EQ(Split(text).size(), 1u);
}

TEST(Tokenizer, CutsACommandWhoseWordsOverflowTheStore) {
    // 64 words of 96 characters need 6208 bytes with their terminators; the
    // store holds 6144, so the 64th no longer fits.
    std::string text;
    // The last character of each word is its index modulo 10, so the checks below show both that
    // all 96 characters were kept and that no word changed its place.
    for (int i = 0; i < 64; ++i) text += std::string(95, 'a') + static_cast<char>('0' + i % 10) + " ";
    CCommandTokenizer tokenizer(text.c_str());
    ASSERT_TRUE(tokenizer.Next());
    EXPECT_EQ(tokenizer.GetArgCount(), 63);
    EXPECT_EQ(tokenizer.GetDroppedWordCount(), 1);
    for (int i = 0; i < 63; ++i) {
        ASSERT_EQ(std::string(tokenizer.GetArg(i)).size(), 96u);
        EXPECT_EQ(tokenizer.GetArg(i)[95], '0' + i % 10);
    }
    // The dropped word does not come back as a command of its own.
    EXPECT_FALSE(tokenizer.Next());

    // A short last word still fits.
    text = "";
    // 63 full words take 63 * 97 = 6111 bytes, which leaves 33: enough for "short" and its
    // terminator, too little for another 97.
    for (int i = 0; i < 63; ++i) text += std::string(96, 'a') + " ";
    text += "short";
    tokenizer.Reset(text.c_str());
    ASSERT_TRUE(tokenizer.Next());
    EXPECT_EQ(tokenizer.GetArgCount(), 64);
    EXPECT_STREQ(tokenizer.GetArg(63), "short");

    // After a dropped word, later words are dropped too: the kept words are
    // always the first ones.
    text = "";
    for (int i = 0; i < 63; ++i) text += std::string(96, 'a') + " ";
    // "c" would fit in the 33 bytes left, yet it must not take the place of the dropped word.
    text += std::string(96, 'b') + " c";
    tokenizer.Reset(text.c_str());
    ASSERT_TRUE(tokenizer.Next());
    EXPECT_EQ(tokenizer.GetArgCount(), 63);
    EXPECT_EQ(tokenizer.GetDroppedWordCount(), 1);  // the 64th word ends the command
}

TEST(Tokenizer, FinishesOnceAndHandlesNull) {
    CCommandTokenizer tokenizer("a;b");
    EXPECT_TRUE(tokenizer.Next());
    EXPECT_TRUE(tokenizer.Next());
    // The cursor is null as soon as the last command is read, one call before Next() reports the
    // end.
    EXPECT_EQ(tokenizer.GetCursor(), nullptr);
    EXPECT_FALSE(tokenizer.Next());
    EXPECT_FALSE(tokenizer.Next());
    // A failed Next() leaves no words behind, not even those of the last command.
    EXPECT_EQ(tokenizer.GetArg(0), nullptr);

    // Null text has no command at all, while empty text has one empty command.
    CCommandTokenizer none(nullptr);
    EXPECT_FALSE(none.Next());
}

TEST(Tokenizer, WideTwinFollowsTheSameRules) {
    const char* texts[] = {"\"MaxFPS\" \"60\"; Name", "Name (a b)", "a%;b c", "x (a (b) c) y", "a\tb",
                           "Name \"\"; Cmd", "n\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const std::u16string wide = WideFromUtf8(text);
        CCommandTokenizerW tokenizer(wide.c_str());
        std::vector<Command> commands;
        while (tokenizer.Next()) {
            Command words;
            for (int i = 0; i < tokenizer.GetArgCount(); ++i) words.push_back(WideToUtf8(tokenizer.GetArg(i)));
            commands.push_back(words);
        }
        // The narrow tokenizer is the reference, so a rule changed in one of the two shows up
        // here.
        EXPECT_EQ(commands, Split(text));
    }
}

TEST(Tokenizer, EscapedWordsReadBackExactly) {
    const std::string texts[] = {"plain", "a b", "q\"uote", "semi;colon", "50%", "(paren)", "a)b", "((", "tab\there",
                                 "\x01\x1f\x7f", "", "%%;\"()"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        char escaped[64];
        ASSERT_GE(con_EscapeWord(text.c_str(), escaped, sizeof(escaped)), 0);
        // The same escaped word has to survive both as a quoted word and as a group.
        for (const char* format : {"x \"%s\"", "x (%s)"}) {
            char line[160];
            std::snprintf(line, sizeof(line), format, escaped);
            bool ended = false;
            const std::vector<Command> commands = Split(line, &ended);
            ASSERT_EQ(commands.size(), 1u);
            // An empty word cannot be carried: the closed empty pair ends the text, which leaves
            // "x" and the flag.
            if (text.empty()) {
                EXPECT_EQ(commands[0], Command{"x"});
                EXPECT_TRUE(ended);
            } else {
                EXPECT_EQ(commands[0], (Command{"x", text}));
            }
        }
    }
    // "a;b" itself would just fit with its terminator; the escape needs more room, and the result
    // is then an empty string instead of a cut word.
    char small[4];
    EXPECT_EQ(con_EscapeWord("a;b", small, sizeof(small)), -1);
    EXPECT_STREQ(small, "");
}

}  // namespace
