#include "core/console/tokenizer.h"

namespace {

enum class ScanResult {
    Word,            // a word was read (it may have been ended by a separator, seen again next time)
    CommandEnd,      // a separator with no word before it; consumed
    TextEnd,         // nothing but blanks up to the end of the text
    EmptyWord,       // a closed empty word ("" or ()): the rest of the text is dropped
};

template <typename Char>
constexpr std::uint32_t Code(Char c) {
    if constexpr (sizeof(Char) == 1) {
        return static_cast<unsigned char>(c);
    } else {
        return static_cast<std::uint32_t>(c);
    }
}

// Reads one word from *text into out (room for kMaxWordChars characters; not
// terminated here) and moves *text past what was consumed.
template <typename Char>
ScanResult ScanWord(const Char** text, Char* out, std::size_t* length) {
    constexpr std::size_t kMax = CCommandTokenizerT<Char>::kMaxWordChars;
    const Char* p = *text;
    while (*p == Char(' ')) ++p;
    if (*p == 0) {
        *text = p;
        return ScanResult::TextEnd;
    }

    std::size_t used = 0;
    std::size_t seen = 0;  // characters of the word, kept or not
    auto keep = [&](Char c) {
        if (used < kMax) out[used++] = c;
        ++seen;
    };

    int depth = 0;
    bool closed = false;  // ended by its closing quote or bracket
    for (;;) {
        const std::uint32_t c = Code(*p);
        if (c == 0) break;
        if (c == '%') {
            ++p;
            // A '%' with nothing after it escapes nothing.
            if (*p == 0) break;
            keep(*p++);
            continue;
        }
        if (con_IsCommandSeparator(c)) {
            if (seen > 0) break;  // the separator is seen again by the next call
            *text = p + 1;
            *length = 0;
            return ScanResult::CommandEnd;
        }
        if (c == ' ') {
            ++p;
            if (depth == 0) break;
            keep(Char(' '));
            continue;
        }
        if (c == '"') {
            ++p;
            if (depth == 0) {
                depth = 1;
                continue;
            }
            closed = true;
            break;
        }
        if (c == '(') {
            ++p;
            if (depth == 0) {
                depth = 1;
                continue;
            }
            ++depth;
            keep(Char('('));
            continue;
        }
        if (c == ')') {
            ++p;
            if (depth == 1) {
                closed = true;
                break;
            }
            --depth;
            keep(Char(')'));
            continue;
        }
        keep(*p++);
    }
    *text = p;
    *length = used;
    if (seen > 0) return ScanResult::Word;
    // Only a word written empty on purpose is one; a lone '%', '"' or '('
    // at the end of the text is a typing slip and ends the text with nothing
    // more, so that "Name %" cannot wipe a setting.
    return closed ? ScanResult::EmptyWord : ScanResult::TextEnd;
}

}  // namespace

template <typename Char>
void CCommandTokenizerT<Char>::Reset(const Char* text) {
    cursor_ = text;
    argc_ = 0;
    endedByEmptyWord_ = false;
    dropped_ = 0;
}

template <typename Char>
bool CCommandTokenizerT<Char>::Next() {
    argc_ = 0;
    endedByEmptyWord_ = false;
    dropped_ = 0;
    if (!cursor_) return false;

    Char word[kMaxWordChars];
    std::size_t storeUsed = 0;
    int taken = 0;  // words read, stored or dropped
    const Char* p = cursor_;
    for (;;) {
        std::size_t length = 0;
        switch (ScanWord(&p, word, &length)) {
            case ScanResult::CommandEnd:
                cursor_ = p;
                return true;
            case ScanResult::TextEnd:
                cursor_ = nullptr;
                return true;
            case ScanResult::EmptyWord:
                endedByEmptyWord_ = true;
                cursor_ = nullptr;
                return true;
            case ScanResult::Word:
                break;
        }
        // Words share the store; once one does not fit the command is cut
        // there, so the kept words are always the first ones.
        if (dropped_ == 0 && storeUsed + length + 1 <= kStoreChars) {
            Char* stored = store_ + storeUsed;
            for (std::size_t i = 0; i < length; ++i) stored[i] = word[i];
            stored[length] = 0;
            storeUsed += length + 1;
            argv_[argc_++] = stored;
        } else {
            ++dropped_;
        }
        if (++taken == kMaxArgs) {
            cursor_ = nullptr;
            return true;
        }
    }
}

template class CCommandTokenizerT<char>;
template class CCommandTokenizerT<char16_t>;

int con_EscapeWord(const char* text, char* out, std::size_t size) {
    if (!out || size == 0) return -1;
    std::size_t used = 0;
    for (const char* p = text ? text : ""; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        const bool escape = c == '"' || c == '%' || c == '(' || c == ')' || con_IsCommandSeparator(c);
        if (used + (escape ? 2 : 1) >= size) {
            out[0] = 0;
            return -1;
        }
        if (escape) out[used++] = '%';
        out[used++] = *p;
    }
    out[used] = 0;
    return static_cast<int>(used);
}
