/*
 * Holds the process's words as heap copies, puts the words of command files in place of the
 * -cmdfile requests that name them, and answers lookups over the final list. Init copies the words
 * and then runs ExpandCommandFiles, which reads each accepted file whole and splits it with
 * cmdline_NextToken. Lookups return pointers into the stored words, so these are good only until
 * the next Init or the object's end.
 */
#include "core/cmdline/command_line.h"

#include <algorithm>
#include <string>

#include "core/errors/error_report.h"
#include "core/os/close_signals.h"
#include "core/memory/mem.h"
#include "core/base/strings.h"
#include "core/base/text_chars.h"

namespace {

ICommandLineArgsCommonImp g_commandLine;
QV_REGISTER_IMPL(g_commandLine, kCommandLineArgsName, kCommandLineArgsVersion);

}  // namespace

const char* cmdline_SkipSpaces(const char* text) {
    while (txt_IsBlank(*text)) ++text;
    return text;
}

// Reads one word and returns where it stopped. Blanks must be skipped first, as a leading blank
// gives an empty word and no progress. Quotes group and are dropped, so a"b c"d yields ab cd. A
// word too long for the buffer is cut but still consumed to its end, so the next call starts at
// the right place.
const char* cmdline_NextToken(const char* text, char* word, std::size_t size) {
    std::size_t used = 0;
    auto put = [&](char c) {
        if (used + 1 < size) word[used++] = c;
    };
    bool quoted = false;
    while (*text && (quoted || !txt_IsBlank(*text))) {
        if (*text == '\\') {
            std::size_t run = 0;
            while (text[run] == '\\') ++run;
            // Backslashes are special only before a quote, where each pair yields one. Three and a
            // quote give a backslash and a literal quote; two and a quote give one backslash and
            // toggle quoting. Elsewhere they are copied as they are, so C:\dir keeps its
            // separator.
            if (text[run] == '"') {
                for (std::size_t k = 0; k < run / 2; ++k) put('\\');
                if (run % 2) {
                    put('"');
                } else {
                    quoted = !quoted;
                }
                text += run + 1;
            } else {
                for (std::size_t k = 0; k < run; ++k) put('\\');
                text += run;
            }
            continue;
        }
        if (*text == '"') {
            quoted = !quoted;
            ++text;
            continue;
        }
        put(*text++);
    }
    if (size > 0) word[used] = 0;
    return text;
}

ICommandLineArgsCommonImp::~ICommandLineArgsCommonImp() { FreeArgs(); }

void ICommandLineArgsCommonImp::FreeArgs() {
    for (char* arg : args_) mem_Free(arg);
    args_.clear();
    args_.shrink_to_fit();
}

// Replaces any earlier words. A null vector or a count of 0 or less succeeds with an empty list.
// If a copy fails, the words copied so far stay, unexpanded, and FreeArgs releases them later.
bool ICommandLineArgsCommonImp::Init(std::int32_t count, const char* const* vector) {
    FreeArgs();
    if (!vector || count <= 0) return true;
    args_.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        // A null word is stored as "" so that the words after it keep their positions.
        char* copy = DuplicateString(vector[i] ? vector[i] : "");
        if (!copy) return false;
        args_.push_back(copy);
    }
    ExpandCommandFiles();
    return true;
}

namespace {

// Words still to be read, from the process's own words or from one command
// file; owns the words it has not handed out.
struct WordSource {
    LocalFileId file;
    bool isFile = false;
    std::vector<char*> words;
    std::size_t next = 0;

    WordSource() = default;
    WordSource(WordSource&& other) noexcept
        : file(other.file), isFile(other.isFile), words(std::move(other.words)), next(other.next) {
        // The stack of sources moves its records when it grows; the old record must be left empty,
        // or its destructor would free words now owned here.
        other.words.clear();
    }
    WordSource& operator=(WordSource&&) = delete;
    ~WordSource() {
        // Words before next have been handed out and belong to whoever took them.
        for (std::size_t i = next; i < words.size(); ++i) mem_Free(words[i]);
    }
};

// What one start may still read.
struct ExpansionBudget {
    // These totals cover the whole expansion and never go down, unlike the nesting depth, so files
    // that name many others still come to a stop. The flags limit each of these warnings to one.
    std::size_t files = 0;
    std::size_t bytes = 0;
    bool warnedFiles = false;
    bool warnedBytes = false;
    bool warnedClose = false;
};

// The file's words appended to words; false on any read or copy failure
// (words read so far stay).
bool ReadCommandFileWords(const std::string& text, std::vector<char*>* words) {
    const char* p = text.c_str();
    char word[kCommandTokenChars];
    for (;;) {
        p = cmdline_SkipSpaces(p);
        if (!*p) return true;
        p = cmdline_NextToken(p, word, sizeof(word));
        char* copy = DuplicateString(word);
        if (!copy) return false;
        words->push_back(copy);
    }
}

}  // namespace

void ICommandLineArgsCommonImp::ExpandCommandFiles() {
    // The words are read from a stack of sources: the process's own words
    // at the bottom, the file being expanded on top. Each word is moved to
    // the result once, so the work grows with the words, never with their
    // square. The files on the stack are the chain being expanded: a file
    // already on it would expand itself without end.
    std::vector<WordSource> sources(1);
    sources[0].words = std::move(args_);
    args_.clear();
    ExpansionBudget budget;
    auto nextWord = [&sources]() -> char* {
        while (!sources.empty()) {
            WordSource& top = sources.back();
            // A source is popped only when a word is asked for after its last one. A file ending
            // in a request for itself is thus still on the stack when the chain is checked.
            if (top.next < top.words.size()) return top.words[top.next++];
            sources.pop_back();
        }
        return nullptr;
    };
    while (char* const word = nextWord()) {
        if (!SafeStrEqualNoCase(word, "-cmdfile")) {
            // Ownership passes from the source to args_ without another copy.
            args_.push_back(word);
            continue;
        }
        mem_Free(word);
        char* const file = nextWord();
        // A -cmdfile with no word after it is dropped.
        if (!file) break;

        LocalFileId id;
        const bool exists = LocalGetFileId(file, &id);
        std::size_t depth = 0;
        bool onChain = false;
        for (const WordSource& source : sources) {
            // The process's own words at the bottom are not a file and do not count towards the
            // depth.
            if (!source.isFile) continue;
            ++depth;
            onChain = onChain || (exists && source.file == id);
        }
        std::string text;
        if (onChain) {
            sys_DebugPrint("Warning: Command file %s is already being expanded; skipped", file);
        } else if (depth >= kMaxCommandFileDepth) {
            sys_DebugPrint("Warning: Command files nest deeper than %zu; %s skipped", kMaxCommandFileDepth, file);
        } else if (sys_IsClosePending()) {
            if (!budget.warnedClose) sys_DebugPrint("Warning: Closing; command file %s and later ones skipped", file);
            budget.warnedClose = true;
        } else if (budget.files >= kMaxCommandFileExpansions) {
            if (!budget.warnedFiles) {
                sys_DebugPrint("Warning: Command files expand more than %zu times; %s and later ones skipped",
                               kMaxCommandFileExpansions, file);
            }
            budget.warnedFiles = true;
        } else if (!exists || !LocalReadWholeFile(file, &text)) {
            sys_DebugPrint("Warning: Unable to load in command file %s", file);
        } else if (text.size() > kMaxCommandFileBytes - budget.bytes) {
            if (!budget.warnedBytes) {
                sys_DebugPrint("Warning: Command files hold more than %zu bytes; %s skipped", kMaxCommandFileBytes,
                               file);
            }
            budget.warnedBytes = true;
        } else {
            ++budget.files;
            // The size test above keeps this total within kMaxCommandFileBytes, so the subtraction
            // there cannot wrap. A refused file adds nothing, so a smaller one later may still be
            // loaded.
            budget.bytes += text.size();
            WordSource loaded;
            loaded.file = id;
            loaded.isFile = true;
            if (!ReadCommandFileWords(text, &loaded.words)) {
                sys_DebugPrint("Warning: Unable to load in command file %s", file);
            }
            // On top of the stack, the file's words come out before the rest of the source that
            // named it: a -cmdfile f b, with f holding x y, gives a x y b.
            if (!loaded.words.empty()) sources.push_back(std::move(loaded));
        }
        mem_Free(file);
    }
}

const char* ICommandLineArgsCommonImp::GetArg(std::int32_t index) const {
    // The negative test comes first because the cast would turn -1 into a huge index.
    if (index < 0 || static_cast<std::size_t>(index) >= args_.size()) return nullptr;
    return args_[static_cast<std::size_t>(index)];
}

const char* ICommandLineArgsCommonImp::ValueAfter(std::size_t index) const {
    // The last word has no value and gives "", which lets callers tell a word without a value from
    // an absent one, for which the lookups return null.
    return index + 1 < args_.size() ? args_[index + 1] : "";
}

const char* ICommandLineArgsCommonImp::FindOption(const char* name) const {
    for (std::size_t i = 0; i < args_.size(); ++i) {
        // The name is given without its dash, and the first match wins. The word after it is
        // returned even if it starts with a dash itself.
        if (args_[i][0] == '-' && SafeStrEqualNoCase(args_[i] + 1, name)) return ValueAfter(i);
    }
    return nullptr;
}

const char* ICommandLineArgsCommonImp::FindArgValue(const char* word) const {
    for (std::size_t i = 0; i < args_.size(); ++i) {
        // Compares the whole word, so a dash must be part of what the caller passes, unlike in
        // FindOption.
        if (SafeStrEqualNoCase(args_[i], word)) return ValueAfter(i);
    }
    return nullptr;
}
