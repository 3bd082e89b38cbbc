// The console's one-line editor: 255 usable characters, a cursor standing
// before text[cursor], and the keys of the console (Windows virtual-key
// codes). Main thread only.
#pragma once

#include <cstdint>

#include "core/console/console_print.h"

class CConsoleView;

inline constexpr std::int32_t kConsoleEditChars = static_cast<std::int32_t>(kConsoleLineChars);

class CConsoleLineEdit {
public:
    // Editing keys; any other key inserts the character it gives, which the
    // caller translated (0 for none).
    void HandleKey(std::uint32_t key, bool ctrl, char character);
    // The keys HandleKey acts on itself, which insert nothing.
    static bool IsEditingKey(std::uint32_t key);

    // Nothing at or past 255; a full line drops its last character first.
    void Insert(char character);
    // The text (255 characters at most) with the cursor at its end.
    void SetText(const char* text);
    void Clear();
    // Moves the cursor a word back (-1) or forward (+1).
    void MoveWord(std::int32_t direction);
    // Deletes the separators left of the cursor and the word before them
    // (-1), or the rest of the word at the cursor and the separators after
    // it (0).
    void DeleteWord(std::int32_t direction);

    const char* GetText() const { return text_; }
    std::int32_t GetLength() const { return length_; }
    std::int32_t GetCursor() const { return cursor_; }
    void SetCursor(std::int32_t cursor);

    CConsoleView* owner = nullptr;

private:
    bool IsSeparatorAt(std::int32_t index) const;
    void EraseAt(std::int32_t index);

    std::int32_t length_ = 0;
    char text_[kConsoleEditChars + 1] = {};
    std::int32_t cursor_ = 0;
};
