// Tokens of effect text for the front end: identifiers, numbers, strings,
// one-character symbols and directive lines; whitespace and comments go.
#pragma once

#include <cstddef>
#include <string>

namespace gfx::fx {

struct Token {
    enum Kind { End, Identifier, Number, String, Symbol, Directive } kind = End;
    std::string text;  // a string's text without its quotes
    std::size_t begin = 0, end = 0;

    bool Is(char symbol) const { return kind == Symbol && text.size() == 1 && text[0] == symbol; }
};

class Lexer {
public:
    // The text must outlive the lexer.
    explicit Lexer(const std::string& text) : text_(text) {}
    explicit Lexer(std::string&&) = delete;

    Token Next();
    Token Peek();
    std::size_t Position() const { return position_; }
    // The token before the last one read ended with a '.' (a member name).
    bool AfterDot() const { return afterDot_; }

private:
    void SkipSpace();

    const std::string& text_;
    std::size_t position_ = 0;
    bool afterDot_ = false, lastWasDot_ = false;
};

// Letters compared without regard to case.
bool SameWord(const std::string& a, const char* b);

}  // namespace gfx::fx
