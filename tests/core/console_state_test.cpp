/*
 * These tests cover the console's store of variables, declarations, commands and programs. Setting
 * a variable looks it up by name in any case, creates it if needed, stores its text with the
 * number read from it, copies the result to the targets a declaration binds, and reports new or
 * changed text through callbacks. A state goes through con_InitState, then its settings, then
 * con_Init, and ends with con_Term. The bound targets, recorded events and printed lines are
 * shared by the whole program, so the fixture empties the two lists before each test.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/hash_table.h"
#include "tests/core/console_test_support.h"

namespace {

std::int32_t g_width = 640;
float g_rate = 0.25f;
const char* g_name = nullptr;
ConsoleVar* g_nameVar = nullptr;

// After the name come the targets for the float, the integer, the variable record and the text
// pointer. A null target is not written, and one declaration can bind several, as "PlayerName"
// does.
const ConsoleVarDecl kDecls[] = {
    {"Width", nullptr, &g_width, nullptr, nullptr, 0},
    {"Rate", &g_rate, nullptr, nullptr, nullptr, 0},
    {"PlayerName", nullptr, nullptr, &g_nameVar, &g_name, 0},
};

struct Event {
    std::string kind;
    std::string name;
    std::string value;
    bool operator==(const Event&) const = default;
};
std::vector<Event> g_events;
// A std::string must not be built from a null pointer, so a missing value is recorded as "<null>".
void OnNew(ConsoleState*, ConsoleVar* v) { g_events.push_back({"new", v->name, v->value ? v->value : "<null>"}); }
void OnChanged(ConsoleState*, ConsoleVar* v) { g_events.push_back({"changed", v->name, v->value ? v->value : "<null>"}); }

class ConsoleStore : public ::testing::Test {
protected:
    void SetUp() override {
        g_events.clear();
        PrintedLines().clear();
        console_.state.onNewVar = OnNew;
        console_.state.onChangedVar = OnChanged;
    }
    TestConsole console_{kDecls, 3};
    ConsoleState* state() { return &console_.state; }
};

// Fifteen characters is the longest value kept inside the variable. At sixteen the value points to
// text in the string table instead.
TEST_F(ConsoleStore, KeepsShortValuesInlineAndInternsLongOnes) {
    con_SetVarString(state(), "A", std::string(15, 'x').c_str());
    const ConsoleVar* a = con_FindVar(state(), "A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->value, a->inlineText);
    EXPECT_EQ(a->terminator, 0);

    con_SetVarString(state(), "B", std::string(16, 'x').c_str());
    const ConsoleVar* b = con_FindVar(state(), "B");
    EXPECT_NE(b->value, b->inlineText);
    // This compares addresses: interning the same text again returns the copy the variable already
    // uses.
    EXPECT_EQ(b->value, con_InternString(state(), std::string(16, 'x').c_str()));

    // Equal long values share one text.
    con_SetVarString(state(), "C", std::string(16, 'x').c_str());
    EXPECT_EQ(con_FindVar(state(), "C")->value, b->value);
}

TEST_F(ConsoleStore, LongValuesKeepTheirOwnLetterCase) {
    const char* first = "/Home/Player/Saved/Profile";
    const char* second = "/home/player/saved/profile";
    con_SetVarString(state(), "A", first);
    con_SetVarString(state(), "B", second);
    EXPECT_STREQ(con_FindVar(state(), "A")->value, first);
    EXPECT_STREQ(con_FindVar(state(), "B")->value, second);
    // The table has to compare bytes. If it ignored case as variable names do, the second path
    // would be given the text of the first.
    EXPECT_EQ(ht_GetKeyKind(state()->stringTable), kHashKeyBytes);
}

TEST_F(ConsoleStore, ReadsTheNumberAtTheStartOfTheText) {
    struct Case {
        const char* text;
        std::int32_t integer;
        float number;
    };
    // Reading skips leading blanks and stops at the first character that does not fit: " 12x"
    // gives 12, and "0x10" gives the 0 before the x. Integers drop the fraction towards zero and
    // are clamped at the 32-bit limits, so 1e30 becomes INT_MAX while the float keeps it. The word
    // "inf" is not a number here and gives 0.
    const Case cases[] = {
        {"800", 800, 800.0f}, {"1e3", 1000, 1000.0f}, {"abc", 0, 0.0f},   {"2.9", 2, 2.9f},
        {"-2.9", -2, -2.9f},  {"0x10", 0, 0.0f},      {" 12x", 12, 12.0f}, {"inf", 0, 0.0f},
        {"1e30", INT_MAX, 1e30f}, {"-1e30", INT_MIN, -1e30f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        con_SetVarString(state(), "width", c.text);
        EXPECT_EQ(g_width, c.integer);
        EXPECT_FLOAT_EQ(con_FindVar(state(), "Width")->floatValue, c.number);
        EXPECT_STREQ(con_FindVar(state(), "WIDTH")->value, c.text);
    }
    con_SetVarString(state(), "Big", "1e300");
    // 1e300 is read as a number but is beyond the range of a float, so it becomes infinity, unlike
    // the word "inf".
    EXPECT_TRUE(std::isinf(con_FindVar(state(), "Big")->floatValue));
}

TEST_F(ConsoleStore, FloatSetsPrintWithSixDecimals) {
    con_SetVarFloat(state(), "Rate", 0.5f);
    EXPECT_EQ(console_.Value("Rate"), "0.500000");
    EXPECT_EQ(g_rate, 0.5f);
    con_SetVarFloat(state(), "Rate", -1234.25f);
    EXPECT_EQ(console_.Value("Rate"), "-1234.250000");
    con_SetVarFloat(state(), "Rate", 0.1f);
    EXPECT_EQ(console_.Value("Rate"), "0.100000");
    EXPECT_EQ(g_rate, 0.1f);  // the float itself, not the text read back
}

TEST_F(ConsoleStore, CallsTheNewAndChangedCallbacks) {
    con_SetVarString(state(), "Width", "800");
    con_SetVarString(state(), "width", "1024");
    con_SetVarString(state(), "WIDTH", "1024");
    con_SetVarString(state(), "Width", "1024.0");
    // The third assignment repeats the text and is silent. "1024.0" is the same number as "1024"
    // but different text, so it counts as a change.
    const std::vector<Event> expected = {
        {"new", "Width", "800"}, {"changed", "Width", "1024"}, {"changed", "Width", "1024.0"}};
    EXPECT_EQ(g_events, expected);
    // The same text still refreshes the binding.
    g_width = 1;
    con_SetVarString(state(), "Width", "1024.0");
    EXPECT_EQ(g_width, 1024);
}

TEST_F(ConsoleStore, OneVariablePerNameInAnyCase) {
    bool created = false;
    ConsoleVar* first = con_CreateVar("Name", state(), &created);
    EXPECT_TRUE(created);
    // A created variable has no value until one is set, which is different from an empty text.
    EXPECT_EQ(first->value, nullptr);
    // The second call finds the existing record and sets the flag back to false. The name keeps
    // the spelling it was created with.
    EXPECT_EQ(con_CreateVar("NAME", state(), &created), first);
    EXPECT_FALSE(created);
    EXPECT_STREQ(first->name, "Name");
    EXPECT_EQ(ht_GetData(first->tableEntry), first);
    EXPECT_EQ(con_FindVar(state(), "nAmE"), first);
    EXPECT_EQ(con_FindVar(state(), "Nam"), nullptr);
    EXPECT_EQ(con_FindVar(state(), nullptr), nullptr);
}

TEST_F(ConsoleStore, BindsEveryTargetOfTheFirstDeclaration) {
    con_SetVarString(state(), "playername", "Ann");
    ConsoleVar* variable = con_FindVar(state(), "PlayerName");
    EXPECT_EQ(g_nameVar, variable);
    // The bound pointer is the variable's own text and not a copy, so it is valid only as long as
    // that value is.
    EXPECT_EQ(g_name, variable->value);
    EXPECT_STREQ(g_name, "Ann");
    EXPECT_EQ(con_FindDecl(state(), "PLAYERNAME"), &kDecls[2]);
    EXPECT_EQ(con_FindDecl(state(), "Other"), nullptr);

    con_SetVarString(state(), "Other", "1");
    // False means that no declaration has this name, so there was no target to write.
    EXPECT_FALSE(con_UpdateBound(state(), con_FindVar(state(), "Other")));
}

// Of "dup" and "DUP" the earlier declaration wins, and the one without a name is skipped. Its
// place in the array still counts, as the address of decls[4] shows.
TEST(ConsoleDeclIndex, FindsTheFirstDeclarationOfEachNameInAnyCase) {
    std::int32_t targets[6] = {};
    const ConsoleVarDecl decls[] = {
        {"Zeta", nullptr, &targets[0], nullptr, nullptr, 0},  {"dup", nullptr, &targets[1], nullptr, nullptr, 0},
        {nullptr, nullptr, &targets[2], nullptr, nullptr, 0}, {"DUP", nullptr, &targets[3], nullptr, nullptr, 0},
        {"alpha", nullptr, &targets[4], nullptr, nullptr, 0}, {"Mid_1", nullptr, &targets[5], nullptr, nullptr, 0},
    };
    TestConsole console(decls, 6);
    // The last four names are near misses: the start of a declared name, a declared name with a
    // letter added, an empty name and a single letter. A lookup that compared only the common part
    // would accept some of them.
    const struct {
        const char* name;
        const ConsoleVarDecl* found;
    } cases[] = {
        {"zeta", &decls[0]}, {"Dup", &decls[1]}, {"ALPHA", &decls[4]}, {"mid_1", &decls[5]},
        {"Mid", nullptr},    {"Zetas", nullptr}, {"", nullptr},        {"a", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(con_FindDecl(&console.state, c.name), c.found);
    }
    con_SetVarString(&console.state, "DUP", "7");
    EXPECT_EQ(targets[1], 7);
    // Only the winning declaration is bound, so the target of the later "DUP" keeps its initial 0.
    EXPECT_EQ(targets[3], 0);
}

TEST_F(ConsoleStore, PrintsOnlyVariablesWithValues) {
    con_SetVarString(state(), "Name", "Ann");
    con_PrintVar(state(), con_FindVar(state(), "Name"));
    con_PrintVar(state(), con_CreateVar("Empty", state()));
    con_PrintVar(state(), nullptr);
    // A variable without a value and a null variable print nothing, not even an empty line.
    EXPECT_EQ(PrintedLines(), std::vector<std::string>{"Name = Ann"});
}

TEST_F(ConsoleStore, TermClearsTheTextTargetsAndAllowsAnotherInit) {
    // Forty characters are too many for the inline text, so g_name points into the string table.
    // That table goes away with con_Term, and a target left as it was would dangle.
    con_SetVarString(state(), "PlayerName", std::string(40, 'n').c_str());
    ASSERT_NE(g_name, nullptr);
    con_Term(state());
    EXPECT_EQ(g_name, nullptr);
    EXPECT_EQ(g_nameVar, nullptr);
    EXPECT_EQ(con_FirstCommand(state()), nullptr);
    EXPECT_EQ(state()->varTable, nullptr);

    // The declarations stay in the state after con_Term, so a second con_Init binds the same
    // targets again without further setup.
    ASSERT_TRUE(con_Init(state()));
    con_SetVarString(state(), "PlayerName", "Bo");
    EXPECT_STREQ(g_name, "Bo");
}

TEST_F(ConsoleStore, TermLeavesTargetsThatAnotherStoreWroteLast) {
    TestConsole other(kDecls, 3);
    con_SetVarString(state(), "PlayerName", "Ann");
    con_SetVarString(&other.state, "PlayerName", "Bo");
    // Both stores bind the same globals. Ending this one may clear a target only while it still
    // refers to one of its own variables, otherwise it would wipe out the "Bo" of the other store.
    con_Term(state());
    EXPECT_STREQ(g_name, "Bo");
    EXPECT_EQ(g_nameVar, con_FindVar(&other.state, "PlayerName"));
    // The destructors call con_Term again for both stores, so a second call on an ended store must
    // do nothing.
    con_Term(&other.state);
    EXPECT_EQ(g_name, nullptr);
}

int g_calls = 0;
void CountCall(int, char**) { ++g_calls; }

// Built-in commands come first in declaration order, then programs in the order they were added. A
// program may reuse a command's name, but a search goes through the same order and stops at the
// built-in.
TEST(ConsolePrograms, KeepCommandsThenProgramsInOrder) {
    const ConsoleCommandDecl commands[] = {{"Alpha", CountCall, 0}, {"Beta", CountCall, 4}};
    TestConsole console(nullptr, 0, commands, 2);
    ConsoleState* state = &console.state;
    ConsoleProgram* gamma = con_AddProgram(state, "Gamma", CountCall, 1);
    ConsoleProgram* alpha2 = con_AddProgram(state, "alpha", CountCall, 1);
    ASSERT_NE(gamma, nullptr);

    std::vector<std::string> names;
    for (ConsoleCommand* c = con_FirstCommand(state); c; c = con_NextCommand(state, c)) names.push_back(c->name);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta", "Gamma", "alpha"}));
    EXPECT_EQ(con_FindProgram(state, "BETA")->flags, 4u);
    EXPECT_EQ(con_FindProgram(state, "gamma"), gamma);
    // The link embedded in a program points back to the program, so a walk over links can reach
    // the record.
    EXPECT_EQ(gamma->link.record, gamma);
    EXPECT_NE(con_FindProgram(state, "ALPHA"), alpha2);  // the built-in comes first
    EXPECT_EQ(con_FindProgram(state, "Delta"), nullptr);

    con_RemoveProgram(state, gamma);
    EXPECT_EQ(con_FindProgram(state, "Gamma"), nullptr);
    con_RemoveProgram(state, gamma);  // no longer listed: nothing happens
    con_RemoveProgram(state, nullptr);

    TestConsole other;
    ConsoleProgram* foreign = con_AddProgram(&other.state, "Foreign", CountCall, 0);
    // Removal looks for the program in the given state's own list, so the one belonging to the
    // other console stays.
    con_RemoveProgram(state, foreign);  // not this state's
    EXPECT_EQ(con_FindProgram(&other.state, "Foreign"), foreign);
}

TEST(ConsolePrograms, ProgramNamesAreCopied) {
    TestConsole console;
    char name[] = "Temporary";
    con_AddProgram(&console.state, name, CountCall, 0);
    // Both texts have nine characters, so the new one fits the array. Had the store kept the
    // pointer, "Temporary" could no longer be found.
    std::strcpy(name, "Changed!!");
    EXPECT_NE(con_FindProgram(&console.state, "Temporary"), nullptr);
}

TEST(ConsoleState, WorksBeforeInitAndWithoutTables) {
    // Neither con_InitState nor con_Init has run, so each pointer in it is null, callbacks
    // included. Lookups find nothing, an assignment is ignored and con_Term does no harm, after
    // which con_Init must still succeed.
    static ConsoleState zeroed;  // as a static store is before start-up
    EXPECT_EQ(con_FindVar(&zeroed, "x"), nullptr);
    EXPECT_EQ(con_FirstCommand(&zeroed), nullptr);
    con_SetVarString(&zeroed, "x", "1");
    EXPECT_EQ(con_FindVar(&zeroed, "x"), nullptr);
    con_Term(&zeroed);
    ASSERT_TRUE(con_Init(&zeroed));
    con_SetVarString(&zeroed, "x", "1");
    EXPECT_NE(con_FindVar(&zeroed, "x"), nullptr);
    con_Term(&zeroed);
}

// Blocks currently held, not the number of calls: each allocation adds one and each release takes
// one away. A total of 0 after con_Term therefore means that nothing was kept.
int g_allocations = 0;
void* CountingAlloc(std::size_t size) {
    ++g_allocations;
    return ::operator new(size);
}
void CountingFree(void* block) {
    --g_allocations;
    ::operator delete(block);
}

TEST(ConsoleState, AllocatesRecordsThroughItsCallbacks) {
    const ConsoleCommandDecl commands[] = {{"Alpha", CountCall, 0}};
    ConsoleState state;
    con_InitState(&state);
    state.commandDecls = commands;
    state.commandDeclCount = 1;
    // The callbacks go in before con_Init, which already allocates the command records. A block
    // obtained one way and released another would upset the count.
    state.allocate = CountingAlloc;
    state.deallocate = CountingFree;
    ASSERT_TRUE(con_Init(&state));
    con_SetVarString(&state, "a", "1");
    con_AddProgram(&state, "p", CountCall, 0);
    EXPECT_GE(g_allocations, 3);  // a command, a variable and a program at least
    con_Term(&state);
    EXPECT_EQ(g_allocations, 0);
}

}  // namespace
