/*
 * Feeds text to os_ParseLines and files to os_ReadFileLines, then compares the lines their
 * callback receives with an expected list. Collect appends each line to the Lines vector passed
 * through the user pointer, so lines delivered before a failure can be checked too. The last test
 * builds its files in a TempFolder and reads them back by paths with '\' before the name.
 */
#include "core/os/os_lines.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace {

using Lines = std::vector<std::string>;

bool Collect(const char* line, void* user) {
    static_cast<Lines*>(user)->push_back(line);
    return true;
}

Lines Parse(const std::string& text, bool expectOk = true) {
    Lines lines;
    EXPECT_EQ(os_ParseLines(text.data(), static_cast<std::uint32_t>(text.size()), &Collect, &lines),
              expectOk);
    return lines;
}

TEST(OsParseLines, CommentsCarriageReturnsAndTheFinalEmptyLine) {
    // The comment line gives no callback at all. In the second line the spaces go, but the
    // carriage return stays because 'w' follows it, and the final newline opens one more, empty
    // line.
    const std::string text = "   ;comment line\nkey = v\rw\n";
    EXPECT_EQ(Parse(text), (Lines{"key=v\rw", ""}));
}

TEST(OsParseLines, LineEndsAndDroppedCharacters) {
    const struct {
        std::string text;
        Lines lines;
    } cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\n\nb\n", {"a", "", "b", ""}},
        {"a\rb\r", {"a\rb", ""}},  // only a last carriage return ends a line
        {std::string("a\0b", 3), {"a", "b"}},
        {"  x y \x14z\t", {"xyz\t"}},
        {";only a comment", {}},
        {"a;b\n ; c", {"a;b"}},
        {"\r\n", {"", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(Parse(c.text), c.lines) << testing::PrintToString(c.text);
}

TEST(OsParseLines, A1024CharacterLineFailsAfterTheLinesBefore) {
    const std::string longest(kOsMaxLineLength - 1, 'x');
    EXPECT_EQ(Parse("first\n" + longest + "\nlast"), (Lines{"first", longest, "last"}));

    const std::string tooLong(kOsMaxLineLength, 'x');
    EXPECT_EQ(Parse("first\n" + tooLong + "\nlast", false), (Lines{"first"}));
    // Dropped spaces do not count; comment characters do.
    EXPECT_EQ(Parse(longest + "     "), (Lines{longest}));
    // The ';' and 1023 more characters reach the limit of 1024, so the text fails although a
    // comment line would have delivered nothing.
    EXPECT_EQ(Parse(";" + longest, false), Lines{});
}

TEST(OsParseLines, NullText) {
    Lines lines;
    EXPECT_TRUE(os_ParseLines(nullptr, 0, &Collect, &lines));
    EXPECT_EQ(lines, (Lines{""}));
    EXPECT_FALSE(os_ParseLines(nullptr, 5, &Collect, &lines));
}

TEST(OsReadFileLines, ReadsAFileAndRefusesWhatIsNotOne) {
    TempFolder folder;
    ASSERT_TRUE(folder.Valid());
    folder.WriteFile("List.cfg", "a.arch\r\n; skipped\r\n b.arch \r\n");
    folder.MakeFolder("folder");
    // A plain open of a pipe that has no writer would wait for one, so the reader has to refuse it
    // without blocking.
    ASSERT_EQ(::mkfifo(folder.Disk("pipe").c_str(), 0600), 0);
    folder.WriteFile("long.cfg", "ok\n" + std::string(kOsMaxLineLength + 10, 'y'));

    Lines lines;
    EXPECT_TRUE(os_ReadFileLines((folder.Disk() + "\\list.CFG").c_str(), &Collect, &lines));
    EXPECT_EQ(lines, (Lines{"a.arch", "b.arch", ""}));

    for (const char* name : {"\\missing.cfg", "\\folder", "\\pipe", "\\nofolder\\x.cfg"}) {
        // Cleared first, so an empty list shows that a refused file delivers nothing.
        lines.clear();
        EXPECT_FALSE(os_ReadFileLines((folder.Disk() + name).c_str(), &Collect, &lines)) << name;
        EXPECT_TRUE(lines.empty()) << name;
    }
    lines.clear();
    EXPECT_FALSE(os_ReadFileLines((folder.Disk() + "\\long.cfg").c_str(), &Collect, &lines));
    EXPECT_EQ(lines, (Lines{"ok"}));
}

}  // namespace
