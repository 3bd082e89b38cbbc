/*
 * Turns the text of a command script into a list of steps, stopping at the first line it cannot
 * read. ParseCommandScript cuts the text into lines, Words cuts a line into words, and ReadStep
 * checks them with the small readers above it and fills one step. Errors travel as text, empty
 * meaning success, and are stored with the line number beside the steps already read. Nothing is
 * run here.
 */
#include "game/client/command_script.h"

#include <cmath>
#include <cstdlib>

namespace {

// Runs of spaces and tabs count as one gap, so "walk  forward 10" gives three words and a blank
// line gives none. The words are views into the line and last only as long as its text.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        std::size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
        if (end > at) words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

bool Whole(std::string_view word, std::uint32_t most, std::uint32_t* value) {
    // Nine digits at most keep the sum below from overflowing: 999999999 still fits in 32 bits.
    // Signs are refused as non-digits, and the value is left untouched on failure.
    if (word.empty() || word.size() > 9) return false;
    std::uint32_t result = 0;
    for (const char c : word) {
        if (c < '0' || c > '9') return false;
        result = result * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (result > most) return false;
    *value = result;
    return true;
}

// Takes a turn of up to 3600 degrees either way, fractions included, such as "-22.5".
bool Degrees(std::string_view word, float* value) {
    if (word.empty() || word.size() > 16) return false;
    // strtof needs a terminated string, which a view into the script does not give.
    const std::string text(word);
    char* end = nullptr;
    const float parsed = std::strtof(text.c_str(), &end);
    // The parse must reach the end of the word, so "90x" is refused instead of being read as 90.
    if (end != text.c_str() + text.size() || !std::isfinite(parsed) || std::fabs(parsed) > 3600.0f) return false;
    *value = parsed;
    return true;
}

bool Direction(std::string_view word, std::string_view plus, std::string_view minus, std::int32_t* direction) {
    if (word == plus) {
        *direction = 1;
    } else if (word == minus) {
        *direction = -1;
    } else {
        return false;
    }
    return true;
}

// Letters, digits and underscores only, which keeps out separators such as ';' and quotes.
bool CommandName(std::string_view word) {
    for (const char c : word) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9') && c != '_') return false;
    }
    return !word.empty();
}

// Empty when the line is a step; else why not.
std::string ReadStep(const std::vector<std::string_view>& words, ScriptStep* step) {
    // Needs at least one word; the caller has already skipped blank lines.
    const std::string_view verb = words[0];
    const std::size_t count = words.size();
    auto expect = [&](std::size_t wanted) { return count == wanted; };
    if (verb == "walk" || verb == "strafe") {
        const bool walk = verb == "walk";
        step->kind = walk ? ScriptStepKind::Walk : ScriptStepKind::Strafe;
        // The count is tested first, so the words after it are read only when they exist. The same
        // order holds in the other steps.
        if (!expect(3) || !Direction(words[1], walk ? "forward" : "right", walk ? "back" : "left", &step->direction)) {
            return walk ? "walk takes forward or back and a frame count" : "strafe takes left or right and a frame count";
        }
        if (!Whole(words[2], kScriptMaxFrames, &step->frames) || step->frames == 0) return "a bad frame count";
        return {};
    }
    if (verb == "turn") {
        step->kind = ScriptStepKind::Turn;
        if (!expect(2) || !Degrees(words[1], &step->degrees)) return "turn takes degrees";
        return {};
    }
    if (verb == "jump" || verb == "use" || verb == "quit") {
        step->kind = verb == "jump" ? ScriptStepKind::Jump : verb == "use" ? ScriptStepKind::Use : ScriptStepKind::Quit;
        if (!expect(1)) return std::string(verb) + " takes nothing";
        return {};
    }
    if (verb == "wait") {
        step->kind = ScriptStepKind::Wait;
        if (!expect(2) || !Whole(words[1], kScriptMaxFrames, &step->frames) || step->frames == 0) {
            return "wait takes a frame count";
        }
        return {};
    }
    if (verb == "mark") {
        step->kind = ScriptStepKind::Mark;
        if (!expect(2) || words[1].size() > kScriptMaxMarkName) return "mark takes one name";
        step->name.assign(words[1]);
        return {};
    }
    if (verb == "console") {
        step->kind = ScriptStepKind::Console;
        // A bare command name: nothing the script says can reach its arguments.
        if (!expect(2) || words[1].size() > kScriptMaxCommandName || !CommandName(words[1])) {
            return "console takes one command name";
        }
        step->name.assign(words[1]);
        return {};
    }
    if (verb == "waitfor") {
        step->kind = ScriptStepKind::WaitFor;
        // The object count may be 0, to wait until none are left, but the frame limit may not:
        // "waitfor 3 0 600" passes and "waitfor 3 0 0" is refused.
        if (!expect(4) || !Whole(words[1], 0xFFFF, &step->objectType) || !Whole(words[2], 10000, &step->objectCount) ||
            !Whole(words[3], kScriptMaxFrames, &step->frames) || step->frames == 0) {
            return "waitfor takes an object type, a count and a frame count";
        }
        return {};
    }
    return "unknown step";
}

}  // namespace

CommandScript ParseCommandScript(std::string_view text) {
    CommandScript script;
    std::uint32_t lineNumber = 0;
    std::size_t at = 0;
    // Position text.size() is still a line, the empty one after a final newline: "jump\n" gives a
    // step and then a blank line that is skipped.
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        // Moved on before the line is looked at, so skipping a blank or comment line cannot loop
        // on it. Skipped lines are counted too, which keeps the reported number equal to the line
        // in the file.
        at = end + 1;
        ++lineNumber;
        // Lets files with CRLF line ends read the same as those with LF.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Checked before comments are skipped, so a NUL inside a comment also ends the script.
        if (line.find('\0') != std::string_view::npos) {
            script.badLine = lineNumber;
            script.error = "a NUL character";
            return script;
        }
        const std::vector<std::string_view> words = Words(line);
        if (words.empty() || words[0][0] == '#') continue;
        ScriptStep step;
        step.line = lineNumber;
        std::string error = ReadStep(words, &step);
        // A step that failed may be partly filled; it is dropped here and does not reach the list.
        if (!error.empty()) {
            script.badLine = lineNumber;
            script.error = std::move(error);
            return script;
        }
        script.steps.push_back(std::move(step));
        if (end == text.size()) break;
    }
    return script;
}
