/*
 * Sends console text through the hooks and keeps the latest lines for a view. The free functions
 * at the end forward to one shared object; Printf formats into a stack buffer and joins Print,
 * which runs the hooks and StoreText under the output lock. Only SetLineCount changes the number
 * of stored lines: a print reuses the oldest line's memory for its text.
 */
#include "core/console/console_print.h"

#include <cstdio>
#include <cstring>

#include "core/console/console_settings.h"
#include "core/console/setting_load.h"
#include "core/os/os_system.h"
#include "core/base/strings.h"

namespace {

// Stays null until the first con_GetOutput call, so the teardown does not make an output only to
// disable it.
CConsoleOutput* g_output = nullptr;

struct ConsoleOutputTeardown {
    ~ConsoleOutputTeardown() {
        if (CConsoleOutput* output = g_output) {
            // Disabling comes first, so a print that starts afterwards returns at the top of Print
            // and reaches no hook.
            output->SetEnabled(false);
            output->FreeLines();
        }
    }
} g_consoleOutputTeardown;

}  // namespace

CConsoleOutput& con_GetOutput() {
    // Never destroyed: prints from static destructors that run after the
    // teardown above still find an object, a disabled one.
    static CConsoleOutput* const output = g_output = new CConsoleOutput();
    return *output;
}

CConsoleOutput::~CConsoleOutput() { FreeLines(); }

void CConsoleOutput::SetPrintHook(ConsolePrintHook hook) {
    CScopedLock lock(lock_);
    printHook_ = hook;
}

void CConsoleOutput::SetGameHook(ConsoleGameHook hook) {
    CScopedLock lock(lock_);
    gameHook_ = hook;
}

void CConsoleOutput::Print(std::uint32_t colour, std::int32_t level, const char* text) {
    if (!IsEnabled()) return;
    // The whole print runs under the lock, the game's hook included: prints
    // come from the loader thread too, and the game's code expects one
    // caller at a time.
    CScopedLock lock(lock_);
    if (gameHook_) {
        QVConsolePrintRecord record{};
        record.blue = static_cast<std::uint8_t>(colour);
        record.green = static_cast<std::uint8_t>(colour >> 8);
        record.red = static_cast<std::uint8_t>(colour >> 16);
        record.alpha = static_cast<std::uint8_t>(colour >> 24);
        record.level = level;
        record.text = text;
        gameHook_(&record);
        // A hook drops the print by setting the text to null.
        if (!record.text) return;
        text = record.text;
        level = record.level;
        // The colour is rebuilt opaque, whatever alpha the hook saw or left: 0x80102030 comes back
        // as 0xFF102030 if the hook changes nothing. Without a hook the caller's alpha is kept.
        colour = 0xFF000000u | (static_cast<std::uint32_t>(record.red) << 16) |
                 (static_cast<std::uint32_t>(record.green) << 8) | record.blue;
    }
    // Tested after the hook, because the hook may have changed the level.
    if (level > GetViewLevel()) return;
    if (!text) text = "";
    if (printHook_) printHook_(text);
    if (con_LoadSetting(cv::TraceConsole)) {
        os_DebugOutput(text);
        os_DebugOutput("\n");
    }
    // StoreText takes the back line unchecked, so it must not run on an empty store.
    if (!lines_.empty()) StoreText(colour, text);
}

void CConsoleOutput::StoreText(std::uint32_t colour, const char* text) {
    // A piece ends at each '\n' that more text follows; a final '\n' stays
    // with the last piece.
    const char* piece = text;
    for (;;) {
        const char* newline = std::strchr(piece, '\n');
        // "a\nb\n" becomes two lines, "a" and "b\n": the second newline has only the terminator
        // behind it and so does not split.
        const bool split = newline && newline[1] != 0;
        const std::size_t length = split ? static_cast<std::size_t>(newline - piece) : std::strlen(piece);
        ConsoleLine* line = lines_.back();
        lines_.pop_back();
        line->colour = colour;
        const std::size_t kept = length < kConsoleLineChars ? length : kConsoleLineChars;
        std::memcpy(line->text, piece, kept);
        line->text[kept] = 0;
        lines_.push_front(line);
        if (!split) break;
        piece = newline + 1;
    }
}

void CConsoleOutput::Printf(std::uint32_t colour, std::int32_t level, const char* format, va_list arguments) {
    // Spares the formatting of a text that would be dropped. Such a text does not reach the game
    // hook, whereas one given straight to Print does, since the hook runs there before the level
    // test.
    if (level > GetViewLevel()) return;
    char buffer[kConsolePrintfBuffer];
    SafeVsprintf(buffer, sizeof(buffer), format, arguments);
    Print(colour, level, buffer);
}

void CConsoleOutput::SetLineCount(std::uint32_t count) {
    CScopedLock lock(lock_);
    while (lines_.size() < count) lines_.push_back(new ConsoleLine());
    while (lines_.size() > count) {
        delete lines_.back();
        lines_.pop_back();
    }
}

std::uint32_t CConsoleOutput::GetLineCount() {
    CScopedLock lock(lock_);
    return static_cast<std::uint32_t>(lines_.size());
}

bool CConsoleOutput::ReserveLines() {
    CScopedLock lock(lock_);
    // SetLineCount takes the same lock again, so this relies on the lock letting its owning thread
    // enter twice.
    if (lines_.empty()) SetLineCount(kConsoleReservedLines);
    return true;
}

void con_Print(std::uint32_t colour, std::int32_t level, const char* text) { con_GetOutput().Print(colour, level, text); }

void con_Printf(std::uint32_t colour, std::int32_t level, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    con_GetOutput().Printf(colour, level, format, arguments);
    va_end(arguments);
}

void con_PrintfDefault(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    con_GetOutput().Printf(0xFFFFFFFFu, 0, format, arguments);
    va_end(arguments);
}

void con_SetPrintHook(ConsolePrintHook hook) { con_GetOutput().SetPrintHook(hook); }

bool con_ReserveViewLines() { return con_GetOutput().ReserveLines(); }

void con_SetGameHook(ConsoleGameHook hook) { con_GetOutput().SetGameHook(hook); }
