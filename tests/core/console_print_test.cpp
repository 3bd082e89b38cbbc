/*
 * These tests drive a console output store that splits printed text into lines and keeps a fixed
 * number of them, newest first. A print goes to the game hook, which may change or drop it, then
 * through the level filter, and what passes reaches the print hook and the stored lines. Most
 * tests use a fixture with ten lines and a hook that records into a file-wide list, emptied before
 * each test. The threaded test builds its own output, and the printf test uses the shared one.
 * Stored lines are read under the output's lock wherever another thread or caller could be
 * printing.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/console/console_print.h"

namespace {

// File-wide because the print hook receives only the text, so it has no way to reach the fixture.
std::vector<std::string> g_hooked;
void Capture(const char* text) { g_hooked.push_back(text); }

class ConsolePrint : public ::testing::Test {
protected:
    void SetUp() override {
        g_hooked.clear();
        output_.SetLineCount(10);
        output_.SetPrintHook(Capture);
    }
    // Copies the stored lines, newest first, so the result stays usable after the lock is
    // released. Blank lines are skipped: a store that has not filled up holds some, and so does an
    // empty piece of a split text.
    std::vector<std::string> Texts() {
        CScopedLock lock(output_.GetLock());
        std::vector<std::string> texts;
        for (const ConsoleLine* line : output_.GetLines()) {
            if (line->text[0]) texts.push_back(line->text);
        }
        return texts;
    }

    CConsoleOutput output_;
};

TEST_F(ConsolePrint, SplitsAtInnerNewlines) {
    struct Case {
        const char* text;
        std::vector<std::string> newestFirst;
    };
    // Only inner newlines split. One that ends the text stays in its line, so "a\nb\n" gives "a"
    // and then "b\n", listed here newest first.
    const Case cases[] = {
        {"one\ntwo", {"two", "one"}},
        {"only\n", {"only\n"}},
        {"a\nb\n", {"b\n", "a"}},
        {"a\n\nb", {"b", "a"}},  // the empty middle piece is stored as an empty line
        {"\n", {"\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Going through zero lines leaves blank ones, so text from the previous case cannot show
        // up in this one.
        output_.SetLineCount(0);
        output_.SetLineCount(10);
        output_.Print(0xFF00FF00u, 0, c.text);
        EXPECT_EQ(Texts(), c.newestFirst);
    }
    // Texts() hides empty lines, so the empty middle piece is checked by position: "b" at 0, the
    // empty line at 1 and "a" at 2.
    output_.SetLineCount(0);
    output_.SetLineCount(10);
    output_.Print(0xFF00FF00u, 0, "a\n\nb");
    EXPECT_EQ(output_.GetLines()[1]->text[0], 0);
    EXPECT_STREQ(output_.GetLines()[2]->text, "a");
}

// The 300 characters fill one line and the last 45 are cut off. They do not wrap into a second
// line.
TEST_F(ConsolePrint, KeepsAtMost255Characters) {
    output_.Print(0xFFFFFFFFu, 0, std::string(300, 'x').c_str());
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0], std::string(255, 'x'));
    EXPECT_EQ(g_hooked[0].size(), 300u);  // the hook sees the whole text
}

TEST_F(ConsolePrint, RecyclesTheOldestLine) {
    output_.SetLineCount(3);
    // With three lines, the fourth print takes over the line that held "1", and the count stays at
    // 3.
    for (const char* text : {"1", "2", "3", "4"}) output_.Print(0xFF000000u, 0, text);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"4", "3", "2"}));
    EXPECT_EQ(output_.GetLineCount(), 3u);
}

// Without a call to SetViewLevel, level 1 passes and level 2 does not. A filtered or disabled
// print reaches neither the store nor the print hook, which is why both lists are compared.
TEST_F(ConsolePrint, LevelFilterAndDisabledView) {
    output_.Print(0xFFFFFFFFu, 2, "dropped");
    output_.Print(0xFFFFFFFFu, 1, "kept");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"kept"}));
    EXPECT_EQ(g_hooked, (std::vector<std::string>{"kept"}));
    output_.SetEnabled(false);
    output_.Print(0xFFFFFFFFu, 0, "disabled");
    EXPECT_EQ(Texts().size(), 1u);
    EXPECT_EQ(g_hooked.size(), 1u);
}

TEST_F(ConsolePrint, LinesBeforeAnyStoreReachOnlyTheHook) {
    output_.SetLineCount(0);
    output_.Print(0xFFFFFFFFu, 0, "early");
    EXPECT_EQ(g_hooked, (std::vector<std::string>{"early"}));
    // ReserveLines creates the default number of lines only when there are none. After
    // SetLineCount(12) it succeeds and leaves the 12 alone. "early" was not kept for later, so the
    // new lines are blank.
    EXPECT_TRUE(output_.ReserveLines());
    EXPECT_EQ(output_.GetLineCount(), kConsoleReservedLines);
    output_.SetLineCount(12);
    EXPECT_TRUE(output_.ReserveLines());
    EXPECT_EQ(output_.GetLineCount(), 12u);
    EXPECT_TRUE(Texts().empty());
}

QVConsolePrintRecord g_seen;
// Copies the record before changing it, so g_seen shows what the output passed in and the stored
// line shows what came back.
void RecolourAndRelevel(QVConsolePrintRecord* record) {
    g_seen = *record;
    record->blue = 0x11;
    record->alpha = 0x00;
    record->level = 5;
}
// A null text tells the output to drop the print altogether.
void DropAll(QVConsolePrintRecord* record) { record->text = nullptr; }
// The replacement is static because the record holds just a pointer, which the output reads after
// this function has returned.
void Replace(QVConsolePrintRecord* record) {
    static const char kReplacement[] = "replaced";
    record->text = kReplacement;
    record->level = 0;
}

TEST_F(ConsolePrint, GameHookSeesAndChangesTheRecord) {
    output_.SetGameHook(RecolourAndRelevel);
    // The colour packs alpha, red, green and blue from the top byte down, so 0x80102030 arrives as
    // 0x80, 0x10, 0x20 and 0x30.
    output_.Print(0x80102030u, 0, "to game");
    EXPECT_EQ(g_seen.blue, 0x30);
    EXPECT_EQ(g_seen.green, 0x20);
    EXPECT_EQ(g_seen.red, 0x10);
    EXPECT_EQ(g_seen.alpha, 0x80);
    EXPECT_EQ(g_seen.level, 0);
    EXPECT_STREQ(g_seen.text, "to game");
    EXPECT_TRUE(Texts().empty());  // raised to level 5: filtered after the hook

    // Level 5 equals the view level now and passes. Blue went from 0x30 to 0x11 in the hook, which
    // gives the low byte of the stored colour.
    output_.SetViewLevel(5);
    output_.Print(0x80102030u, 0, "to game");
    EXPECT_EQ(output_.GetLines()[0]->colour, 0xFF102011u);  // alpha forced opaque

    output_.SetGameHook(DropAll);
    output_.Print(0xFFFFFFFFu, 0, "dropped");
    // The single entry is from the second "to game" print. The first was filtered out before the
    // print hook, and this one was dropped by the game hook.
    EXPECT_EQ(g_hooked.size(), 1u);
    EXPECT_EQ(Texts().size(), 1u);

    output_.SetGameHook(Replace);
    // Level 9 is above the view level of 5, but the hook lowers it to 0 before the filter looks at
    // it.
    output_.Print(0xFFFFFFFFu, 9, "original");
    EXPECT_EQ(Texts()[0], "replaced");
    output_.SetGameHook(nullptr);
}

TEST_F(ConsolePrint, PrintfFormatsWithinItsBuffer) {
    con_GetOutput().SetLineCount(4);
    con_Printf(0xFFFFFFFFu, 0, "%s=%d", "value", 3);
    con_PrintfDefault("%s", std::string(600, 'y').c_str());
    con_Printf(0xFFFFFFFFu, 2, "%s", "above the view level");
    CConsoleOutput& output = con_GetOutput();
    CScopedLock lock(output.GetLock());
    EXPECT_STREQ(output.GetLines()[1]->text, "value=3");
    EXPECT_EQ(std::string(output.GetLines()[0]->text), std::string(255, 'y'));
    EXPECT_EQ(output.GetLines()[0]->colour, 0xFFFFFFFFu);
    // The level 2 print was filtered out, so just two of the four lines are filled and index 2 is
    // still blank.
    EXPECT_EQ(output.GetLines()[2]->text[0], 0);
}

std::atomic<int> g_concurrentHooks{0};
// Number of threads inside the hook at this moment. fetch_add returns the value before the
// addition, so anything but 0 means another thread was already in there.
std::atomic<int> g_insideHook{0};
void CountInside(QVConsolePrintRecord*) {
    // The game's hook never runs on two threads at once.
    if (g_insideHook.fetch_add(1) != 0) g_concurrentHooks.fetch_add(1);
    g_insideHook.fetch_sub(1);
}

TEST(ConsolePrintThreads, TwoThreadsPrinting) {
    CConsoleOutput output;
    output.SetLineCount(50);
    // A plain int is enough only because the output calls its hook from one thread at a time;
    // overlapping calls could lose counts. It is static so that a lambda without captures, which
    // converts to a function pointer, can use it.
    static int hooked = 0;
    output.SetPrintHook([](const char*) { ++hooked; });
    output.SetGameHook(CountInside);
    constexpr int kPrints = 10000;
    auto work = [&](const char* text) {
        for (int i = 0; i < kPrints; ++i) output.Print(0xFFFFFFFFu, 0, text);
    };
    std::thread a(work, "from a\nsecond line");
    std::thread b(work, "from b");
    a.join();
    b.join();
    // The hook runs once per print, not once per line, so the two-line text also counts once: 2 *
    // 10000 calls.
    EXPECT_EQ(hooked, 2 * kPrints);
    EXPECT_EQ(g_concurrentHooks.load(), 0);
    EXPECT_EQ(output.GetLineCount(), 50u);
    CScopedLock lock(output.GetLock());
    // Far more than 50 lines were printed, so no blank one is left and each must hold one whole
    // piece. Text mixed from both threads would match none of the three.
    for (const ConsoleLine* line : output.GetLines()) {
        const std::string text = line->text;
        EXPECT_TRUE(text == "from a" || text == "second line" || text == "from b") << text;
    }
}

}  // namespace
