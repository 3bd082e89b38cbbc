/*
 * Drives the console window through its public calls and through key presses, then checks the edit
 * line, history, scroll offset, output lines and the fonts asked of the fake renderer. The first
 * tests cover opening, font, settings and rectangle, the next ones scrolling, submitting, typing
 * and browsing the history. CompletionTest adds a console store behind a name source, which the
 * view walks when Tab is pressed. The tests share one global view and output, so what they expect
 * depends on the fixture's settings and on opening the view before keys are sent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "console_view_support.h"
#include "core/console/console_name_source.h"
#include "core/console/console_state.h"
#include "core/startup/client_globals.h"

namespace {

TEST_F(ConsoleViewTest, OpeningMakesTheFontAndMeasuresItsGlyphs) {
    // A glyph's extents are left, top, right and bottom. W is 14 - 2 = 12 wide. The line height
    // comes from the tallest single glyph: W gives 15 - 0 + 1 = 16 and g gives 20, whereas mixing
    // W's top with g's bottom would give 23.
    render_.SetGlyph(u'W', {2, 0, 14, 15});
    render_.SetGlyph(u'g', {0, 3, 8, 22});
    ASSERT_TRUE(Open());
    ASSERT_EQ(render_.madeTexts.size(), 1u);
    const RenderGlyphText& font = render_.madeTexts[0];
    EXPECT_STREQ(font.font.typeface, "Terminal");
    EXPECT_EQ(font.font.size, 9);
    EXPECT_EQ(font.font.style, 0);
    ASSERT_EQ(font.text.size(), 96u);
    EXPECT_EQ(font.text.substr(0, 11), u" abcdefghij");
    EXPECT_EQ(std::count(font.text.begin(), font.text.end(), u'%'), 2);
    EXPECT_EQ(font.text.back(), u':');

    EXPECT_EQ(view().GetGlyphWidth('W'), 12);
    EXPECT_EQ(view().GetGlyphWidth('a'), 8);
    EXPECT_EQ(view().GetGlyphWidth('\t'), 0);  // not in the set
    EXPECT_EQ(view().GetLineHeight(), 20);     // 22 - 3 + 1
    // The default rectangle is the top half: 240 pixels of 20, less 2.
    EXPECT_EQ(view().GetVisibleLines(), 10);

    view().Close(false);
    EXPECT_EQ(render_.LiveTexts(), 0);
    EXPECT_FALSE(view().IsOpen());
}

TEST_F(ConsoleViewTest, FontChangesRemakeTheFontWhileOpen) {
    ASSERT_TRUE(Open());
    struct Case {
        int asked;
        std::uint32_t kept;
    };
    // Sizes are held between 8 and 24, so 30 is kept as 24, and both 2 and -5 as 8. The font made
    // must carry the kept size, not the one asked for.
    for (const Case c : {Case{30, 24}, Case{2, 8}, Case{12, 12}, Case{-5, 8}}) {
        SCOPED_TRACE(c.asked);
        EXPECT_TRUE(view().SetFontSize(c.asked));
        EXPECT_EQ(view().GetFontSize(), c.kept);
        EXPECT_EQ(render_.madeTexts.back().font.size, static_cast<std::int32_t>(c.kept));
    }
    EXPECT_TRUE(view().SetFont("Courier New"));
    EXPECT_STREQ(render_.madeTexts.back().font.typeface, "Courier New");
    // Six fonts are one from opening, four from the sizes and one from the typeface. A single live
    // one shows that each replaced font was released.
    EXPECT_EQ(render_.madeTexts.size(), 6u);
    EXPECT_EQ(render_.LiveTexts(), 1);

    // A taller font gives fewer lines a page at once.
    render_.SetGlyph({0, 0, 8, 39});
    // Glyphs are measured when a font is made, so the new extents count only from this change on:
    // 39 - 0 + 1 = 40 pixels a line, which leaves 240 / 40 - 2 = 4 lines.
    view().SetFontSize(20);
    EXPECT_EQ(view().GetLineHeight(), 40);
    EXPECT_EQ(view().GetVisibleLines(), 240 / 40 - 2);

    // The typeface keeps 63 characters; the request takes 31 of them.
    view().SetFont(std::string(80, 'f').c_str());
    EXPECT_EQ(std::strlen(view().GetTypeface()), 63u);
    EXPECT_EQ(std::strlen(render_.madeTexts.back().font.typeface), 31u);

    // Closed, the settings wait for the next opening.
    view().Close(false);
    const std::size_t made = render_.madeTexts.size();
    view().SetFontSize(10);
    EXPECT_EQ(render_.madeTexts.size(), made);
    ASSERT_TRUE(Open());
    EXPECT_EQ(render_.madeTexts.back().font.size, 10);
}

// A renderer that makes no font leaves the console closed, but what it held
// stays: its lines keep taking prints and its history is kept.
TEST_F(ConsoleViewTest, AFailedOpeningKeepsTheLinesAndTheHistory) {
    ASSERT_TRUE(Open());
    Enter("echo one");
    con_Print(0xFFFFFFFFu, 0, "kept line");
    render_.failTextFrom = 0;
    // Opening a view that is already open makes its font anew. When that fails the view ends up
    // closed, and the font it had before is released too.
    EXPECT_FALSE(Open());
    EXPECT_FALSE(view().IsOpen());
    EXPECT_EQ(render_.LiveTexts(), 0);
    EXPECT_EQ(Texts().front(), "kept line");
    EXPECT_EQ(view().GetHistory().GetCount(), 1);
    con_Print(0xFFFFFFFFu, 0, "after");
    EXPECT_EQ(Texts().front(), "after");
}

TEST_F(ConsoleViewTest, SettingsHaveFloors) {
    cv::ConsoleBufferLen = 3;
    cv::ConsoleHistoryLen = 2;
    ASSERT_TRUE(Open());
    // The buffer length asked for was 3, and the floor is 10 lines.
    EXPECT_EQ(view().GetLineCount(), 10);
    for (int i = 0; i < 7; ++i) Enter("line " + std::to_string(i));
    CConsoleRing& history = view().GetHistory();
    ASSERT_EQ(history.GetCount(), 5);
    EXPECT_STREQ(history.GetEntry(0), "line 2");
    EXPECT_STREQ(history.GetEntry(4), "line 6");

    cv::ConsoleBufferLen = 40;
    // A changed setting reaches a view that is already open through this call, without closing it.
    view().ApplySettings();
    EXPECT_EQ(view().GetLineCount(), 40);
}

TEST_F(ConsoleViewTest, TheRectangleIsClampedAndCountsItsLines) {
    ASSERT_TRUE(Open());  // line height 16
    struct Case {
        ConsoleRectF asked;
        ConsoleRectF kept;
        ConsolePixelRect pixels;
        int visible;
    };
    // Each edge is held to 0..1 on its own, so a bottom above the top is kept as asked. Pixels are
    // rounded to the nearest: 0.001 * 640 = 0.64 gives 1, 0.999 * 640 = 639.36 gives 639, and 0.02
    // * 480 = 9.6 gives 10. The visible lines are the height divided by 16, less 2: 240 / 16 - 2 =
    // 13 and 480 / 16 - 2 = 28.
    const Case cases[] = {
        {{0.0f, 0.0f, 1.0f, 0.5f}, {0.0f, 0.0f, 1.0f, 0.5f}, {0, 0, 640, 240}, 13},
        {{-1.0f, 0.25f, 2.0f, 0.75f}, {0.0f, 0.25f, 1.0f, 0.75f}, {0, 120, 640, 360}, 13},
        {{0.001f, 0.0f, 0.999f, 1.0f}, {0.001f, 0.0f, 0.999f, 1.0f}, {1, 0, 639, 480}, 28},
        // Under two lines high shows none, never a negative count.
        {{0.0f, 0.0f, 1.0f, 0.02f}, {0.0f, 0.0f, 1.0f, 0.02f}, {0, 0, 640, 10}, 0},
        {{0.0f, 0.5f, 1.0f, 0.2f}, {0.0f, 0.5f, 1.0f, 0.2f}, {0, 240, 640, 96}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixels.bottom);
        view().SetRect(c.asked.left, c.asked.top, c.asked.right, c.asked.bottom);
        EXPECT_FLOAT_EQ(view().GetRect().left, c.kept.left);
        EXPECT_FLOAT_EQ(view().GetRect().right, c.kept.right);
        const ConsolePixelRect pixels = view().GetPixelRect();
        EXPECT_EQ(pixels.left, c.pixels.left);
        EXPECT_EQ(pixels.top, c.pixels.top);
        EXPECT_EQ(pixels.right, c.pixels.right);
        EXPECT_EQ(pixels.bottom, c.pixels.bottom);
        EXPECT_EQ(view().GetVisibleLines(), c.visible);
    }
    // Without a device the rectangle has no pixels.
    render_.SetScreen(0, 0);
    view().SetRect(0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(view().GetPixelRect().bottom, 0);
    EXPECT_EQ(view().GetVisibleLines(), 0);
}

TEST_F(ConsoleViewTest, ScrollingStaysWithinTheLines) {
    cv::ConsoleBufferLen = 30;
    ASSERT_TRUE(Open());
    ASSERT_EQ(view().GetVisibleLines(), 13);
    struct Step {
        std::uint32_t key;
        bool ctrl;
        int offset;
    };
    // Each step starts from the offset the step before it left. The offset counts lines back from
    // the newest, and a page is the 13 visible lines, so a page down from 18 gives 5. Ctrl turns a
    // page key into a jump to either end and an arrow key into a move by one line.
    const Step steps[] = {
        {QV_KEY_DOWN, true, 0},        // one line forward from the newest stays
        {QV_KEY_PAGEUP, false, 13},    // a page back
        {QV_KEY_UP, true, 14},         // a line back
        {QV_KEY_PAGEUP, true, 18},     // to the oldest: 30 - 13 + 1
        {QV_KEY_PAGEUP, false, 18},
        {QV_KEY_PAGEDOWN, false, 5},
        {QV_KEY_PAGEDOWN, true, 0},
    };
    for (const Step& step : steps) {
        Press(step.key, step.ctrl);
        EXPECT_EQ(view().GetScroll(), step.offset) << step.key << (step.ctrl ? " ctrl" : "");
    }
    view().Scroll(-5);
    EXPECT_EQ(view().GetScroll(), 0);

    // Fewer lines than a page: nowhere to scroll, and never below 0.
    view().SetRect(0.0f, 0.0f, 1.0f, 1.0f);
    view().SetLineCount(10);
    ASSERT_EQ(view().GetVisibleLines(), 28);
    // The farthest offset would be 10 - 28 + 1 = -17 here, so it has to be held at 0.
    Press(QV_KEY_PAGEUP, true);
    EXPECT_EQ(view().GetScroll(), 0);
    Press(QV_KEY_UP, true);
    EXPECT_EQ(view().GetScroll(), 0);
}

TEST_F(ConsoleViewTest, SubmittingEchoesRemembersAndHandsTheLineOn) {
    ASSERT_TRUE(Open());
    Enter("Exec a");
    Enter("exec A");
    Press(QV_KEY_RETURN);  // an empty line does nothing
    EXPECT_EQ(submitted(), (std::vector<std::string>{"Exec a", "exec A"}));
    CConsoleRing& history = view().GetHistory();
    // Both spellings went to the callback, but the history compares without case and keeps one
    // entry, in the spelling entered last.
    ASSERT_EQ(history.GetCount(), 1);
    EXPECT_STREQ(history.GetEntry(0), "exec A");
    EXPECT_EQ(Texts()[0], "exec A");
    {
        // The colour is read from the live line, so the lock is needed here. Texts has already
        // released it by the time it returns.
        CScopedLock lock(con_GetOutput().GetLock());
        EXPECT_EQ(con_GetOutput().GetLines()[0]->colour, kConsoleEchoColour);
    }
    EXPECT_EQ(Line(), "");
    EXPECT_EQ(view().GetEdit().GetCursor(), 0);
}

TEST_F(ConsoleViewTest, TypingFillsTheLineWithPrintableCharactersOnly) {
    ASSERT_TRUE(Open());
    // The line holds 255 characters, and the 256th is dropped without disturbing the others.
    Type(std::string(256, 'x'));
    EXPECT_EQ(Line(), std::string(255, 'x'));
    Press(QV_KEY_ESCAPE);
    // Escape has emptied the full line, so there is room again and a rejected character is
    // rejected for what it is. The three tried are a letter beyond ASCII, a control character and
    // zero, which stands for a key that types nothing.
    window_.SetKeyChar(kTypingKey, u'\u00e9');
    Press(kTypingKey);
    window_.SetKeyChar(kTypingKey, 0x01);
    Press(kTypingKey);
    window_.SetKeyChar(kTypingKey, 0);
    Press(kTypingKey);
    EXPECT_EQ(Line(), "");
    // Editing keys edit; they type nothing even when the keyboard gives them a character.
    Type("ab");
    window_.SetKeyChar(QV_KEY_BACKSPACE, u'\b');
    Press(QV_KEY_BACKSPACE);
    EXPECT_EQ(Line(), "a");
}

TEST_F(ConsoleViewTest, KeysReachAnOpenViewOfAnEnabledConsole) {
    sys_SetConsoleEnable(true);
    window_.SetKeyChar(kTypingKey, u'k');
    // con_HandleKey checks that the console is enabled and the view open before it passes the key
    // on. Press skips those checks because it calls the view directly, so this test cannot use it.
    con_HandleKey(kTypingKey);
    EXPECT_EQ(Line(), "");  // closed
    ASSERT_TRUE(Open());
    sys_SetConsoleEnable(false);
    con_HandleKey(kTypingKey);
    EXPECT_EQ(Line(), "");
    sys_SetConsoleEnable(true);
    con_HandleKey(kTypingKey);
    EXPECT_EQ(Line(), "k");
}

TEST_F(ConsoleViewTest, TheHistoryWalksByPrefixAndRestoresTheTypedLine) {
    ASSERT_TRUE(Open());
    // The order of entry matters, because the walk starts at the newest line. \"say hi\" lies
    // between the two matches and must be stepped over.
    for (const char* line : {"connect a", "say hi", "con b"}) Enter(line);
    Type("con");
    struct Step {
        std::uint32_t key;
        const char* line;
        std::uint32_t mode;
    };
    // The matches and the typed line form a ring. Up goes from the newest match to the oldest and
    // then back to the typed \"con\", where browsing ends. Down from there enters the ring at the
    // oldest match and comes back the other way.
    const Step steps[] = {
        {QV_KEY_UP, "con b", kConsoleBrowseHistory},
        {QV_KEY_UP, "connect a", kConsoleBrowseHistory},
        {QV_KEY_UP, "con", kConsoleBrowseNone},  // past the oldest match
        {QV_KEY_DOWN, "connect a", kConsoleBrowseHistory},
        {QV_KEY_DOWN, "con b", kConsoleBrowseHistory},
        {QV_KEY_DOWN, "con", kConsoleBrowseNone},
    };
    for (const Step& step : steps) {
        Press(step.key);
        EXPECT_EQ(Line(), step.line);
        // The cursor goes to the end of each line shown, so typing carries on after it.
        EXPECT_EQ(view().GetEdit().GetCursor(), static_cast<int>(std::strlen(step.line)));
        EXPECT_EQ(view().GetBrowseMode(), step.mode);
    }
    // No match does nothing.
    Press(QV_KEY_ESCAPE);
    Type("zz");
    Press(QV_KEY_UP);
    EXPECT_EQ(Line(), "zz");
    EXPECT_EQ(view().GetBrowseMode(), kConsoleBrowseNone);
}

// A store with two commands, one variable and two declarations, one of them
// named like the variable.
class CompletionTest : public ConsoleViewTest {
protected:
    // The declaration tables and their counts are in the state before con_Init receives it, and
    // the two variables are set after that. The name source is then pointed at the finished store,
    // and the view is opened with it. This replaces the plain Open of the base fixture, which
    // passes no source.
    void SetUp() override {
        ConsoleViewTest::SetUp();
        con_InitState(&state_);
        state_.commandDecls = kCommands;
        state_.commandDeclCount = 3;
        state_.varDecls = kDecls;
        state_.varDeclCount = 3;
        ASSERT_TRUE(con_Init(&state_));
        con_SetVarString(&state_, "ConVar", "1");
        con_SetVarString(&state_, "Other", "2");
        names_.SetState(&state_);
        ASSERT_TRUE(view().Open(Record, &names_));
    }
    // The base fixture goes first: it closes the view and detaches the name source, so nothing can
    // walk the store while con_Term ends it.
    void TearDown() override {
        ConsoleViewTest::TearDown();
        con_Term(&state_);
    }

    static void Nothing(int, char**) {}
    static constexpr ConsoleCommandDecl kCommands[3] = {
        {"ConEcho", Nothing, 0}, {"Quit", Nothing, 0}, {"Connect", Nothing, 0}};
    // The unnamed row sits between two named ones, so a walk that stopped at a null name would
    // miss \"convar\".
    static constexpr ConsoleVarDecl kDecls[3] = {{"ConDecl", nullptr, nullptr, nullptr, nullptr, 0},
                                                 {nullptr, nullptr, nullptr, nullptr, nullptr, 0},
                                                 {"convar", nullptr, nullptr, nullptr, nullptr, 0}};
    ConsoleState state_;
    CConsoleNameSource names_;
};

TEST_F(CompletionTest, TabWalksCommandsThenVariablesThenDeclarations) {
    Type("con");
    // Quit and Other lack the prefix and are passed over. ConVar and convar both appear, since a
    // declaration is not dropped for sharing a variable's name. After the last match the typed
    // \"con\" comes back, and the next Tab starts over at ConEcho.
    for (const char* expected : {"ConEcho", "Connect", "ConVar", "ConDecl", "convar", "con", "ConEcho"}) {
        Press(QV_KEY_TAB);
        EXPECT_EQ(Line(), expected);
    }
    // Typing does not end the walk: the next Tab goes on from the saved prefix.
    Type("xyz");
    Press(QV_KEY_TAB);
    EXPECT_EQ(Line(), "Connect");
    // An empty line walks every name.
    Press(QV_KEY_RETURN);
    Press(QV_KEY_TAB);
    EXPECT_EQ(Line(), "ConEcho");
    // Only its end or a submit ends a walk. Nothing matches: nothing happens.
    Press(QV_KEY_RETURN);
    Type("nomatch");
    Press(QV_KEY_TAB);
    EXPECT_EQ(Line(), "nomatch");
    EXPECT_EQ(view().GetBrowseMode(), kConsoleBrowseNone);
}

TEST_F(CompletionTest, CtrlTabListsTheMatches) {
    Type("CON");
    con_GetOutput().SetLineCount(20);
    Press(QV_KEY_TAB, true);
    // Texts lists the newest line first, so this reads backwards: the heading with the typed
    // prefix was printed first, then the names in the order Tab would walk them. The match ignores
    // case, while the heading keeps the prefix as typed.
    EXPECT_EQ(Texts(),
              (std::vector<std::string>{"convar", "ConDecl", "ConVar", "Connect", "ConEcho", ">CON*>"}));
    CScopedLock lock(con_GetOutput().GetLock());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(con_GetOutput().GetLines()[i]->colour, kConsoleEchoColour);
    EXPECT_EQ(Line(), "CON");
}

TEST_F(CompletionTest, TheNameSourceWalksForwardOnly) {
    EXPECT_TRUE(names_.First());
    EXPECT_FALSE(names_.Last());
    EXPECT_FALSE(names_.Prev());
    // First already stands on the first name, so the count starts at 1 and each successful Next
    // adds one, up to 7.
    int count = 1;
    while (names_.Next()) ++count;
    EXPECT_EQ(count, 3 + 2 + 2);  // the unnamed declaration is skipped
    // Once Next has failed, the source stands past the end and has no current name.
    EXPECT_EQ(names_.Current(), nullptr);
    names_.SetState(nullptr);
    EXPECT_FALSE(names_.First());
}

}  // namespace
