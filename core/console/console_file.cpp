// Configuration files: read whole lines, each run as one console line.
#include <cstring>

#include "core/console/console_exec.h"
#include "core/errors/error_report.h"
#include "core/os/close_signals.h"
#include "core/os/win32_file.h"

namespace {

// Files that run files (an "Exec" inside a configuration file) nest on this
// thread's stack; a file that runs itself must not exhaust it.
thread_local int t_fileDepth = 0;

// What the chain the outermost file started has used so far.
struct ChainBudget {
    int files = 0;
    std::size_t bytes = 0;
    bool warned = false;  // one warning per chain
};
thread_local ChainBudget t_chain;

// False, with the chain's one warning, once the chain has used its files or
// bytes or a close request waits.
bool MayRun(const char* file) {
    const bool closing = sys_IsClosePending();
    const bool tooMany = t_chain.files >= kConsoleMaxChainFiles;
    const bool tooLong = t_chain.bytes >= kConsoleMaxChainBytes;
    if (!closing && !tooMany && !tooLong) return true;
    if (!t_chain.warned) {
        if (closing) {
            sys_DebugPrint("Warning: Closing; configuration file %s was not run", file);
        } else if (tooMany) {
            sys_DebugPrint("Warning: Configuration files run more than %d files in one chain; %s was not run",
                           kConsoleMaxChainFiles, file);
        } else {
            sys_DebugPrint("Warning: Configuration files read more than %zu bytes in one chain; %s was not run",
                           kConsoleMaxChainBytes, file);
        }
    }
    t_chain.warned = true;
    return false;
}

// False, with the chain's one warning, when the rest of the file must not
// run: the chain read too much, or a close request came.
bool MayGoOn(const char* file) {
    const bool closing = sys_IsClosePending();
    const bool tooLong = t_chain.bytes > kConsoleMaxChainBytes;
    if (!closing && !tooLong) return true;
    if (!t_chain.warned) {
        if (closing) {
            sys_DebugPrint("Warning: Closing; the rest of configuration file %s was not run", file);
        } else {
            sys_DebugPrint("Warning: Configuration files read more than %zu bytes in one chain; the rest of %s "
                           "was not run", kConsoleMaxChainBytes, file);
        }
    }
    t_chain.warned = true;
    return false;
}

class LineRunner {
public:
    LineRunner(ConsoleState* state, const char* file, std::uint32_t options, std::uint32_t flags)
        : state_(state), file_(file), options_(options), flags_(flags) {}

    void Feed(const char* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const char c = bytes[i];
            if (c == '\n') {
                EndLine();
            } else if (length_ < kConsoleFileLineChars + 1) {
                // One character past the limit is kept so that a carriage
                // return right before the line feed does not count.
                line_[length_++] = c;
            } else {
                overlong_ = true;
            }
        }
    }

    void Finish() {
        if (length_ > 0 || overlong_) EndLine();
    }

private:
    void EndLine() {
        ++lineNumber_;
        if (length_ > 0 && line_[length_ - 1] == '\r') --length_;
        if (overlong_ || length_ > kConsoleFileLineChars) {
            sys_DebugPrint("Warning: Line %u of %s is longer than %u characters and was skipped", lineNumber_, file_,
                           kConsoleFileLineChars);
        } else {
            line_[length_] = 0;
            con_ExecuteLine(state_, line_, options_, flags_);
        }
        length_ = 0;
        overlong_ = false;
    }

    ConsoleState* state_;
    const char* file_;
    std::uint32_t options_;
    std::uint32_t flags_;
    char line_[kConsoleFileLineChars + 2];
    std::size_t length_ = 0;
    bool overlong_ = false;
    unsigned lineNumber_ = 0;
};

}  // namespace

bool con_ExecuteFile(ConsoleState* state, const char* file, std::uint32_t options, std::uint32_t flags) {
    if (!state || !file || !file[0]) return false;
    if (t_fileDepth >= kConsoleMaxFileDepth) {
        sys_DebugPrint("Warning: Configuration files nest deeper than %d; %s was not run", kConsoleMaxFileDepth, file);
        return false;
    }
    if (t_fileDepth == 0) t_chain = ChainBudget{};
    if (!MayRun(file)) return false;
    CWin32File input;
    if (!input.Open(file, CWin32File::kModeRead)) return false;
    ++t_chain.files;

    struct DepthGuard {
        DepthGuard() { ++t_fileDepth; }
        ~DepthGuard() { --t_fileDepth; }
    } depth;
    LineRunner runner(state, file, options, flags);
    char chunk[1024];
    for (;;) {
        const long long got = input.ReadSome(chunk, sizeof(chunk));
        if (got < 0) {
            // A line cut by the failure is not run.
            sys_DebugPrint("Warning: Reading %s failed; the rest of it was not run", file);
            return true;
        }
        if (got == 0) break;
        t_chain.bytes += static_cast<std::size_t>(got);
        // The lines read so far ran; a line cut here does not.
        if (!MayGoOn(file)) return true;
        runner.Feed(chunk, static_cast<std::size_t>(got));
    }
    runner.Finish();
    return true;
}
