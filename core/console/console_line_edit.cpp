/*
 * Edits one line of text in a fixed buffer. HandleKey turns each key into a cursor move, an erase
 * or an insert, and the helpers keep the shared state in step: 0 <= cursor_ <= length_ <= 255,
 * with a terminator at text_[length_]. The word functions read that terminator as a separator,
 * which gives the last word its end.
 */
#include "core/console/console_line_edit.h"

#include <cstring>

#include "qv_key_codes.h"

namespace {

// Words end at these; so does the end of the text.
bool IsWordSeparator(char c) { return c == ' ' || c == '.' || c == '(' || c == ')' || c == '"' || c == 0; }

}  // namespace

// The list has to match the cases of HandleKey, or a key that edits would be reported as one that
// inserts.
bool CConsoleLineEdit::IsEditingKey(std::uint32_t key) {
    switch (key) {
        case QV_KEY_BACKSPACE:
        case QV_KEY_ESCAPE:
        case QV_KEY_END:
        case QV_KEY_HOME:
        case QV_KEY_LEFT:
        case QV_KEY_RIGHT:
        case QV_KEY_DELETE: return true;
        default: return false;
    }
}

bool CConsoleLineEdit::IsSeparatorAt(std::int32_t index) const { return IsWordSeparator(text_[index]); }

void CConsoleLineEdit::SetCursor(std::int32_t cursor) {
    cursor_ = cursor < 0 ? 0 : (cursor > length_ ? length_ : cursor);
}

void CConsoleLineEdit::Clear() {
    length_ = 0;
    cursor_ = 0;
    text_[0] = 0;
}

void CConsoleLineEdit::SetText(const char* text) {
    std::size_t length = text ? std::strlen(text) : 0;
    if (length > static_cast<std::size_t>(kConsoleEditChars)) length = kConsoleEditChars;
    if (length) std::memmove(text_, text, length);
    text_[length] = 0;
    length_ = static_cast<std::int32_t>(length);
    cursor_ = length_;
}

void CConsoleLineEdit::EraseAt(std::int32_t index) {
    if (index < 0 || index >= length_) return;
    // The length_ - index bytes include the terminator: erasing index 1 of "abc" moves 2 bytes and
    // leaves "ac". Moving the cursor is left to the caller.
    std::memmove(text_ + index, text_ + index + 1, static_cast<std::size_t>(length_ - index));
    --length_;
}

void CConsoleLineEdit::Insert(char character) {
    if (cursor_ >= kConsoleEditChars) return;
    // With 255 characters and the cursor at 254, the last character goes, the terminator moves to
    // 255 and the new character lands at 254, so the length is 255 again.
    if (length_ >= kConsoleEditChars) {
        length_ = kConsoleEditChars - 1;
        text_[length_] = 0;
    }
    std::memmove(text_ + cursor_ + 1, text_ + cursor_, static_cast<std::size_t>(length_ - cursor_ + 1));
    text_[cursor_] = character;
    ++length_;
    ++cursor_;
}

// In "foo bar", going back from 7 stops at 4. Going forward from 0, the first two loops reach the
// space at 3 and the third steps off it to 4.
void CConsoleLineEdit::MoveWord(std::int32_t direction) {
    const std::int32_t d = direction < 0 ? -1 : 1;
    auto inRange = [&] { return cursor_ + d >= 0 && cursor_ + d <= length_; };
    // Backward: over separators, then over the word. Forward: over the
    // rest of the word, then over separators. Then off any separator the
    // cursor stands on.
    while (inRange() && IsSeparatorAt(cursor_ + d) == (d < 0)) cursor_ += d;
    while (inRange() && IsSeparatorAt(cursor_ + d) != (d < 0)) cursor_ += d;
    while (inRange() && IsSeparatorAt(cursor_)) cursor_ += d;
}

void CConsoleLineEdit::DeleteWord(std::int32_t direction) {
    // Going back, the cursor follows each erased character; going forward it stays and the text
    // slides up to it. In "foo bar", back from 7 leaves "foo " and forward from 0 leaves "bar".
    const std::int32_t d = direction < 0 ? -1 : 0;
    // The end is excluded here, unlike in MoveWord: EraseAt ignores the terminator, so the forward
    // loop would never finish on it.
    auto inRange = [&] { return cursor_ + d >= 0 && cursor_ + d < length_; };
    auto step = [&] {
        EraseAt(cursor_ + d);
        cursor_ += d;
    };
    while (inRange() && IsSeparatorAt(cursor_ + d) == (d < 0)) step();
    while (inRange() && IsSeparatorAt(cursor_ + d) != (d < 0)) step();
}

void CConsoleLineEdit::HandleKey(std::uint32_t key, bool ctrl, char character) {
    switch (key) {
        case QV_KEY_BACKSPACE:
            if (ctrl) {
                DeleteWord(-1);
            } else if (cursor_ > 0) {
                EraseAt(cursor_ - 1);
                --cursor_;
            }
            return;
        case QV_KEY_ESCAPE: Clear(); return;
        case QV_KEY_END:
            if (ctrl) {
                length_ = cursor_;
                text_[length_] = 0;
            } else {
                cursor_ = length_;
            }
            return;
        case QV_KEY_HOME: cursor_ = 0; return;
        case QV_KEY_LEFT:
            if (ctrl) {
                MoveWord(-1);
            } else if (cursor_ > 0) {
                --cursor_;
            }
            return;
        case QV_KEY_RIGHT:
            if (ctrl) {
                MoveWord(+1);
            } else if (cursor_ < length_) {
                ++cursor_;
            }
            return;
        case QV_KEY_DELETE:
            if (ctrl) {
                DeleteWord(0);
            } else {
                EraseAt(cursor_);
            }
            return;
        default:
            if (character) Insert(character);
            return;
    }
}
