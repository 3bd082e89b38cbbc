/*
 * Turns console text into command calls, variable prints and assignments. con_ExecuteLine splits
 * the text with a tokenizer and settles each command on its own: a matching command wins over a
 * variable of the same name, a single word prints, and more words go to Assign. The two shorter
 * entry points pass zero for what they leave out.
 */
#include "core/console/console_exec.h"

#include <cstring>

#include "core/base/strings.h"
#include "core/console/tokenizer.h"

namespace {

// The text a "!" assigns, given the variable (null when it does not exist).
const char* ToggledText(const ConsoleVar* variable) {
    if (!variable || !variable->value) return "1";
    const char first = variable->value[0];
    // The number is truncated before the test, so 0.5 counts as 0 and gives "1", while 2.7 or -3
    // gives "0". A value such as "on" is no number, and the variable then gets the literal "!".
    if ((first >= '0' && first <= '9') || first == '-') {
        return con_TruncateToInt(variable->floatValue) == 0 ? "1" : "0";
    }
    return "!";
}

void Assign(ConsoleState* state, const char* name, const char* text, std::uint32_t flags) {
    bool mark = false;
    bool unmark = false;
    if (name[0] == '+') {
        mark = true;
        ++name;
    } else if (name[0] == '-') {
        unmark = true;
        ++name;
    }
    if (name[0] == 0) return;
    // The prefix is gone by now, so "+name" is checked against the declaration of the bare name.
    if (flags & kConsoleVarCommandLine) {
        const ConsoleVarDecl* decl = con_FindDecl(state, name);
        if (decl && decl->flags != 0) return;
    }

    if (std::strcmp(text, "!") == 0) text = ToggledText(con_FindVar(state, name));
    con_AssignVar(state, name, text, flags | (mark ? kConsoleVarSave : 0), unmark ? kConsoleVarSave : 0);
}

ConsoleCommand* FindCommand(ConsoleState* state, const char* name) {
    for (ConsoleCommand* record = con_FirstCommand(state); record; record = con_NextCommand(state, record)) {
        if (SafeStrEqualNoCase(record->name, name)) return record;
    }
    return nullptr;
}

}  // namespace

void con_ExecuteLine(ConsoleState* state, const char* line, std::uint32_t options, std::uint32_t flags) {
    if (!state || !line) return;
    CCommandTokenizer tokenizer(line);
    while (tokenizer.Next()) {
        const int argc = tokenizer.GetArgCount();
        if (argc < 1) continue;
        char** argv = tokenizer.GetArgv();
        if (!(options & kConsoleNoCommands)) {
            // A match uses up the command even without a handler, so it never falls through to the
            // variables. For "exec a.cfg" the handler gets count 1 and "a.cfg".
            if (ConsoleCommand* command = FindCommand(state, argv[0])) {
                if (command->handler) command->handler(argc - 1, argv + 1);
                continue;
            }
        }
        // `name ""` sets the empty value: the empty word is how a saved empty
        // value reads back, although it also ends the line.
        const bool emptyValue = argc == 1 && tokenizer.EndedByEmptyWord();
        if (argc == 1 && !emptyValue) {
            con_PrintVar(state, con_FindVar(state, argv[0]));
            continue;
        }
        if (options & kConsoleNoAssign) continue;
        // Words after the second are ignored: "name 1 2" assigns "1".
        Assign(state, argv[0], emptyValue ? "" : argv[1], flags);
    }
}

void con_ExecuteLineOpt(ConsoleState* state, const char* line, std::uint32_t options) {
    con_ExecuteLine(state, line, options, 0);
}

void con_Execute(ConsoleState* state, const char* line) { con_ExecuteLine(state, line, 0, 0); }
