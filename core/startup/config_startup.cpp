/*
 * Runs the start-up configuration through the console and writes the marked variables back at
 * shutdown. The files and then the command line are run twice, first for variables and then for
 * commands, so commands start only after every source has set its values. Command-line words are
 * gathered into escaped console lines by a small builder. A pending close is looked for before
 * each file and each command-line pass.
 */
#include "core/startup/config_startup.h"

#include <cstring>

#include "core/console/console_exec.h"
#include "core/errors/error_report.h"
#include "core/os/close_signals.h"
#include "core/base/strings.h"
#include "core/console/tokenizer.h"
#include "qv_command_line.h"

namespace {

// Pass words of the start-up sequence.
constexpr std::uint32_t kFirstPassOptions = kConsoleNoCommands;
// With assignments off, rereading the files cannot undo what the command line set in the first
// pass.
constexpr std::uint32_t kSecondPassOptions = kConsoleNoAssign;
constexpr std::uint32_t kFilePassFlags = kConsoleVarSave;

// A '-' before a digit is no option: in "+Speed -5" the -5 joins the line as a word, while
// "-config" ends the line.
bool IsOption(const char* arg) {
    const char c = arg[1];
    return arg[0] == '-' && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
}

// Builds one console line at a time: Open starts it, Add appends words, Run executes and resets
// it. Words that arrive while no line is open are ignored, which is how the values of '-' options
// fall away.
class CommandLineLine {
public:
    CommandLineLine(ConsoleState* state, std::uint32_t options) : state_(state), options_(options) {}

    void Open(const char* firstWord) {
        // Two '+' arguments may follow each other with no option between, so the earlier line is
        // run first.
        Run();
        open_ = true;
        Add(firstWord);
    }
    void Add(const char* word) {
        if (!open_ || cut_) return;
        char escaped[2 * (kCommandLineConsoleChars + 1)];
        const int length = con_EscapeWord(word, escaped, sizeof(escaped));
        // "(" word ") ": a word that does not fit is dropped with the rest of
        // its line, never cut in the middle.
        if (length < 0 || used_ + static_cast<std::size_t>(length) + 3 > kCommandLineConsoleChars) {
            sys_DebugPrint("Warning: Command-line setting is longer than %u characters; %.64s and what follows it dropped",
                           kCommandLineConsoleChars, word);
            // The words already taken still run; the flag turns away later ones until Run clears
            // it.
            cut_ = true;
            return;
        }
        // The brackets and the blank are the 3 in the test above. With 1000 characters used, a
        // 20-character word ends at 1023 and fits, and Run's terminator takes the last byte.
        line_[used_++] = '(';
        std::memcpy(line_ + used_, escaped, static_cast<std::size_t>(length));
        used_ += static_cast<std::size_t>(length);
        line_[used_++] = ')';
        line_[used_++] = ' ';
    }
    void Run() {
        if (open_) {
            line_[used_] = 0;
            con_ExecuteLine(state_, line_, options_, kConsoleVarCommandLine);
        }
        open_ = false;
        cut_ = false;
        used_ = 0;
    }

private:
    ConsoleState* state_;
    std::uint32_t options_;
    char line_[kCommandLineConsoleChars + 1];
    std::size_t used_ = 0;
    bool open_ = false;
    bool cut_ = false;
};

}  // namespace

void con_ApplyCommandLineConsole(ConsoleState* state, const ICommandLineArgs* args, std::uint32_t options) {
    if (!state || !args) return;
    CommandLineLine line(state, options);
    const std::int32_t count = args->GetArgCount();
    for (std::int32_t i = 0; i < count; ++i) {
        const char* arg = args->GetArg(i);
        if (!arg) continue;
        if (arg[0] == '+') {
            line.Open(arg + 1);
        } else if (IsOption(arg)) {
            line.Run();
        } else {
            line.Add(arg);
        }
    }
    // The last line has no later argument to run it.
    line.Run();
}

namespace {

// A close request ends start-up: the rest of the configuration is not run,
// and the main loop takes the request.
bool Closing() {
    if (!sys_IsClosePending()) return false;
    sys_DebugPrint("Warning: Closing; the rest of the start-up configuration was not run");
    return true;
}

}  // namespace

void con_RunStartupConfig(ConsoleState* state, std::int32_t fileCount, const char* const* files,
                          const ICommandLineArgs* args) {
    if (!state) return;
    // A null list skips both file passes, yet the command line is still applied.
    for (std::int32_t i = 0; files && i < fileCount; ++i) {
        if (Closing()) return;
        con_ExecuteFile(state, files[i], kFirstPassOptions, kFilePassFlags);
    }
    if (Closing()) return;
    con_ApplyCommandLineConsole(state, args, kFirstPassOptions);
    for (std::int32_t i = 0; files && i < fileCount; ++i) {
        if (Closing()) return;
        con_ExecuteFile(state, files[i], kSecondPassOptions, kFilePassFlags);
    }
    if (Closing()) return;
    con_ApplyCommandLineConsole(state, args, kSecondPassOptions);
}

bool con_SaveStartupConfig(ConsoleState* state, const char* settingsFile) {
    // No state or no file name gives false without the warning, which is kept for a failed write.
    if (!state || !settingsFile || !settingsFile[0]) return false;
    const bool saved = con_SaveVars(state, settingsFile);
    if (!saved) sys_DebugPrint("Warning: The settings could not be saved to %s", settingsFile);
    return saved;
}
