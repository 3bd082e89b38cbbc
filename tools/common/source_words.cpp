#include "tools/common/source_words.h"

#include <cstdlib>
#include <sstream>

#include "core/console/tokenizer.h"

bool CSourceWords::Split(const std::string& line) {
    words_.clear();
    next_ = 0;
    error_.clear();
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') return false;
    CCommandTokenizer tokenizer(line.c_str());
    if (!tokenizer.Next() || tokenizer.GetArgCount() == 0) return false;
    for (int i = 0; i < tokenizer.GetArgCount(); ++i) words_.emplace_back(tokenizer.GetArg(i));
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
    if (end == word.c_str() || *end) return Fail("'" + word + "' is no number");
    return true;
}

bool CSourceWords::Integer(std::uint32_t& out) {
    std::string word;
    if (!Word(word)) return false;
    char* end = nullptr;
    const unsigned long value = std::strtoul(word.c_str(), &end, 0);
    if (end == word.c_str() || *end || value > 0xFFFFFFFFul) return Fail("'" + word + "' is no whole number");
    out = static_cast<std::uint32_t>(value);
    return true;
}

bool CSourceWords::Vector(QVVector& out) { return Number(out.x) && Number(out.y) && Number(out.z); }

bool source_CompileLines(const std::string& text, CSourceWords& words, const std::function<bool()>& command,
                         std::string& error) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        words.SetLine(number);
        if (!words.Split(line)) continue;
        std::string message;
        if (!command()) {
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
