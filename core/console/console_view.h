// The client's console window: the output lines of the console output
// (core/console/console_print.h), a one-line editor for typed commands, the
// history of submitted lines, completion over console names, scrolling, and
// the font metrics and screen rectangle a console display needs. The engine
// keeps all of it; the game draws it (it sees every line through its
// OnConsolePrint).
//
// Main thread only; printing goes through the console output, which may run
// on any thread.
#pragma once

#include <cstdint>

#include "core/console/console_line_edit.h"
#include "core/console/console_names.h"
#include "core/console/console_ring.h"
#include "core/render_services/render_services.h"

// Receives each submitted line.
using ConsoleLineCallback = void (*)(const char* line);

// Browse modes: what Tab, Up and Down continue.
inline constexpr std::uint32_t kConsoleBrowseNone = 0;
inline constexpr std::uint32_t kConsoleBrowseCompletion = 1;
inline constexpr std::uint32_t kConsoleBrowseHistory = 2;

inline constexpr std::uint32_t kConsoleEchoColour = 0xFFB4B4FFu;
inline constexpr std::uint32_t kConsoleMinFontSize = 8;
inline constexpr std::uint32_t kConsoleMaxFontSize = 24;
inline constexpr std::uint32_t kConsoleDefaultFontSize = 9;
inline constexpr std::size_t kConsoleTypefaceChars = 63;
inline constexpr std::uint32_t kConsoleGlyphWidths = 127;
inline constexpr std::int32_t kConsoleDefaultHistory = 20;
inline constexpr std::int32_t kConsoleMinHistory = 5;
inline constexpr std::int32_t kConsoleMinBufferLines = 10;
// The characters the console font is made of, in this order ('%' twice).
inline constexpr char kConsoleFontCharacters[] =
    " abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890'\"!@#$%^&*()-_=+/?\\%|`~,.<>[]{};:";
static_assert(sizeof(kConsoleFontCharacters) - 1 == 96);

struct ConsoleRectF {
    float left;
    float top;
    float right;
    float bottom;
};

struct ConsolePixelRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

class CConsoleView {
public:
    CConsoleView() = default;
    CConsoleView(const CConsoleView&) = delete;
    CConsoleView& operator=(const CConsoleView&) = delete;

    // Closes first when open (keeping lines and history), makes the font
    // (false, and closed, when there is none), stores the callback, scrolls
    // to the newest line, gives the output 200 lines when it has none, the
    // history 20 entries when it has no room, takes the name source when
    // given and applies the settings.
    bool Open(ConsoleLineCallback callback, IConsoleNameIterator* nameSource);
    // With freeAll the output lines and the history go too. The font is
    // released; callback and editor owner are cleared.
    void Close(bool freeAll);
    bool IsOpen() const { return open_ != 0; }

    // "ConsoleBufferLen" (at least 10) output lines, "ConsoleHistoryLen" (at
    // least 5) history entries, and the "ConsoleLeft", "ConsoleTop",
    // "ConsoleRight" and "ConsoleBottom" rectangle.
    void ApplySettings();
    void SetLineCount(std::int32_t count);
    // Each value clamped to 0..1; the visible line count becomes the pixel
    // height over the line height, less 2, and never below 0.
    void SetRect(float left, float top, float right, float bottom);
    // The fractions times the screen size, rounded; 0 without a device.
    ConsolePixelRect GetPixelRect() const;

    // Each stores its value and, while open, makes the font again. The
    // typeface keeps 63 characters; the size is clamped to 8..24.
    bool SetFont(const char* typeface);
    bool SetFontSize(std::int32_t size);

    // The view's print: the console output's.
    void Print(std::uint32_t colour, std::int32_t level, const char* text);

    // Tab completes (Ctrl lists), Enter submits, Page Up and Down scroll a
    // page (Ctrl: to the ends), Up and Down walk the history (Ctrl: scroll
    // one line); every other key edits the line. Nothing while closed.
    void HandleKey(std::uint32_t key);
    // The offset moves by n lines, between 0 and line count - visible + 1.
    void Scroll(std::int32_t n);

    // Null gives back the walk without names.
    void SetNameSource(IConsoleNameIterator* source);

    const CConsoleLineEdit& GetEdit() const { return edit_; }
    CConsoleLineEdit& GetEdit() { return edit_; }
    CConsoleRing& GetHistory() { return history_; }
    std::uint32_t GetBrowseMode() const { return browseMode_; }
    std::int32_t GetScroll() const { return scroll_; }
    std::int32_t GetVisibleLines() const { return visibleLines_; }
    std::int32_t GetLineCount() const;
    const ConsoleRectF& GetRect() const { return rect_; }
    const char* GetTypeface() const { return typeface_; }
    std::uint32_t GetFontSize() const { return fontSize_; }
    std::uint16_t GetLineHeight() const { return lineHeight_; }
    std::uint16_t GetGlyphWidth(char c) const;
    RenderGlyphText* GetFont() const { return font_; }
    std::uint32_t GetEchoColour() const { return echoColour_; }

private:
    bool CreateFont();
    void ReleaseFont();
    // While open: the font anew, and the page for its line height.
    bool RemakeFont();

    using FindFn = bool (IConsoleNameIterator::*)(const char* prefix);
    // A walk over names by the typed prefix: started with start, continued
    // with next from the saved line, and ended past the last match.
    void Browse(std::uint32_t mode, IConsoleNameIterator& names, FindFn start, FindFn next);
    void Submit();
    void WalkHistory(bool back);
    void Complete();
    void ListCompletions();

    char savedLine_[kConsoleLineChars + 1] = {};
    std::uint8_t open_ = 0;
    std::uint32_t browseMode_ = kConsoleBrowseNone;
    CConsoleLineEdit edit_;
    std::uint32_t echoColour_ = kConsoleEchoColour;
    ConsoleRectF rect_{0.0f, 0.0f, 0.0f, 0.0f};
    char typeface_[kConsoleTypefaceChars + 1] = "Terminal";
    std::uint32_t fontSize_ = kConsoleDefaultFontSize;
    std::uint16_t lineHeight_ = 1;
    std::uint16_t glyphWidths_[kConsoleGlyphWidths] = {};
    std::int32_t visibleLines_ = 0;
    std::int32_t scroll_ = 0;
    CConsoleRing history_;
    ConsoleLineCallback lineCallback_ = nullptr;
    IConsoleNameIterator noNames_;
    IConsoleNameIterator* nameSource_ = &noNames_;
    RenderGlyphText* font_ = nullptr;
};

// The process's console window, made on first use and kept until exit (the
// renderer is gone by then: a font still held is left to it).
CConsoleView& con_GetView();

// Open with no new name source (the second argument is not used); false
// when the font cannot be made.
bool con_OpenView(ConsoleLineCallback callback, void* unused);
void con_CloseView(bool freeAll);
// The key goes to the view only while the console is enabled.
void con_HandleKey(std::uint32_t key);
