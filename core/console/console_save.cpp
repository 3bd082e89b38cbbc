// Saved settings: '"name" "value"' lines that the line executor reads back as
// assignments. Names and values are written with the tokenizer's escape, so
// quotes, semicolons, percent signs and parentheses read back as they were.
// What no line can bring back exactly is left out with a warning rather
// than written wrong:
//   - a name or value longer than a word keeps (96 characters);
//   - a name or value holding a line feed (it would split the line);
//   - a name that is empty or starts with '+' or '-' (read as save marks);
//   - the value "!" (read as a toggle).
// An empty value is written as "" and reads back as the empty value.
#include <cstring>
#include <string>

#include "core/console/console_state.h"
#include "core/errors/error_report.h"
#include "core/base/hash_table.h"
#include "core/base/strings.h"
#include "core/console/tokenizer.h"
#include "core/os/win32_file.h"

namespace {

constexpr std::size_t kMaxWord = CCommandTokenizer::kMaxWordChars;

const char* WhyNotSaved(const ConsoleVar* variable) {
    const char* name = variable->name;
    const char* value = variable->value;
    if (name[0] == 0 || name[0] == '+' || name[0] == '-') return "its name would not read back";
    if (std::strlen(name) > kMaxWord || std::strlen(value) > kMaxWord) return "it is longer than 96 characters";
    if (std::strchr(name, '\n') || std::strchr(value, '\n')) return "it holds a line break";
    if (std::strcmp(value, "!") == 0) return "the value ! would read back as a toggle";
    return nullptr;
}

void AppendQuoted(std::string* out, const char* text) {
    char escaped[2 * kMaxWord + 1];
    con_EscapeWord(text, escaped, sizeof(escaped));  // fits: the text has at most kMaxWord characters
    out->push_back('"');
    out->append(escaped);
    out->push_back('"');
}

void AppendVar(std::string* out, const ConsoleVar* variable) {
    if (!variable->value) return;  // never set: nothing to keep
    if (const char* reason = WhyNotSaved(variable)) {
        sys_DebugPrint("Warning: Console variable %.96s was not saved: %s", variable->name, reason);
        return;
    }
    AppendQuoted(out, variable->name);
    out->push_back(' ');
    AppendQuoted(out, variable->value);
    out->push_back('\n');
}

bool WriteWhole(const char* file, const std::string& text) {
    CWin32WriteFile output;
    if (!output.Open(file, false)) return false;
    const bool written = text.empty() || output.Write(text.data(), static_cast<std::uint32_t>(text.size()));
    const bool closed = output.Close();
    if (!written || !closed) sys_DebugPrint("Warning: Writing %s failed", file);
    return written && closed;
}

bool Listed(const char* name, std::int32_t count, const char* const* names) {
    for (std::int32_t i = 0; i < count; ++i) {
        if (names[i] && SafeStrEqualNoCase(names[i], name)) return true;
    }
    return false;
}

}  // namespace

bool con_SaveVars(ConsoleState* state, const char* file) {
    if (!state || !file) return false;
    std::string text;
    for (HashPos pos = ht_GetFirst(state->varTable); pos;) {
        const auto* variable = static_cast<const ConsoleVar*>(ht_GetData(ht_GetNext(&pos)));
        if (variable && (variable->flags & kConsoleVarSave)) AppendVar(&text, variable);
    }
    return WriteWhole(file, text);
}

bool con_SaveSelectedVars(ConsoleState* state, const char* file, std::int32_t count, const char* const* names) {
    if (!state || !file || !names || count <= 0) return false;
    std::string text;
    for (HashPos pos = ht_GetFirst(state->varTable); pos;) {
        const auto* variable = static_cast<const ConsoleVar*>(ht_GetData(ht_GetNext(&pos)));
        if (variable && Listed(variable->name, count, names)) AppendVar(&text, variable);
    }
    return WriteWhole(file, text);
}
