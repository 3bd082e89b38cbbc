/*
 * These tests check an index that finds variables by name in any case, against the string
 * comparison the console itself uses. The index keeps pointers to variables owned by the test, and
 * each variable in turn points to a name it does not own. Names and variables therefore have to
 * stay in place for as long as the index is used. One test probes single-character differences,
 * the other a large set with random removals.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/console/console_var_index.h"
#include "core/console/console_state.h"
#include "core/memory/mem.h"
#include "core/base/strings.h"

namespace {

// The result borrows the characters of the string, so the caller must keep that string alive and
// unchanged. A temporary would leave a dangling name.
ConsoleVar MakeVar(const std::string& name) {
    ConsoleVar variable{};
    variable.name = name.c_str();
    return variable;
}

TEST(ConsoleVarIndex, MatchesNamesExactlyAsTheVariableTableDoes) {
    // Pairs that differ only in bit 0x20: equal only where the byte is a letter.
    const std::string stems[] = {"", "a", "Var", "SoundVol", "SoundMusicVolume", "PhysicsClientUpdateRate1"};
    const std::pair<char, char> swaps[] = {{'a', 'A'}, {'z', 'Z'}, {'m', 'M'}, {'@', '`'}, {'[', '{'},
                                           {'^', '~'}, {'1', '!'}, {'\xc1', '\xe1'}, {'\xda', '\xfa'}};
    for (const std::string& stem : stems) {
        // The character goes into each position, the end included. With these stems the stored
        // names have 1, 2, 4, 9, 17 and 25 characters.
        for (std::size_t at = 0; at <= stem.size(); ++at) {
            for (const auto& [first, second] : swaps) {
                std::string stored = stem;
                stored.insert(at, 1, first);
                std::string asked = stem;
                asked.insert(at, 1, second);
                SCOPED_TRACE(stored + " / " + asked);
                ConsoleVarIndex index(mem_Alloc, mem_Free);
                ConsoleVar variable = MakeVar(stored);
                ASSERT_TRUE(index.Add(&variable));
                // The shared comparison decides what is right. '@' and '`' differ by the same bit
                // as 'A' and 'a', so an index that just masked that bit would wrongly match them.
                const bool equal = SafeStrEqualNoCase(stored.c_str(), asked.c_str());
                EXPECT_EQ(index.Find(asked.c_str()) == &variable, equal);
                EXPECT_EQ(index.Find(stored.c_str()), &variable);
                EXPECT_EQ(index.Find((stored + "x").c_str()), nullptr);
                // The stored name has at least the inserted character, so substr(1) is valid. For
                // the empty stem it asks for an empty name.
                EXPECT_EQ(index.Find(stored.substr(1).c_str()), nullptr);
            }
        }
    }
}

TEST(ConsoleVarIndex, KeepsFindingEveryNameThroughGrowthAndRemovals) {
    std::vector<std::string> names;
    // 10007 is prime and i stays below it, so the products give 3000 different remainders and no
    // name occurs twice.
    for (int i = 0; i < 3000; ++i) names.push_back("Name" + std::to_string(i * 7919 % 10007));
    std::vector<ConsoleVar> variables;
    variables.reserve(names.size());
    for (const std::string& name : names) variables.push_back(MakeVar(name));

    ConsoleVarIndex index(mem_Alloc, mem_Free);
    for (ConsoleVar& variable : variables) ASSERT_TRUE(index.Add(&variable));
    EXPECT_EQ(index.GetCount(), 3000u);

    // The fixed seed gives the same removals in each run.
    std::mt19937 random(3);
    std::vector<bool> removed(variables.size(), false);
    for (int i = 0; i < 1500; ++i) {
        const std::size_t pick = random() % variables.size();
        // A pick can repeat, so fewer than 1500 variables may be removed. That is why the
        // remaining ones are counted below and not calculated.
        if (removed[pick]) continue;
        index.Remove(&variables[pick]);
        removed[pick] = true;
    }
    std::uint32_t left = 0;
    for (std::size_t i = 0; i < variables.size(); ++i) {
        // Asking in upper case also checks that matching ignores case after growth and removals.
        // The cast is needed because toupper is undefined for negative values other than EOF.
        std::string upper = names[i];
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(index.Find(upper.c_str()), removed[i] ? nullptr : &variables[i]) << names[i];
        left += removed[i] ? 0 : 1;
    }
    EXPECT_EQ(index.GetCount(), left);

    const std::string strangerName = "Name0";
    // It has the same name as variables[0], since 0 * 7919 % 10007 is 0, but a different address.
    // Removal goes by the record and not by its name, so the count stays the same.
    ConsoleVar stranger = MakeVar(strangerName);
    index.Remove(&stranger);  // not listed: nothing changes
    EXPECT_EQ(index.GetCount(), left);
    EXPECT_EQ(index.Find(nullptr), nullptr);
}

}  // namespace
