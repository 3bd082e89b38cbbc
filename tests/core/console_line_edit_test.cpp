#include <gtest/gtest.h>

#include <string>

#include "core/console/console_line_edit.h"
#include "qv_key_codes.h"

namespace {

struct EditCase {
    const char* text;
    int cursor;
    std::uint32_t key;
    bool ctrl;
    char character;
    const char* expectText;
    int expectCursor;
};

TEST(ConsoleLineEdit, KeysMoveTheCursorAndEditTheLine) {
    const EditCase cases[] = {
        // Word movement: separators are space . ( ) " and the end of the text.
        {"one two", 7, QV_KEY_LEFT, true, 0, "one two", 4},
        {"one two", 4, QV_KEY_LEFT, true, 0, "one two", 0},
        {"one two", 0, QV_KEY_RIGHT, true, 0, "one two", 4},
        {"one two", 4, QV_KEY_RIGHT, true, 0, "one two", 7},
        {"a.(b) \"c", 8, QV_KEY_LEFT, true, 0, "a.(b) \"c", 7},
        {"a.(b) \"c", 7, QV_KEY_LEFT, true, 0, "a.(b) \"c", 3},
        {"a.(b) \"c", 0, QV_KEY_RIGHT, true, 0, "a.(b) \"c", 3},
        {"  lead", 6, QV_KEY_LEFT, true, 0, "  lead", 2},
        {"  lead", 2, QV_KEY_LEFT, true, 0, "  lead", 0},
        // Word deletion: Ctrl+Backspace takes the separators left of the
        // cursor, then the word before them; Ctrl+Delete the rest of the word
        // at the cursor, then the separators after it.
        {"one two", 4, QV_KEY_BACKSPACE, true, 0, "two", 0},
        {"one two", 7, QV_KEY_BACKSPACE, true, 0, "one ", 4},
        {"one  two", 5, QV_KEY_BACKSPACE, true, 0, "two", 0},
        {"one two", 0, QV_KEY_DELETE, true, 0, "two", 0},
        {"one two", 1, QV_KEY_DELETE, true, 0, "otwo", 1},
        {"one two", 7, QV_KEY_DELETE, true, 0, "one two", 7},
        {"", 0, QV_KEY_BACKSPACE, true, 0, "", 0},
        // Plain editing keys.
        {"abc", 2, QV_KEY_BACKSPACE, false, 0, "ac", 1},
        {"abc", 0, QV_KEY_BACKSPACE, false, 0, "abc", 0},
        {"abc", 1, QV_KEY_DELETE, false, 0, "ac", 1},
        {"abc", 3, QV_KEY_DELETE, false, 0, "abc", 3},
        {"abc", 1, QV_KEY_ESCAPE, false, 0, "", 0},
        {"abc", 1, QV_KEY_ESCAPE, true, 0, "", 0},
        {"abc", 1, QV_KEY_END, false, 0, "abc", 3},
        {"abc", 1, QV_KEY_END, true, 0, "a", 1},
        {"abc", 2, QV_KEY_HOME, false, 0, "abc", 0},
        {"abc", 2, QV_KEY_HOME, true, 0, "abc", 0},
        {"abc", 0, QV_KEY_LEFT, false, 0, "abc", 0},
        {"abc", 3, QV_KEY_RIGHT, false, 0, "abc", 3},
        {"abc", 1, QV_KEY_RIGHT, false, 0, "abc", 2},
        // Other keys insert what they give, with or without Ctrl.
        {"ac", 1, 0x42, false, 'b', "abc", 2},
        {"ac", 1, 0x42, true, 'b', "abc", 2},
        {"ac", 1, 0x42, false, 0, "ac", 1},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.cursor) + " key " + std::to_string(c.key) +
                     (c.ctrl ? " ctrl" : ""));
        CConsoleLineEdit edit;
        edit.SetText(c.text);
        edit.SetCursor(c.cursor);
        edit.HandleKey(c.key, c.ctrl, c.character);
        EXPECT_STREQ(edit.GetText(), c.expectText);
        EXPECT_EQ(edit.GetLength(), static_cast<int>(std::string(c.expectText).size()));
        EXPECT_EQ(edit.GetCursor(), c.expectCursor);
    }
}

TEST(ConsoleLineEdit, AFullLineKeeps255Characters) {
    CConsoleLineEdit edit;
    for (int i = 0; i < 256; ++i) edit.Insert(static_cast<char>('a' + i % 26));
    EXPECT_EQ(edit.GetLength(), 255);
    EXPECT_EQ(edit.GetCursor(), 255);
    const std::string full = edit.GetText();
    // The 256th key at the end changed nothing.
    EXPECT_EQ(full.back(), static_cast<char>('a' + 254 % 26));

    // Inside a full line the last character makes room.
    edit.SetCursor(0);
    edit.Insert('#');
    EXPECT_EQ(edit.GetLength(), 255);
    EXPECT_EQ(std::string(edit.GetText()), "#" + full.substr(0, 254));
    EXPECT_EQ(edit.GetCursor(), 1);
}

}  // namespace
