// The one console output of the process. Every print ends here, from any
// thread: error reports, console commands, the resource loader. The console
// view keeps its lines here and draws on them; the error log hooks in.
//
// The output lock is a leaf: nothing that runs under it (the game hook, the
// print hook) may take another engine lock.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <deque>

#include "core/os/lock.h"
#include "core/memory/mem.h"
#include "qv_console_print.h"

inline constexpr std::uint32_t kConsoleLineChars = 255;
inline constexpr std::uint32_t kConsoleReservedLines = 200;
inline constexpr std::size_t kConsolePrintfBuffer = 500;

struct ConsoleLine {
    QV_ENGINE_HEAP_OPERATORS
    std::uint32_t colour = 0x00FFFFFF;  // ARGB
    char text[kConsoleLineChars + 1] = {};
};

// Receives every printed text whole (the error log).
using ConsolePrintHook = void (*)(const char* text);
// The game's view of each print (the client shell's OnConsolePrint).
using ConsoleGameHook = void (*)(QVConsolePrintRecord* record);

// cv::TraceConsole (core/console/console_settings.h): while set, printed
// texts also go to the debugger output.

class CConsoleOutput {
public:
    CConsoleOutput() = default;
    CConsoleOutput(const CConsoleOutput&) = delete;
    CConsoleOutput& operator=(const CConsoleOutput&) = delete;
    ~CConsoleOutput();

    // Nothing while disabled; the game hook, then the level filter, then the
    // print hook, the debugger output and the line store.
    void Print(std::uint32_t colour, std::int32_t level, const char* text);
    // Nothing when the level is above the view level; formats into 500 bytes.
    void Printf(std::uint32_t colour, std::int32_t level, const char* format, va_list arguments)
        __attribute__((format(printf, 4, 0)));

    void SetEnabled(bool enabled) { enabled_.store(enabled, std::memory_order_relaxed); }
    bool IsEnabled() const { return enabled_.load(std::memory_order_relaxed); }
    // Lines whose level is greater are dropped (1 at start).
    void SetViewLevel(std::int32_t level) { viewLevel_.store(level, std::memory_order_relaxed); }
    std::int32_t GetViewLevel() const { return viewLevel_.load(std::memory_order_relaxed); }

    void SetPrintHook(ConsolePrintHook hook);
    void SetGameHook(ConsoleGameHook hook);

    // Grows the store at its oldest end with white, empty lines, or frees
    // the oldest lines until count remain.
    void SetLineCount(std::uint32_t count);
    std::uint32_t GetLineCount();
    // 200 lines when there are none; true.
    bool ReserveLines();
    void FreeLines() { SetLineCount(0); }

    // The view reads the lines (newest first) while holding this lock.
    CCriticalSection& GetLock() { return lock_; }
    const std::deque<ConsoleLine*>& GetLines() const { return lines_; }

private:
    void StoreText(std::uint32_t colour, const char* text);

    std::atomic<bool> enabled_{true};
    std::atomic<std::int32_t> viewLevel_{1};
    CCriticalSection lock_;
    ConsolePrintHook printHook_ = nullptr;
    ConsoleGameHook gameHook_ = nullptr;
    std::deque<ConsoleLine*> lines_;
};

// The process's console output, made on first use and kept until exit,
// when it stops accepting prints and frees its lines.
CConsoleOutput& con_GetOutput();

void con_Print(std::uint32_t colour, std::int32_t level, const char* text);
void con_Printf(std::uint32_t colour, std::int32_t level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// White at level 0: the client console store's print callback.
void con_PrintfDefault(const char* format, ...) __attribute__((format(printf, 1, 2)));
void con_SetPrintHook(ConsolePrintHook hook);
bool con_ReserveViewLines();
void con_SetGameHook(ConsoleGameHook hook);
