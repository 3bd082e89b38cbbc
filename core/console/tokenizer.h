// The console line tokenizer. Every console text (typed lines, configuration
// files, command-line settings, game strings) and several other formats in
// console syntax (model key strings, object properties, network queries) are
// split by these rules, so they are a shared format, not a console detail:
//   - only the blank separates words; "%" takes the next character literally;
//   - ';', codes 1-31 and 127 end the command, even inside quotes or groups;
//   - a double quote opens a word at depth 0 and closes it at any other depth;
//   - '(' opens a group at depth 0 and nests deeper; ')' closes it at depth 1;
//   - a word keeps its first 96 characters;
//   - an empty word ("" or ()) ends the whole text; a '%', '"' or '(' that
//     the text ends right after is no word at all;
//   - a command has at most 64 words; the rest of the text after the 64th is
//     dropped.
// Parsing allocates nothing: the words of the current command live in the
// tokenizer's own store.
#pragma once

#include <cstddef>
#include <cstdint>

template <typename Char>
class CCommandTokenizerT {
public:
    static constexpr int kMaxArgs = 64;
    static constexpr std::size_t kStoreChars = 6144;
    static constexpr std::size_t kMaxWordChars = 96;

    CCommandTokenizerT() = default;
    explicit CCommandTokenizerT(const Char* text) { Reset(text); }
    CCommandTokenizerT(const CCommandTokenizerT&) = delete;
    CCommandTokenizerT& operator=(const CCommandTokenizerT&) = delete;

    // Starts over on a new text; a null text has no commands.
    void Reset(const Char* text);

    // Parses the next command into the argument vector; false once the text
    // is finished. An empty command (two separators in a row, a trailing
    // separator, an empty text) gives 0 words.
    bool Next();

    int GetArgCount() const { return argc_; }
    // Null when the index is not below the count.
    Char* GetArg(int index) const { return (index >= 0 && index < argc_) ? argv_[index] : nullptr; }
    Char** GetArgv() { return argv_; }
    // The text still to parse; null once the text is finished.
    const Char* GetCursor() const { return cursor_; }

    // True when the last command was ended by a closed empty word ("" or (),
    // which also ended the text); the console reads `name ""` as setting an
    // empty value.
    bool EndedByEmptyWord() const { return endedByEmptyWord_; }
    // Words of the last command that did not fit the store and were dropped
    // (with every word after them).
    int GetDroppedWordCount() const { return dropped_; }

private:
    Char* argv_[kMaxArgs] = {};
    int argc_ = 0;
    const Char* cursor_ = nullptr;
    Char store_[kStoreChars];
    bool endedByEmptyWord_ = false;
    int dropped_ = 0;
};

using CCommandTokenizer = CCommandTokenizerT<char>;
using CCommandTokenizerW = CCommandTokenizerT<char16_t>;

extern template class CCommandTokenizerT<char>;
extern template class CCommandTokenizerT<char16_t>;

// True for the characters that end a command: ';', codes 1-31 and 127.
constexpr bool con_IsCommandSeparator(std::uint32_t c) { return c == ';' || (c >= 1 && c <= 31) || c == 127; }

// The tokenizer's escape: writes the text with '%' before every character
// that would otherwise end, split or regroup a word ('"', '%', ';', '(',
// ')', codes 1-31 and 127), so that inside a quoted word or a group it reads
// back exactly. Blanks are left alone (they are literal inside quotes and
// groups). Returns the length written, or -1 when the result does not fit in
// size bytes (the buffer then holds an empty text).
int con_EscapeWord(const char* text, char* out, std::size_t size);
