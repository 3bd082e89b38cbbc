// The text sources of the content compilers: one command per line, its words
// split by the engine's console tokenizer (quote a word with blanks), '#'
// starting a comment line. CSourceWords reads one line's words; every reader
// fails with a message that says what was wrong.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qv_math_vector.h"

class CSourceWords {
public:
    // Splits the line; false for a blank or comment line. A line that the
    // tokenizer would cut short leaves its fault in Error().
    bool Split(const std::string& line);

    bool Word(std::string& out);
    bool Number(float& out);
    bool Integer(std::uint32_t& out);
    bool Vector(QVVector& out);
    bool More() const { return next_ < words_.size(); }
    // The next word without taking it (empty at the end).
    std::string Peek() const { return More() ? words_[next_] : std::string(); }

    bool Fail(const std::string& message) {
        error_ = message;
        return false;
    }
    const std::string& Error() const { return error_; }
    // The number of the line being read (from 1), for faults found only
    // once the whole source is read.
    int Line() const { return line_; }
    void SetLine(int line) { line_ = line; }

private:
    std::vector<std::string> words_;
    std::size_t next_ = 0;
    std::string error_;
    int line_ = 0;
};

// Runs the command on every line that has words; a command must take all of
// its line's words. False with "line N: message" for the first bad line.
bool source_CompileLines(const std::string& text, CSourceWords& words, const std::function<bool()>& command,
                         std::string& error);
