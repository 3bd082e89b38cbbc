// The console store of one side of the engine: its variables (a name with a
// text value and the float read from it), its commands (built-in ones from a
// declaration table, then programs registered at run time) and the bindings
// of variable names to engine globals. The client has one store, a local
// server another; both bind the same engine globals.
//
// Main thread only; the store takes no lock.
//
// Setting up a store:
//     ConsoleState state;
//     con_InitState(&state);
//     state.varDecls = con_GetEngineVarTable();       // optional bindings
//     state.varDeclCount = con_GetEngineVarCount();
//     state.commandDecls = myCommands;                // optional commands
//     state.commandDeclCount = myCommandCount;
//     state.print = con_PrintfDefault;                // "%s = %s" lines
//     state.allocate = sys_AllocMem;                 // mem_Alloc when null
//     state.deallocate = sys_FreeMem;                // mem_Free when null
//     con_Init(&state);
//     ...
//     con_Term(&state);
#pragma once

#include <cstddef>
#include <cstdint>

struct HashTable;
struct HashEntry;
class ConsoleVarIndex;
struct ConsoleState;
struct ConsoleVar;

// Variable flags.
inline constexpr std::uint32_t kConsoleVarSave = 1;         // written by con_SaveVars
inline constexpr std::uint32_t kConsoleVarCommandLine = 2;  // set from the command line

// Values shorter than this are kept in the variable itself; longer ones are
// interned in the store's string table.
inline constexpr std::size_t kConsoleInlineChars = 16;
// Buckets of the variable and string tables.
inline constexpr std::uint32_t kConsoleTableBuckets = 500;

// A command or program handler: the words after the command name.
using ConsoleCommandHandler = void (*)(int argc, char** argv);
using ConsolePrintFn = void (*)(const char* format, ...);
using ConsoleAllocFn = void* (*)(std::size_t size);
using ConsoleFreeFn = void (*)(void* block);
using ConsoleVarCallback = void (*)(ConsoleState* state, ConsoleVar* variable);

struct ConsoleVar {
    char inlineText[kConsoleInlineChars];
    char terminator;        // always 0: closes the inline text
    const char* name;       // the variable table's copy
    const char* value;      // the inline text or an interned text; null until first set
    float floatValue;       // the value read as a number; 0 for other text
    HashEntry* tableEntry;  // in the variable table
    std::uint32_t flags;    // kConsoleVarSave, kConsoleVarCommandLine, callers' bits
};

// One binding of a variable name to engine globals; any target may be null.
// Non-zero flags mean the variable cannot be set from the command line.
struct ConsoleVarDecl {
    const char* name;
    float* floatTarget;          // the float value
    std::int32_t* intTarget;     // the float value truncated toward zero
    ConsoleVar** varTarget;      // the variable itself
    const char** textTarget;     // the value text (owned by the store)
    std::uint32_t flags;
};

struct ConsoleCommandDecl {
    const char* name;
    ConsoleCommandHandler handler;
    std::uint32_t flags;
};

struct ConsoleCommand;

// One link of the command list; the state holds the ring's head (whose
// record is null).
struct ConsoleListLink {
    ConsoleListLink* prev;
    ConsoleListLink* next;
    ConsoleCommand* record;
};

// A built-in command and a run-time program share one record.
struct ConsoleCommand {
    const char* name;  // the record's own copy
    ConsoleCommandHandler handler;
    ConsoleListLink link;
    std::uint32_t flags;  // a command's flags, or a program's user value
};
using ConsoleProgram = ConsoleCommand;

// The command list's head points at itself: a state is set up in place and
// never copied.
struct ConsoleState {
    const ConsoleVarDecl* varDecls;
    std::int32_t varDeclCount;
    const ConsoleCommandDecl* commandDecls;
    std::int32_t commandDeclCount;
    ConsoleListLink commands;  // commands in declaration order, then programs
    ConsolePrintFn print;
    ConsoleAllocFn allocate;  // every store record; mem_Alloc when null
    ConsoleFreeFn deallocate;  // mem_Free when null
    ConsoleVarCallback onNewVar;      // after a set created a variable
    ConsoleVarCallback onChangedVar;  // after a set changed a variable's value
    HashTable* varTable;     // name (any case) -> ConsoleVar
    HashTable* stringTable;  // interned long values, compared exactly
    ConsoleVarIndex* varIndex;  // look-ups by name; the variable table keeps the order
    // The declarations sorted by name (any case), the first of equal names
    // first: con_FindDecl searches it instead of the whole table.
    const ConsoleVarDecl** declIndex;
    std::int32_t declIndexCount;
};

// Zero-fills the record and empties the command list.
void con_InitState(ConsoleState* state);
// Creates the two tables, the declaration index and one command record per
// command declaration, in table order. The caller has filled in declarations
// and callbacks. False (with nothing made) when memory runs out.
bool con_Init(ConsoleState* state);
// Clears the declared targets that point into this store, frees every
// command, program and variable and both tables. Declarations and callbacks
// stay, so con_Init may run again.
void con_Term(ConsoleState* state);

// The variable of that name (any case), or null.
ConsoleVar* con_FindVar(ConsoleState* state, const char* name);
// The existing variable, or a new one with no value; null when memory runs
// out. created, when given, tells which.
ConsoleVar* con_CreateVar(const char* name, ConsoleState* state, bool* created = nullptr);
// The string table's copy of the text, added when missing; null when memory
// runs out or the text is longer than the table's keys allow.
const char* con_InternString(ConsoleState* state, const char* text);
// Writes the variable into the targets of the first declaration of its name;
// false when there is none.
bool con_UpdateBound(ConsoleState* state, ConsoleVar* variable);
// The first declaration of that name (any case), or null.
const ConsoleVarDecl* con_FindDecl(ConsoleState* state, const char* name);

// Set a variable, creating it when missing, then update its targets and call
// the new- or changed-variable callback (neither when the text is the same).
// The text form's float value is the decimal number at its start (0 when
// there is none); the float form's text is the value printed as "%f".
void con_SetVarString(ConsoleState* state, const char* name, const char* text);
void con_SetVarFloat(ConsoleState* state, const char* name, float value);

// The line executor's assignment: like con_SetVarString, and first or-s
// addFlags into the variable's flags and clears removeFlags. A variable that
// was created for a value that cannot be kept goes again (null returned);
// otherwise the variable is returned.
ConsoleVar* con_AssignVar(ConsoleState* state, const char* name, const char* text, std::uint32_t addFlags,
                          std::uint32_t removeFlags);

// Prints "%s = %s" (name, value) through the print callback when the
// variable has a value.
void con_PrintVar(ConsoleState* state, ConsoleVar* variable);

// Every variable marked kConsoleVarSave, one '"name" "value"' line each, in
// variable-table order, escaped so that the line executor reads every value
// back exactly (an empty value too). What no line can bring back exactly (a
// name or value over 96 characters or holding a line feed, a name starting
// with '+' or '-', the value "!") is left out with a warning. False when the
// file does not open or cannot be written; the file is replaced otherwise.
bool con_SaveVars(ConsoleState* state, const char* file);
// The variables whose names (any case) are listed, in the same form and
// order. False for a null list, a count of 0 or a file that fails.
bool con_SaveSelectedVars(ConsoleState* state, const char* file, std::int32_t count, const char* const* names);

// Appends a program to the command list; null when memory runs out.
ConsoleProgram* con_AddProgram(ConsoleState* state, const char* name, ConsoleCommandHandler handler,
                               std::uint32_t userValue);
// Unlinks and frees a record of this state's command list; anything else is
// left alone.
void con_RemoveProgram(ConsoleState* state, ConsoleProgram* program);
// The first record of the command list (commands, then programs) with that
// name, any case; null when none.
ConsoleProgram* con_FindProgram(ConsoleState* state, const char* name);

// Walks the command list from its start: first, then each next until null.
ConsoleCommand* con_FirstCommand(ConsoleState* state);
ConsoleCommand* con_NextCommand(ConsoleState* state, ConsoleCommand* command);

// The float value as the bound integers receive it: truncated toward zero,
// saturated at the 32-bit limits, 0 for NaN.
std::int32_t con_TruncateToInt(float value);
