#include "core/cmdline/command_line.h"

#include <algorithm>
#include <string>

#include "core/errors/error_report.h"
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

bool ICommandLineArgsCommonImp::Init(std::int32_t count, const char* const* vector) {
    FreeArgs();
    if (!vector || count <= 0) return true;
    args_.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        char* copy = DuplicateString(vector[i] ? vector[i] : "");
        if (!copy) return false;
        args_.push_back(copy);
    }
    ExpandCommandFiles();
    return true;
}

void ICommandLineArgsCommonImp::ExpandCommandFiles() {
    // The files whose words are being walked, outermost first: a file already
    // on this chain would expand itself without end.
    std::vector<Expansion> chain;
    std::size_t i = 0;
    while (i < args_.size()) {
        while (!chain.empty() && chain.back().end <= i) chain.pop_back();
        if (!SafeStrEqualNoCase(args_[i], "-cmdfile")) {
            ++i;
            continue;
        }
        mem_Free(args_[i]);
        if (i + 1 >= args_.size()) {
            args_.erase(args_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        char* const file = args_[i + 1];
        args_.erase(args_.begin() + static_cast<std::ptrdiff_t>(i), args_.begin() + static_cast<std::ptrdiff_t>(i + 2));
        for (Expansion& outer : chain) outer.end -= std::min<std::size_t>(2, outer.end - i);

        LocalFileId id;
        const bool exists = LocalGetFileId(file, &id);
        bool onChain = false;
        for (const Expansion& outer : chain) onChain = onChain || (exists && outer.file == id);
        std::size_t inserted = 0;
        if (onChain) {
            sys_DebugPrint("Warning: Command file %s is already being expanded; skipped", file);
        } else if (chain.size() >= kMaxCommandFileDepth) {
            sys_DebugPrint("Warning: Command files nest deeper than %zu; %s skipped", kMaxCommandFileDepth, file);
        } else {
            if (!exists || !LoadCommandFile(file, i, &inserted)) {
                sys_DebugPrint("Warning: Unable to load in command file %s", file);
            }
            for (Expansion& outer : chain) outer.end += inserted;
            if (inserted > 0) chain.push_back({id, i + inserted});
        }
        mem_Free(file);
    }
}

bool ICommandLineArgsCommonImp::LoadCommandFile(const char* file, std::size_t position, std::size_t* inserted) {
    *inserted = 0;
    std::string text;
    if (!LocalReadWholeFile(file, &text)) return false;
    const char* p = text.c_str();
    char word[kCommandTokenChars];
    for (;;) {
        p = cmdline_SkipSpaces(p);
        if (!*p) return true;
        p = cmdline_NextToken(p, word, sizeof(word));
        char* copy = DuplicateString(word);
        if (!copy) return false;
        args_.insert(args_.begin() + static_cast<std::ptrdiff_t>(position + *inserted), copy);
        ++*inserted;
    }
}

const char* ICommandLineArgsCommonImp::GetArg(std::int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= args_.size()) return nullptr;
    return args_[static_cast<std::size_t>(index)];
}

const char* ICommandLineArgsCommonImp::ValueAfter(std::size_t index) const {
    return index + 1 < args_.size() ? args_[index + 1] : "";
}

const char* ICommandLineArgsCommonImp::FindOption(const char* name) const {
    for (std::size_t i = 0; i < args_.size(); ++i) {
        if (args_[i][0] == '-' && SafeStrEqualNoCase(args_[i] + 1, name)) return ValueAfter(i);
    }
    return nullptr;
}

const char* ICommandLineArgsCommonImp::FindArgValue(const char* word) const {
    for (std::size_t i = 0; i < args_.size(); ++i) {
        if (SafeStrEqualNoCase(args_[i], word)) return ValueAfter(i);
    }
    return nullptr;
}
