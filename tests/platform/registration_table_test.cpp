// The engine executable's registrations against the table of every one it
// must have: its registry listing at start and once the client is up, both
// ways and with versions; and after a normal exit no registry root remains.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "registration_table.h"
#include "support/temp_folder.h"

using namespace std::chrono_literals;
using namespace registration_table;

namespace {

// Holds the executable's registry listing against kRows. ParseListing turns the text the engine
// writes into one Section per stage, and CompareWithTable walks first that section and then the
// table, so an extra registration fails as well as a missing one. One test needs no engine and
// checks that the table agrees with itself. The other starts a headless engine, waits for the
// client section, ends the process with SIGTERM and only then parses the file, because the exit
// section is part of what it checks.
struct ListedName {
    std::uint32_t version = 0;
    std::string current;
    std::uint32_t implementations = 0;
    std::uint32_t holders = 0;
    bool holdersHoldCurrent = false;
};

using Section = std::map<std::string, ListedName>;

// Empty fields between two tabs are kept, but nothing follows a trailing tab: "a\tb\t" gives two
// fields. An empty line gives none.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) fields.push_back(field);
    return fields;
}

// The sections of a listing by stage; the exit section keeps its one line
// under the name "root".
std::map<std::string, Section> ParseListing(const std::string& text) {
    std::map<std::string, Section> sections;
    // Null until the first header, so lines before it are skipped. The pointer stays good while
    // sections are added, since std::map does not move its elements.
    Section* section = nullptr;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // "[start]" opens the section "start"; a bare "[]" is too short to be a header.
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            section = &sections[line.substr(1, line.size() - 2)];
            continue;
        }
        const std::vector<std::string> fields = SplitTabs(line);
        if (!section || fields.empty()) continue;
        // Makes the entry before the field count is checked. A name first seen on a line of
        // another length keeps holdersHoldCurrent false, which CompareWithTable reports.
        ListedName& listed = (*section)[fields[0]];
        if (fields.size() == 2) {
            listed.current = fields[1];
            continue;
        }
        if (fields.size() != 6) continue;
        listed.version = static_cast<std::uint32_t>(std::stoul(fields[1]));
        listed.current = fields[2];
        // Implementations are counted by their separators: "-" is 0, one name is 1, "a,b" is 2.
        listed.implementations = fields[3] == "-" ? 0 : 1 + static_cast<std::uint32_t>(std::count(
                                                                fields[3].begin(), fields[3].end(), ','));
        listed.holders = static_cast<std::uint32_t>(std::stoul(fields[4]));
        listed.holdersHoldCurrent = fields[5] == "yes";
    }
    return sections;
}

// A Start row is due at both stages, a ClientUp row only at the second, and a row that still
// awaits work at neither.
bool Expected(const Row& row, From stage) { return row.awaits == kBuilt && (row.from == From::Start || stage == From::ClientUp); }

const char* KindText(Kind kind) { return kind == Kind::Implementation ? "implementation" : "holder"; }

// Both ways: every listed name and kind has a built row that is due at this
// stage, with the listed version; every such row is listed.
void CompareWithTable(const Section& section, From stage) {
    for (const auto& [name, listed] : section) {
        SCOPED_TRACE(name);
        // Checked for names without holders too, so the listing has to say "yes" for them as well.
        EXPECT_TRUE(listed.holdersHoldCurrent) << "a holder does not hold the current implementation";
        for (const Kind kind : {Kind::Implementation, Kind::Holder}) {
            const std::uint32_t count = kind == Kind::Implementation ? listed.implementations : listed.holders;
            // A name registered as one kind only needs no row for the other kind.
            if (count == 0) continue;
            const Row* match = nullptr;
            for (const Row& row : kRows) {
                if (name == row.name && row.kind == kind) match = &row;
            }
            if (!match) {
                ADD_FAILURE() << "registered " << KindText(kind) << " missing from the table";
            } else if (match->awaits != kBuilt) {
                ADD_FAILURE() << KindText(kind) << " registered while its row awaits " << match->awaits;
            } else if (!Expected(*match, stage)) {
                ADD_FAILURE() << KindText(kind) << " registered before the client is up";
            } else {
                // Versions are compared only in this direction; the loop over the table below
                // checks presence alone.
                EXPECT_EQ(listed.version, match->version) << KindText(kind);
            }
        }
    }
    for (const Row& row : kRows) {
        if (!Expected(row, stage)) continue;
        SCOPED_TRACE(row.name);
        const auto found = section.find(row.name);
        if (found == section.end()) {
            ADD_FAILURE() << "row not registered: " << KindText(row.kind);
            continue;
        }
        const std::uint32_t count =
            row.kind == Kind::Implementation ? found->second.implementations : found->second.holders;
        // The name can be listed with the other kind only, so finding it is not enough.
        EXPECT_GT(count, 0u) << "row not registered: " << KindText(row.kind);
    }
}

TEST(RegistrationTable, RowsOfOneNameAgreeOnTheVersionAndAreNotRepeated) {
    std::map<std::string, std::uint32_t> versions;
    std::set<std::pair<std::string, Kind>> seen;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        // emplace keeps the version of the first row with this name, and later rows are measured
        // against that one.
        const auto [at, added] = versions.emplace(row.name, row.version);
        EXPECT_EQ(at->second, row.version);
        EXPECT_TRUE(seen.emplace(row.name, row.kind).second) << "repeated " << KindText(row.kind) << " row";
    }
}

TEST(RegistrationTable, MatchesTheEngineBothWaysAndNoRootRemainsAtExit) {
    TempFolder folder;
    ASSERT_TRUE(folder.Valid());
    ChildProcess::Options options = HeadlessEngineOptions(folder.Disk(), "engine.err");
    const std::string listingFile = folder.Disk("registry.txt");
    options.env["QV_REGISTRY_LIST"] = listingFile;
    ChildProcess engine;
    ASSERT_TRUE(engine.Start(options));
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Only the header is looked for here; the rows come from a fresh read after the exit. If the
    // time runs out, the check for the "client" section below fails and prints the listing.
    while (ReadDiskText(listingFile).find("[client]") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        ASSERT_TRUE(engine.Running()) << ReadDiskText(folder.Disk("engine.err"));
        std::this_thread::sleep_for(5ms);
    }
    engine.Signal(SIGTERM);
    ASSERT_TRUE(engine.Wait(20s));
    ASSERT_EQ(engine.ExitCode(), 0) << ReadDiskText(folder.Disk("engine.err"));

    const std::string text = ReadDiskText(listingFile);
    const std::map<std::string, Section> sections = ParseListing(text);
    ASSERT_EQ(sections.count("start"), 1u) << text;
    ASSERT_EQ(sections.count("client"), 1u) << text;
    {
        SCOPED_TRACE("at start");
        CompareWithTable(sections.at("start"), From::Start);
    }
    {
        SCOPED_TRACE("once the client is up");
        CompareWithTable(sections.at("client"), From::ClientUp);
    }
    ASSERT_EQ(sections.count("exit"), 1u) << text;
    // The exit line has two fields, so its second one was stored in current.
    EXPECT_EQ(sections.at("exit").at("root").current, "none");
}

}  // namespace
