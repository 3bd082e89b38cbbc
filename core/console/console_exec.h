// Running console text: each command of a line is either dispatched by name
// or assigns a variable. Two words restrict a run:
//   options: kConsoleNoAssign (1) leaves variables alone (a one-word line
//            still prints its variable), kConsoleNoCommands (2) dispatches
//            no commands;
//   flags:   or-ed into the flags of every variable the run assigns;
//            kConsoleVarCommandLine (2) also means "from the command line":
//            variables whose declaration has flags are then left alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/console/console_state.h"

inline constexpr std::uint32_t kConsoleNoAssign = 1;
inline constexpr std::uint32_t kConsoleNoCommands = 2;

// Longest configuration-file line, in characters without the line break.
// Longer lines are skipped with a warning.
inline constexpr std::uint32_t kConsoleFileLineChars = 499;
// Configuration files that run each other nest at most this deep.
inline constexpr int kConsoleMaxFileDepth = 16;
// One chain (a file run from outside any file, with every file its lines run)
// opens at most this many files and reads at most this many bytes: files that
// each run the next several times would otherwise grow without end.
inline constexpr int kConsoleMaxChainFiles = 256;
inline constexpr std::size_t kConsoleMaxChainBytes = 1024 * 1024;

// Runs every command of the line:
//   - unless kConsoleNoCommands, the first command or program whose name
//     matches the first word (any case) gets the remaining words;
//   - a one-word line prints "%s = %s" when the variable has a value;
//   - otherwise, unless kConsoleNoAssign, the first word names a variable
//     and the second is its value. "+name" marks it for saving, "-name"
//     clears the mark; "!" toggles a number between 0 and 1. A name followed
//     by an empty word ("" or ()) sets the empty value; a '%', '"' or '('
//     that the line ends right after is no word, so "Name %" only prints.
void con_ExecuteLine(ConsoleState* state, const char* line, std::uint32_t options, std::uint32_t flags);
void con_ExecuteLineOpt(ConsoleState* state, const char* line, std::uint32_t options);
void con_Execute(ConsoleState* state, const char* line);

// Runs each line of a text file (an engine path) with the same words. False
// when the file does not open or is not run (nothing runs): too deep, past
// its chain's bounds (with a warning), or while a close request is pending.
// Lines end at a line feed; a carriage return before it is dropped.
bool con_ExecuteFile(ConsoleState* state, const char* file, std::uint32_t options, std::uint32_t flags);
