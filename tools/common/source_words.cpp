/*
 * Turns a text source into commands, line by line. source_CompileLines has Split load a line's
 * words into the shared CSourceWords, then runs the command, which takes them in order through the
 * typed readers. Faults travel through Error(), which each Split clears.
 */
#include "tools/common/source_words.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "core/console/tokenizer.h"

// True means only that the line has words; a fault may still be recorded, so check Error() before
// using them.
bool CSourceWords::Split(const std::string& line) {
    words_.clear();
    next_ = 0;
    error_.clear();
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') return false;
    CCommandTokenizer tokenizer(line.c_str());
    if (!tokenizer.Next() || tokenizer.GetArgCount() == 0) return false;
    for (int i = 0; i < tokenizer.GetArgCount(); ++i) words_.emplace_back(tokenizer.GetArg(i));
    // The console's rules cut long words, drop words past the 64th and end
    // a command at ';' or a control character; a source must not lose them
    // unseen.
    const char* const rest = tokenizer.GetCursor();
    // Only spaces may follow the point where the tokenizer stopped; anything else would be text
    // silently left out.
    if (rest && rest[std::strspn(rest, " ")] != '\0') {
        Fail("a ';' or a control character (a tab?) cuts the line short");
    } else if (tokenizer.GetDroppedWordCount() > 0 || tokenizer.GetArgCount() == CCommandTokenizer::kMaxArgs) {
        Fail("a line has at most 63 words");
    } else {
        for (const std::string& word : words_) {
            if (word.size() >= CCommandTokenizer::kMaxWordChars) {
                Fail("a word has at most 95 characters");
                break;
            }
        }
    }
    return true;
}

bool CSourceWords::Word(std::string& out) {
    if (!More()) return Fail("a word is missing");
    out = words_[next_++];
    return true;
}

bool CSourceWords::Number(float& out) {
    std::string word;
    if (!Word(word)) return false;
    char* end = nullptr;
    out = std::strtof(word.c_str(), &end);
    // The whole word must be consumed: "1.5x" fails at the 'x', and an empty quoted word fails
    // because nothing was read. The word counts as taken either way.
    if (end == word.c_str() || *end) return Fail("'" + word + "' is no number");
    return true;
}

bool CSourceWords::Integer(std::uint32_t& out) {
    std::string word;
    if (!Word(word)) return false;
    char* end = nullptr;
    // Base 0 lets the prefix choose the base: "0x10" is 16, "010" is 8 and "10" is 10.
    const unsigned long value = std::strtoul(word.c_str(), &end, 0);
    if (end == word.c_str() || *end || value > 0xFFFFFFFFul) return Fail("'" + word + "' is no whole number");
    out = static_cast<std::uint32_t>(value);
    return true;
}

// Stops at the first bad component, leaving the earlier ones already stored in out.
bool CSourceWords::Vector(QVVector& out) { return Number(out.x) && Number(out.y) && Number(out.z); }

// The command must read from this same words object. Work done by commands before the failing line
// is not undone.
bool source_CompileLines(const std::string& text, CSourceWords& words, const std::function<bool()>& command,
                         std::string& error) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        // Blank and comment lines count too, so the reported number matches a text editor's.
        ++number;
        words.SetLine(number);
        if (!words.Split(line)) continue;
        std::string message;
        if (!words.Error().empty()) {
            message = words.Error();
        } else if (!command()) {
            message = words.Error();
        } else if (words.More()) {
            message = "'" + words.Peek() + "' is one word too many";
        } else {
            continue;
        }
        error = "line " + std::to_string(number) + ": " + message;
        return false;
    }
    return true;
}
