// Helpers shared by the console tests: a print callback that records its
// lines and a store that is set up and torn down around each test.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "core/console/console_state.h"

inline std::vector<std::string>& PrintedLines() {
    static std::vector<std::string> lines;
    return lines;
}

__attribute__((format(printf, 1, 2))) inline void RecordPrint(const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    PrintedLines().push_back(text);
}

// A console store with optional declarations and commands.
class TestConsole {
public:
    explicit TestConsole(const ConsoleVarDecl* decls = nullptr, int declCount = 0,
                         const ConsoleCommandDecl* commands = nullptr, int commandCount = 0) {
        con_InitState(&state);
        state.varDecls = decls;
        state.varDeclCount = declCount;
        state.commandDecls = commands;
        state.commandDeclCount = commandCount;
        state.print = RecordPrint;
        con_Init(&state);
    }
    ~TestConsole() { con_Term(&state); }
    TestConsole(const TestConsole&) = delete;
    TestConsole& operator=(const TestConsole&) = delete;

    // The variable's value, or "<none>" when it does not exist or has none.
    std::string Value(const char* name) {
        const ConsoleVar* variable = con_FindVar(&state, name);
        return (variable && variable->value) ? variable->value : "<none>";
    }
    std::uint32_t Flags(const char* name) {
        const ConsoleVar* variable = con_FindVar(&state, name);
        return variable ? variable->flags : 0xFFFFFFFFu;
    }

    ConsoleState state;
};
