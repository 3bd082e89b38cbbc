// Whole engine processes of the sample game, headless: one in a folder of
// its own with its command script, and the report it wrote when it ended.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "support/disk_bytes.h"
#include "support/temp_folder.h"

namespace game_test {

using namespace std::chrono_literals;

// Starts an engine as a child process and turns the text report it leaves into values a test can
// compare. Start writes the script and launches, Ended waits, and GetReport reads the file anew on
// each call and parses it line by line. The first word of a line picks the field it fills, and
// object lines belong to the mark line before them. The plain structs hold the parsed result.
struct Vec {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};
struct Seen {
    std::uint32_t type = 0;
    Vec position;
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};
struct Mark {
    Vec own;
    std::vector<Seen> objects;
};
struct Report {
    std::map<std::string, Mark> marks;
    // Mark names in the order they came, repeats included; the map sorts them and holds each name
    // once.
    std::vector<std::string> order;
    std::optional<std::uint32_t> count;
    std::uint32_t framesDrawn = 0;
    std::vector<std::string> errors;
    std::vector<std::string> worlds;
    std::vector<std::string> downloads;
};

// Lines with an unknown first word are skipped. An empty text gives an empty report, with the
// count unset and not zero.
inline Report ReadReport(const std::string& text) {
    Report report;
    std::istringstream lines(text);
    std::string line;
    // Points into the map; inserting into a std::map moves no element, so it stays valid as marks
    // are added.
    Mark* last = nullptr;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "mark") {
            std::string name;
            Mark mark;
            words >> name >> mark.own.x >> mark.own.y >> mark.own.z;
            report.order.push_back(name);
            // A repeated name replaces the earlier mark and its objects, while the order list
            // keeps both entries.
            last = &(report.marks[name] = mark);
        } else if (kind == "object" && last) {
            // An object line before the first mark never gets here, since there is no mark to hold
            // it.
            Seen seen;
            words >> seen.type >> seen.position.x >> seen.position.y >> seen.position.z >> seen.rotation[0] >>
                seen.rotation[1] >> seen.rotation[2] >> seen.rotation[3];
            last->objects.push_back(seen);
        } else if (kind == "count") {
            std::uint32_t count = 0;
            words >> count;
            report.count = count;
        } else if (kind == "frames") {
            words >> report.framesDrawn;
        } else if (kind == "world") {
            // Skips the word and its space, six characters, and keeps the rest whole, so text with
            // spaces survives.
            report.worlds.push_back(line.substr(6));
        } else if (kind == "download") {
            report.downloads.push_back(line.substr(9));
        } else if (kind == "error") {
            report.errors.push_back(line.substr(6));
        }
    }
    return report;
}

inline std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// One engine in a folder of its own (working, runtime and data folder), its
// script a user file, its report read back when it ended.
class GameProcess {
public:
    // Made up front: Start puts the script in it and the report is read back from it.
    GameProcess() { folder_.MakeFolder("data"); }
    bool Start(const std::string& script, std::vector<std::string> args,
               const std::map<std::string, std::string>& env = {}) {
        folder_.WriteFile("data/script.txt", script);
        args.insert(args.end(), {"+GameScript", "script.txt", "+GameReport", "report.txt"});
        ChildProcess::Options options = HeadlessEngineOptions(folder_.Disk(), "engine.err", args);
        // Set last, so a variable of the caller's replaces a default of the same name.
        for (const auto& [name, value] : env) options.env[name] = value;
        return engine_.Start(options);
    }
    // Bounded: an engine that does not end is killed with the test.
    bool Ended(std::chrono::milliseconds timeout = 60s) { return engine_.Wait(timeout); }
    int ExitCode() const { return engine_.ExitCode(); }
    std::string ReportText() const { return ReadDiskText(folder_.Disk("data/report.txt")); }
    Report GetReport() const { return ReadReport(ReportText()); }
    std::string Errors() const { return ReadDiskText(folder_.Disk("engine.err")); }
    std::filesystem::path Folder() const { return folder_.Disk(); }

private:
    TempFolder folder_;
    ChildProcess engine_;
};

}  // namespace game_test
