/*
 * Checks how a process's words become its argument list: text is cut into tokens, each -cmdfile
 * and its path give way to the words of that file, and options are then looked up. The expansion
 * tests pass words through Run(), which calls Init() and reads the list back, and then count the
 * warnings caught by prints_. Cycles, depth, number of files, total bytes and a pending close
 * request each stop an expansion. A refused file costs only its own words; those around it keep
 * their order.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "core/cmdline/command_line.h"
#include "core/console/console_print.h"
#include "core/os/close_signals.h"
#include "support/print_capture.h"
#include "support/temp_folder.h"

namespace {

// No test assigns this holder; it is expected to be filled already. The tests call Init() on args_
// and not on it, so its count is still 0.
QV_HOLDER(ICommandLineArgs, g_pArgs, "ICommandLineArgs.Default", 0);

class CommandLine : public ::testing::Test {
protected:
    // Returns copies, so a result outlives the next Init(). The pointers handed to Init() lead
    // into words and end with this call, while OptionLookup goes on reading args_.
    std::vector<std::string> Run(std::vector<std::string> words) {
        std::vector<const char*> vector;
        for (const std::string& word : words) vector.push_back(word.c_str());
        EXPECT_TRUE(args_.Init(static_cast<std::int32_t>(vector.size()), vector.data()));
        std::vector<std::string> result;
        for (std::int32_t i = 0; i < args_.GetArgCount(); ++i) result.push_back(args_.GetArg(i));
        return result;
    }
    std::string File(const char* name, const char* text) { return dir_.WriteFile(name, text); }

    TempFolder dir_;
    ICommandLineArgsCommonImp args_;
    PrintCapture prints_;
};

TEST_F(CommandLine, RegisteredForEveryHolder) {
    ASSERT_NE(g_pArgs, nullptr);
    EXPECT_STREQ(g_pArgs->GetName(), "ICommandLineArgsCommonImp");
    EXPECT_EQ(g_pArgs->GetArgCount(), 0);
}

TEST_F(CommandLine, Tokens) {
    struct Case {
        const char* text;
        std::vector<std::string> words;
    };
    // Before a quote, two backslashes give one, and an odd one left over makes the quote a plain
    // character. Three and a quote thus give one backslash and a quote; four give two, and the
    // quote then opens a quoted part.
    const Case cases[] = {
        {"a b\tc\n d", {"a", "b", "c", "d"}},
        {"-windowtitle \"My Game\"", {"-windowtitle", "My Game"}},
        {"pre\"quoted part\"post", {"prequoted partpost"}},
        {"\\\\\\\"x", {"\\\"x"}},           // three backslashes and a quote
        {"\\\\\\\\\"a b\"", {"\\\\a b"}},  // four backslashes and a quote toggle quoting
        {"a\\b\\\\c", {"a\\b\\\\c"}},       // backslashes not before a quote stay
        {"\"\"", {""}},
        {"\"open ended", {"open ended"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> words;
        const char* p = c.text;
        char word[kCommandTokenChars];
        // Blanks are skipped before the end is tested, so trailing ones yield no empty word, while
        // a pair of quotes still does.
        for (p = cmdline_SkipSpaces(p); *p; p = cmdline_SkipSpaces(p)) {
            p = cmdline_NextToken(p, word, sizeof(word));
            words.push_back(word);
        }
        EXPECT_EQ(words, c.words);
    }
    // Characters beyond 259 are dropped, but the whole word is passed over.
    const std::string longWord = std::string(300, 'w') + " next";
    char word[kCommandTokenChars];
    // The 41 characters that don't fit are consumed too, or they would come out as a second word.
    const char* rest = cmdline_NextToken(longWord.c_str(), word, sizeof(word));
    EXPECT_EQ(std::string(word), std::string(259, 'w'));
    EXPECT_STREQ(rest, " next");
}

TEST_F(CommandLine, CommandFileExpansion) {
    const std::string title = File("title.txt", "-windowtitle \"A Title\"\r\n");
    // The path stands unquoted in the file, so it must be free of blanks to stay one word.
    const std::string nested = File("nested.txt", ("-cmdfile " + title + " +sounddll snd.dll").c_str());
    const std::string empty = File("empty.txt", "  \n ");
    struct Case {
        const char* title;
        std::vector<std::string> in;
        std::vector<std::string> out;
        std::size_t warnings;
    };
    // The option and its path leave the list whatever becomes of the file. An option without a
    // path and an empty file go silently; a missing file or a folder gives a warning.
    const Case cases[] = {
        {"one file", {"game", "-cmdfile", title, "-noinput"}, {"game", "-windowtitle", "A Title", "-noinput"}, 0},
        {"any case", {"game", "-CMDFILE", title}, {"game", "-windowtitle", "A Title"}, 0},
        {"nested", {"game", "-cmdfile", nested}, {"game", "-windowtitle", "A Title", "+sounddll", "snd.dll"}, 0},
        {"last word", {"game", "-noinput", "-cmdfile"}, {"game", "-noinput"}, 0},
        {"missing file", {"game", "-cmdfile", dir_.Disk("none.txt"), "x"}, {"game", "x"}, 1},
        {"a folder", {"game", "-cmdfile", dir_.Disk()}, {"game"}, 1},
        {"empty file", {"-cmdfile", empty, "x"}, {"x"}, 0},
        {"twice in a row", {"-cmdfile", title, "-cmdfile", title}, {"-windowtitle", "A Title", "-windowtitle", "A Title"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        prints_.Clear();
        EXPECT_EQ(Run(c.in), c.out);
        EXPECT_EQ(prints_.Prints().size(), c.warnings);
        for (const std::string& line : prints_.Prints()) {
            EXPECT_EQ(line.rfind("Warning: Unable to load in command file ", 0), 0u);
        }
    }
}

TEST_F(CommandLine, CommandFileCyclesAreRefused) {
    const std::string self = dir_.Disk("self.txt");
    File("self.txt", ("before -cmdfile " + self + " after").c_str());
    // The file is still being expanded when it names itself, so only the inner reference is
    // dropped and reading goes on to "after".
    EXPECT_EQ(Run({"game", "-cmdfile", self}), (std::vector<std::string>{"game", "before", "after"}));
    ASSERT_EQ(prints_.Prints().size(), 1u);
    EXPECT_NE(prints_.Prints()[0].find("already being expanded"), std::string::npos);

    // A cycle through a second file, reached under another spelling.
    prints_.Clear();
    const std::string first = dir_.Disk("first.txt");
    const std::string second = dir_.Disk("second.txt");
    File("first.txt", ("1 -cmdfile " + second).c_str());
    // The extra /./ makes this path differ from first as text, so comparing the given strings
    // would miss the cycle. The words 3 and end show that both outer levels go on after the
    // refusal.
    File("second.txt", ("2 -cmdfile " + dir_.Disk() + "/./first.txt 3").c_str());
    EXPECT_EQ(Run({"-cmdfile", first, "end"}), (std::vector<std::string>{"1", "2", "3", "end"}));
    EXPECT_EQ(prints_.Prints().size(), 1u);

    // The same file again after its expansion ended is no cycle.
    prints_.Clear();
    File("plain.txt", "p");
    const std::string plain = dir_.Disk("plain.txt");
    EXPECT_EQ(Run({"-cmdfile", plain, "-cmdfile", plain}), (std::vector<std::string>{"p", "p"}));
    EXPECT_TRUE(prints_.Prints().empty());
}

TEST_F(CommandLine, CommandFileDepthIsCapped) {
    // level0 names level1 ... names level19: only 16 files nest.
    for (int i = 0; i < 20; ++i) {
        const std::string next = dir_.Disk("level" + std::to_string(i + 1) + ".txt");
        File(("level" + std::to_string(i) + ".txt").c_str(), ("w" + std::to_string(i) + " -cmdfile " + next).c_str());
    }
    const std::vector<std::string> words = Run({"-cmdfile", dir_.Disk("level0.txt")});
    // level0 to level15 give w0 to w15. The reference to level16 is refused, so nothing below it
    // is read.
    ASSERT_EQ(words.size(), kMaxCommandFileDepth);
    EXPECT_EQ(words.back(), "w15");
    ASSERT_EQ(prints_.Prints().size(), 1u);
    EXPECT_NE(prints_.Prints()[0].find("deeper than 16"), std::string::npos);
}

// Every file names the next one twice: 2^16 - 1 expansions unbounded.
TEST_F(CommandLine, CommandFileFanOutStopsAtTheExpansionBound) {
    // fan0 to fan15 nest 16 deep, just what the depth cap allows, so only the number of expansions
    // can stop this.
    for (int i = 0; i < 15; ++i) {
        const std::string next = dir_.Disk("fan" + std::to_string(i + 1) + ".txt");
        File(("fan" + std::to_string(i) + ".txt").c_str(), ("w -cmdfile " + next + " -cmdfile " + next).c_str());
    }
    File("fan15.txt", "leaf");
    const std::vector<std::string> words = Run({"first", "-cmdfile", dir_.Disk("fan0.txt"), "last"});
    // One word per expanded file, between the process's own two.
    ASSERT_EQ(words.size(), kMaxCommandFileExpansions + 2);
    EXPECT_EQ(words.front(), "first");
    EXPECT_EQ(words.back(), "last");
    // One warning for the whole Init(): fan0's second reference, for example, comes after the
    // bound is reached and is dropped silently.
    ASSERT_EQ(prints_.Prints().size(), 1u);
    EXPECT_EQ(prints_.Prints()[0].rfind("Warning: Command files expand more than 256 times; ", 0), 0u)
        << prints_.Prints()[0];
}

TEST_F(CommandLine, CommandFilesTogetherHoldAtMostTheByteBound) {
    // With a bound of 1048576, half.txt has 524288 letters and a blank, 524289 bytes. Two of them
    // make 1048578, which is 2 over, so a single word comes out. Later refusals add no further
    // warning.
    const std::string half = File("half.txt", (std::string(kMaxCommandFileBytes / 2, 'h') + " ").c_str());
    const std::string whole = File("whole.txt", std::string(kMaxCommandFileBytes + 1, 'x').c_str());
    struct Case {
        const char* title;
        std::vector<std::string> in;
        std::size_t words;
    };
    const Case cases[] = {
        {"one file over the bound", {"a", "-cmdfile", whole, "b"}, 2},
        {"the second half fits, the third does not", {"-cmdfile", half, "-cmdfile", half, "-cmdfile", half}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        prints_.Clear();
        EXPECT_EQ(Run(c.in).size(), c.words);
        ASSERT_EQ(prints_.Prints().size(), 1u);
        EXPECT_EQ(prints_.Prints()[0].rfind("Warning: Command files hold more than 1048576 bytes; ", 0), 0u)
            << prints_.Prints()[0];
    }
}

TEST_F(CommandLine, PendingCloseRequestStopsTheExpansion) {
    const std::string title = File("title.txt", "-windowtitle t");
    // The handler must be in place before raise(), as SIGTERM would otherwise end the process.
    // raise() returns after the handler has run, so the request is pending when Run() starts.
    sys_InstallCloseSignals();
    ASSERT_EQ(raise(SIGTERM), 0);
    EXPECT_EQ(Run({"a", "-cmdfile", title, "b", "-cmdfile", title}), (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(prints_.Prints().size(), 1u);
    EXPECT_EQ(prints_.Prints()[0].rfind("Warning: Closing; command file ", 0), 0u) << prints_.Prints()[0];
    // The request is left for the main loop.
    EXPECT_TRUE(sys_TakeCloseSignal());
}

TEST_F(CommandLine, ManyMissingCommandFilesLeaveTheOtherWordsInOrder) {
    std::vector<std::string> in;
    std::vector<std::string> expected;
    for (int i = 0; i < 20000; ++i) {
        in.push_back("w" + std::to_string(i));
        expected.push_back(in.back());
        in.push_back("-cmdfile");
        in.push_back(dir_.Disk("missing" + std::to_string(i)));
    }
    // There is a warning for each missing file, far past 256, so a file that can't be loaded
    // doesn't use up the expansion count.
    EXPECT_EQ(Run(in), expected);
    EXPECT_EQ(prints_.Prints().size(), 20000u);
}

TEST_F(CommandLine, OptionLookup) {
    Run({"game.exe", "-NoInput", "-workingdir", "-config", "my.cfg", "+sounddll", "snd.dll", "+MaxFPS", "60",
         "-windowtitle"});
    struct Case {
        const char* name;
        const char* expected;  // null: absent
    };
    // FindOption() takes the name without its dash, in any case. Empty text means the option is
    // there but last; null means it is absent.
    const Case options[] = {
        {"noinput", "-workingdir"},  // the next argument, whatever it is
        {"workingdir", "-config"},
        {"CONFIG", "my.cfg"},
        {"windowtitle", ""},  // the last argument
        {"display", nullptr},
        {"sounddll", nullptr},  // "+sounddll" is a word, not an option
    };
    for (const Case& c : options) {
        SCOPED_TRACE(c.name);
        const char* value = args_.FindOption(c.name);
        if (c.expected) {
            ASSERT_NE(value, nullptr);
            EXPECT_STREQ(value, c.expected);
        } else {
            EXPECT_EQ(value, nullptr);
        }
    }
    // FindArgValue() compares the whole word, so here the plus sign belongs to the name.
    EXPECT_STREQ(args_.FindArgValue("+SoundDll"), "snd.dll");
    EXPECT_STREQ(args_.FindArgValue("+maxfps"), "60");
    EXPECT_EQ(args_.FindArgValue("sounddll"), nullptr);
    EXPECT_EQ(args_.GetArg(args_.GetArgCount()), nullptr);
    EXPECT_EQ(args_.GetArg(-1), nullptr);
}

TEST_F(CommandLine, InitStartsOver) {
    Run({"a", "b"});
    EXPECT_EQ(args_.GetArgCount(), 2);
    EXPECT_TRUE(args_.Init(0, nullptr));
    EXPECT_EQ(args_.GetArgCount(), 0);
    // A null entry becomes an empty word; a null from GetArg(1) would mean an index past the end.
    const char* withNull[] = {"a", nullptr};
    EXPECT_TRUE(args_.Init(2, withNull));
    EXPECT_STREQ(args_.GetArg(1), "");
}

}  // namespace
