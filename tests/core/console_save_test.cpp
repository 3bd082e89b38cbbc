/*
 * These tests save console variables to a settings file and check the exact text written or what a
 * second console reads back from it. A variable is first set, then marked with the save flag, then
 * written as a quoted name and value on a line of its own. Values that could not survive the trip
 * are left out without failing the save. Each test has its own temporary folder and console.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console_exec.h"
#include "tests/core/console_test_support.h"
#include "support/disk_bytes.h"
#include "support/temp_folder.h"

namespace {

using test_bytes::ReadDiskText;

class ConsoleSave : public ::testing::Test {
protected:
    // Must stay above file_, whose initialiser uses it: members are initialised in the order they
    // are declared.
    TempFolder dir_;
    std::string file_ = dir_.Disk("settings.cfg");
    TestConsole console_;
    ConsoleState* state() { return &console_.state; }
};

TEST_F(ConsoleSave, EveryValueReadsBackExactly) {
    // Characters that mean something to the console parser, such as quotes, semicolons and percent
    // signs, appear in values and in a name, so both have to be escaped. "Injection" would run a
    // second command if its quotes were written as they are. At 96 characters, "Longest" has the
    // greatest length that is still saved.
    const std::vector<std::pair<std::string, std::string>> values = {
        {"Plain", "1"},
        {"Number", "-12.500000"},
        {"Blanks", "two words  and more"},
        {"Quote", "say \"hi\""},
        {"Injection", "x\"; Exec other.cfg; \""},
        {"Semicolon", "a;b;"},
        {"Percent", "100% %s %%"},
        {"Parens", "(a) b) (c"},
        {"Controls", "tab\there\x01\x1f\x7f\r"},
        {"Empty", ""},
        {"Long", "/Home/Player/Saved Games/Profile 1/Quick"},
        {"Longest", std::string(96, 'L')},
        {"Plus", "+1"},
        {"Minus", "-"},
        {"HighBytes", "n\xc3\xa9 \xe6\x97\xa5"},
        {"Name With Blanks", "v"},
        {"q\"uote;d%", "name escapes too"},
    };
    for (const auto& [name, value] : values) {
        con_SetVarString(state(), name.c_str(), value.c_str());
        // The flag can be set only once the variable exists, so this follows the assignment.
        con_FindVar(state(), name.c_str())->flags |= kConsoleVarSave;
    }
    ASSERT_TRUE(con_SaveVars(state(), file_.c_str()));

    // Read back the way start-up does: variables only, marked for saving.
    TestConsole loaded;
    ASSERT_TRUE(con_ExecuteFile(&loaded.state, file_.c_str(), kConsoleNoCommands, kConsoleVarSave));
    for (const auto& [name, value] : values) {
        SCOPED_TRACE(name);
        EXPECT_EQ(loaded.Value(name.c_str()), value);
        // The loading console had no such variables, so the flag comes from the last argument of
        // con_ExecuteFile and not from the file.
        EXPECT_EQ(loaded.Flags(name.c_str()), kConsoleVarSave);
    }
    // The empty value clears a value set before.
    con_SetVarString(&loaded.state, "Empty", "was set");
    // An empty value needs its own line in the file. If it were skipped, "was set" would remain
    // here.
    ASSERT_TRUE(con_ExecuteFile(&loaded.state, file_.c_str(), 0, 0));
    EXPECT_EQ(loaded.Value("Empty"), "");
}

TEST_F(ConsoleSave, WritesNameValueLinesOfMarkedVariablesOnly) {
    // A leading plus marks the variable for saving and a minus takes the mark away, so "Twice"
    // ends up unmarked with the value 2.
    con_ExecuteLine(state(), "+Saved yes; NotSaved no; +Twice 1; -Twice 2", 0, 0);
    con_SetVarString(state(), "Later", "x");
    // The extra bit shows that saving tests the flag itself and does not compare the whole field.
    con_FindVar(state(), "Later")->flags = kConsoleVarSave | 0x40;
    ASSERT_TRUE(con_SaveVars(state(), file_.c_str()));
    const std::string text = ReadDiskText(file_);
    EXPECT_NE(text.find("\"Saved\" \"yes\"\n"), std::string::npos);
    EXPECT_NE(text.find("\"Later\" \"x\"\n"), std::string::npos);
    EXPECT_EQ(text.find("NotSaved"), std::string::npos);
    EXPECT_EQ(text.find("Twice"), std::string::npos);
    // The equal size proves that the two lines are the whole file, while the searches above leave
    // their order open.
    EXPECT_EQ(text.size(), std::string("\"Saved\" \"yes\"\n\"Later\" \"x\"\n").size());
}

TEST_F(ConsoleSave, LinesFollowTheVariableTableWalk) {
    // The name hash ignores the first letter: "Xa" and "Aa" share bucket 65
    // (newest first), "Ab" has bucket 66. Buckets are walked in ascending order.
    con_ExecuteLine(state(), "+Ab 2; +Xa 1; +Aa 3", 0, 0);
    ASSERT_TRUE(con_SaveVars(state(), file_.c_str()));
    // "Ab" was created first but comes last because of its bucket. "Aa" precedes "Xa" because it
    // was created later.
    EXPECT_EQ(ReadDiskText(file_), "\"Aa\" \"3\"\n\"Xa\" \"1\"\n\"Ab\" \"2\"\n");
}

// Each entry but "Kept" breaks one rule: a value of 97 characters, one over the limit; a line
// break inside the value; a value that is just "!"; a name whose plus would be read as the save
// mark; and a variable with no value at all.
TEST_F(ConsoleSave, LeavesOutWhatCannotReadBack) {
    con_SetVarString(state(), "TooLong", std::string(97, 'x').c_str());
    con_SetVarString(state(), "Break", "a\nb");
    con_SetVarString(state(), "Bang", "!");
    con_SetVarString(state(), "+Plus", "1");
    con_SetVarString(state(), "Kept", "ok");
    con_CreateVar("NoValue", state());
    for (const char* name : {"TooLong", "Break", "Bang", "+Plus", "Kept", "NoValue"}) {
        con_FindVar(state(), name)->flags |= kConsoleVarSave;
    }
    ASSERT_TRUE(con_SaveVars(state(), file_.c_str()));
    EXPECT_EQ(ReadDiskText(file_), "\"Kept\" \"ok\"\n");
}

TEST_F(ConsoleSave, SelectedVariablesByNameInAnyCase) {
    con_SetVarString(state(), "First", "1");
    con_SetVarString(state(), "Second", "2");
    con_SetVarString(state(), "Third", "3");
    // None of these variables is marked: being named is enough. The null entry and the unknown
    // name are passed over, and the call still succeeds.
    const char* names[] = {"second", nullptr, "FIRST", "Missing"};
    ASSERT_TRUE(con_SaveSelectedVars(state(), file_.c_str(), 4, names));
    const std::string text = ReadDiskText(file_);
    EXPECT_NE(text.find("\"First\" \"1\"\n"), std::string::npos);
    EXPECT_NE(text.find("\"Second\" \"2\"\n"), std::string::npos);
    EXPECT_EQ(text.find("Third"), std::string::npos);

    // An empty selection or a null list is a failure, not a request to write an empty file.
    EXPECT_FALSE(con_SaveSelectedVars(state(), file_.c_str(), 0, names));
    EXPECT_FALSE(con_SaveSelectedVars(state(), file_.c_str(), 2, nullptr));
}

TEST_F(ConsoleSave, FailsWhenTheFileDoesNotOpenAndReplacesItOtherwise) {
    con_ExecuteLine(state(), "+A 1", 0, 0);
    // Saving does not create the folders on the way to the file.
    EXPECT_FALSE(con_SaveVars(state(), dir_.Disk("missing/folder/x.cfg").c_str()));
    dir_.WriteFile("settings.cfg", std::string(1000, '#'));
    ASSERT_TRUE(con_SaveVars(state(), file_.c_str()));
    // The old content was longer than the new, so leftover '#' characters would show here if the
    // file were not truncated.
    EXPECT_EQ(ReadDiskText(file_), "\"A\" \"1\"\n");
}

}  // namespace
