/*
 * Cuts effect text into tokens one at a time, holding only a position in text it does not own.
 * Next moves past blanks and comments, takes one token and leaves the position just behind it;
 * Peek runs Next and puts the state back. Each token carries its begin and end offsets, so a
 * caller can cut or edit the same range of the text. At the end of the text Next gives an End
 * token however often it is called.
 */
#include "platform/gfx/compiler/fx_lexer.h"

#include <cctype>
#include <cstring>

namespace gfx::fx {

namespace {

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

// The lengths are compared first, so a prefix is no match: "pass" does not equal "passes".
bool SameWord(const std::string& a, const char* b) {
    const std::size_t length = std::strlen(b);
    if (a.size() != length) return false;
    for (std::size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

void Lexer::SkipSpace() {
    while (position_ < text_.size()) {
        const char c = text_[position_];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++position_;
        } else if (c == '/' && position_ + 1 < text_.size() && text_[position_ + 1] == '/') {
            while (position_ < text_.size() && text_[position_] != '\n') ++position_;
        } else if (c == '/' && position_ + 1 < text_.size() && text_[position_ + 1] == '*') {
            const std::size_t close = text_.find("*/", position_ + 2);
            position_ = close == std::string::npos ? text_.size() : close + 2;
        } else {
            break;
        }
    }
}

Token Lexer::Next() {
    SkipSpace();
    afterDot_ = lastWasDot_;
    Token token;
    token.begin = position_;
    if (position_ >= text_.size()) {
        token.end = position_;
        lastWasDot_ = false;
        return token;
    }
    const char c = text_[position_];
    // Scans back over blanks so that an indented # still counts as the first character of its
    // line; elsewhere # is an ordinary symbol.
    std::size_t lineStart = position_;
    while (lineStart > 0 && (text_[lineStart - 1] == ' ' || text_[lineStart - 1] == '\t')) --lineStart;
    if (c == '#' && (lineStart == 0 || text_[lineStart - 1] == '\n')) {
        // A directive runs to the end of its line, continued lines included.
        while (position_ < text_.size() && text_[position_] != '\n') {
            if (text_[position_] == '\\' && position_ + 1 < text_.size() && text_[position_ + 1] == '\n') ++position_;
            ++position_;
        }
        token.kind = Token::Directive;
        token.text = text_.substr(token.begin, position_ - token.begin);
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
        while (position_ < text_.size() && IsWordChar(text_[position_])) ++position_;
        token.kind = Token::Identifier;
        token.text = text_.substr(token.begin, position_ - token.begin);
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '.' && position_ + 1 < text_.size() && std::isdigit(static_cast<unsigned char>(text_[position_ + 1])))) {
        const bool hex = c == '0' && position_ + 1 < text_.size() && (text_[position_ + 1] == 'x' || text_[position_ + 1] == 'X');
        while (position_ < text_.size() && (IsWordChar(text_[position_]) || text_[position_] == '.')) {
            const char e = text_[position_++];
            // An exponent's sign belongs to the number, so "1e-3" is one token. In hex, e is a
            // digit, and "0xE+1" stays three tokens.
            if (!hex && (e == 'e' || e == 'E') && position_ < text_.size() && (text_[position_] == '+' || text_[position_] == '-')) {
                ++position_;
            }
        }
        token.kind = Token::Number;
        token.text = text_.substr(token.begin, position_ - token.begin);
    } else if (c == '"') {
        std::size_t end = position_ + 1;
        while (end < text_.size() && text_[end] != '"' && text_[end] != '\n') ++end;
        if (end < text_.size() && text_[end] == '"') {
            token.kind = Token::String;
            token.text = text_.substr(position_ + 1, end - position_ - 1);
            position_ = end + 1;
        } else {
            token.kind = Token::Symbol;
            token.text = "\"";
            ++position_;
        }
    } else {
        token.kind = Token::Symbol;
        token.text = std::string(1, c);
        ++position_;
    }
    token.end = position_;
    lastWasDot_ = token.Is('.');
    return token;
}

// Next changes the dot flags as well as the position, and all three must go back, or AfterDot
// would describe the peeked token rather than the last one read.
Token Lexer::Peek() {
    const std::size_t saved = position_;
    const bool savedAfter = afterDot_, savedLast = lastWasDot_;
    Token token = Next();
    position_ = saved;
    afterDot_ = savedAfter;
    lastWasDot_ = savedLast;
    return token;
}

}  // namespace gfx::fx
